#pragma once

#include <QString>

// The kinds of embedded fax field commands; each has a German, an English and short names.
enum class TFaxFieldCommand {
    Unknown = 0,
    FaxNumber = 1,
    SenderName = 2,
    SenderPhone = 3,
    SenderFax = 4,
    SenderCompany = 5,
    ReceiverName = 6,
    ReceiverPhone = 7,
    ReceiverCompany = 8,
    Subject = 9,
    Body = 10,
    Template = 11,
    Quality = 12,
    SendDelay = 13,
    NotificationSent = 14,
    NotificationSentCopy = 15,
    NotificationError = 16,
    SendImmediately = 17,
    IgnorePage = 18,
    AttachFile = 19,
    WatermarkFile = 20,
    WatermarkBrightness = 21,
    Enclosure = 22,
    NewFax = 23,
    Originator = 24,
};

// The kind a command word names, compared without case; Unknown for any other word.
TFaxFieldCommand FaxFieldCommandOf(const QString &word);
