#pragma once

#include "commons_clients/forms/QuorvaneForm.h"

#include <QStringList>

class QPushButton;
class QTreeWidget;

// Lists the address-book entries the picker did not take: those without a fax number and the
// numbers chosen twice, each under its own heading.
class TfrmAddressBookMessages : public TQuorvaneForm
{
    Q_OBJECT
public:
    TfrmAddressBookMessages(QWidget *owner, const QStringList &namesWithoutFax, const QStringList &duplucateFaxes);

    void DesignLanguage();
    QTreeWidget *Tree() const { return vstABMessages; }

private:
    void fillTree();

    QStringList fNamesWithoutFax;
    QStringList fduplucateFaxes;
    QTreeWidget *vstABMessages;
    QPushButton *btnOk;
};
