#pragma once

#include "client/compose/ComposeRecipients.h"
#include "client/compose/Profile.h"
#include "client/compose/SendSchedule.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <QDateTime>
#include <QString>

// What the compose window holds of one fax order, read from its controls (placeholders already
// taken as empty).
struct TFaxOrderInput
{
    QString typedNumbers; // the recipients line
    const TComposeRecipients *recipients = nullptr;
    QString ownerEmail; // empty when the transport could not tell
    QString commonMessageId;
    int printQuality = 1;
    bool successfulNotification = false;
    bool successfulNotificationWithCopy = false;
    bool errorNotification = false;
    TProfile sender; // the current profile with the sender edits applied
    QString originator;
    QDateTime now;
    TSendSchedule::Option sendOption = TSendSchedule::SendNow;
    QDateTime sendDateTime;
    bool hasTemplate = false;
    int templateId = -1;
    bool hasEnclosure = false;
    int enclosureId = -1;
    QString bodyText; // the body as decided by the body rule
};

class TFaxOrderBuilder
{
public:
    static TFaxMessageConverter Build(const TFaxOrderInput &input);

    // Plain-text body rule: no body without cover sheet; a body that shows its hint is empty.
    static QString PlainBody(int coverSheetId, const QString &memoText, const QString &placeholder);
};
