#pragma once

#include "documents/ordertext/WatermarkField.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A file a fax field command named that was not taken, and why.
struct TRefusedFile
{
    QString Path;
    QString Reason;

    bool operator==(const TRefusedFile &other) const = default;
};

// One fax order found in a printed document's text by its fax field commands.
struct TFaxFields
{
    QString Faxnumbers;
    QString Subject;
    QString Text;
    QString TemplateName;
    qint32 TemplateID = -1;
    QString EnclosureName;
    qint32 EnclosureID = -1;
    QString ReceiverName;
    QString ReceiverCompany;
    QString ReceiverTelephone;
    QString SenderName;
    QString SenderCompany;
    QString SenderTelephone;
    QString SenderFax;
    QString Originator;
    qint32 SendQuality = -1;
    bool SendDelayDateTime = false;
    QDate SendDelayDate;
    QString SendDelayTime;
    bool Pending = false;
    qint32 SendNotification = -1;
    qint32 SendNotificationPDF = -1;
    qint32 ErrorNotification = -1;
    bool SendFaxEmmidiatelly = false;
    TWatermarkFieldList WatermarkFields;
    qint32 WatermarkBrightness = -1;
    QStringList AdditionalFiles;
    // Named to be attached and refused: the fax is incomplete without them.
    QList<TRefusedFile> RefusedFiles;

    bool operator==(const TFaxFields &other) const = default;
};

using TFaxFieldsList = QList<TFaxFields>;
