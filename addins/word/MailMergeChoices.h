#pragma once

#include <QDate>
#include <QList>
#include <QString>

// One fax field of the mail-merge window: a fixed text, or (mapped) a data-source field.
struct TMailMergeFieldChoice
{
    bool mapped = false;
    QString fixed;
    // The chosen data-source field name; empty when none is chosen.
    QString field;
};

// An entry of the window's fixed template or enclosure list.
struct TTemplateEntry
{
    QString text;
    int id = 0;
};

// What the user chose in the mail-merge window, read out of its controls, so that building the
// jobs needs no widgets.
struct TMailMergeChoices
{
    TMailMergeFieldChoice faxNumbers, receiverName, receiverCompany, receiverTelephone;
    TMailMergeFieldChoice senderName, senderCompany, senderTelephone, senderFax, subject;

    // Body text: the memo while it is enabled, else the mapped field when ChkText is ticked.
    bool memoEnabled = false;
    QString memoText;
    TMailMergeFieldChoice text;

    TMailMergeFieldChoice templateChoice; // fixed: unused, see fixedTemplateId
    int fixedTemplateId = -5;
    TMailMergeFieldChoice enclosure;
    int fixedEnclosureId = -4;

    TMailMergeFieldChoice quality;
    int fixedQuality = 1; // 0 low, 1 high

    TMailMergeFieldChoice sentNotification;
    bool sentNotificationTicked = false;
    bool sentNotificationPdf = false;

    TMailMergeFieldChoice errorNotification;
    bool errorNotificationTicked = false;

    TMailMergeFieldChoice delay;
    bool delayTicked = false;
    bool held = false;
    QDate delayDate;
    QString delayTime;

    QList<TTemplateEntry> templates;
    QList<TTemplateEntry> enclosures;

    // Captions named in the message about an invalid record value.
    QString qualityCaption, sentNotificationCaption, errorNotificationCaption, delayCaption;
    QString templateCaption, enclosureCaption;
};
