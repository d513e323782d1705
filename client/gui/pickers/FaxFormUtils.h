#pragma once

#include <QString>

class QWidget;

class TFaxFormUtils
{
public:
    // One of the contact's numbers, asking with the selection window when there are several;
    // empty when there is none or the question was cancelled.
    static QString ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName, const QString &faxNumber,
                                              const QString &officeFaxNumber, const QString &homeFaxNumber);
};
