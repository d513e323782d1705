#pragma once

#include "commons_clients/records/SharedTypes.h"

#include <QByteArray>
#include <QString>

// One mass-fax order as the mail-merge hands it to the client: written to and read from the job
// file in component text form (7-bit, CR LF, published properties in a fixed order).
class TFaxEx
{
public:
    // The properties in the order in which they are written, with their defaults.
    QString FaxNumbers;
    QString Subject;
    QString BodyText;
    QString Attachments;
    qint32 TemplateID = -5;
    qint32 EnclosureID = -4;
    QString ReceiverName;
    QString ReceiverCompany;
    QString ReceiverPhone;
    QString SenderName;
    QString SenderCompany;
    QString SenderPhone;
    QString SenderFax;
    QString Delay;
    TPrintQuality PrintQuality = HighPrintQuality;
    qint32 SentNotification = 0;
    qint32 ErrorNotification = 1;
    QString MassFaxID;

    bool operator==(const TFaxEx &other) const = default;

    // "FaxEx.xml", and its place in the given work folder (which ends with a separator).
    static QString JobFileName();
    static QString JobFilePath(const QString &workTempFolder);
    // The job file of one mass-fax run, "FaxEx-<run>.xml", so that two runs at once never share
    // one; `run` is letters and digits.
    static QString JobFileName(const QString &run);
    // A job file name a sender may hand over: "FaxEx.xml" or a run's, never a path.
    static bool IsJobFileName(const QString &name);

    QByteArray ToComponentText() const;
    // Reads component text; on any error the properties stay untouched and errorMessage says why.
    bool FromComponentText(const QByteArray &text, QString *errorMessage = nullptr);

    // Replaces the file as a whole; a failed write leaves no partial file.
    bool SaveFaxExToFile(const QString &fileName, QString *errorMessage = nullptr) const;
    // Properties missing from the file keep their value. Reads only a regular file of this user,
    // not a link, of at most MaxFileSize bytes; anything else is refused without blocking.
    bool LoadFaxExFromFile(const QString &fileName, QString *errorMessage = nullptr);

    // Job files are small; anything larger is refused unread.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
};
