#pragma once

#include <QString>

// One fax order as the fax server reads it from a mail body: one line per field, each an opening
// tag, the value and a closing tag. Writes that text and parses it back.
class TFaxMessageConverter
{
public:
    // Every field at its reset value.
    TFaxMessageConverter() = default;

    QString bodytext;
    QString faxnumber;
    QString recipients;
    QString status;
    qint32 template_id = -1;
    QString receiverName;
    QString receiverCompany;
    QString receiverTelephone;
    QString receiverMobilePhone;
    QString senderMobilePhone;
    QString senderName;
    QString senderCompany;
    QString senderTelephone;
    QString senderFax;
    QString SendePrioritaet = QStringLiteral("1");
    QString SendeQualitaet = QStringLiteral("1");
    QString SendeVerzoegerungAktiv = QStringLiteral("0");
    QString SendeNachrichtVersand = QStringLiteral("0");
    QString SendeNachrichtFehler = QStringLiteral("0");
    QString delayedDeliveryTime;
    qint32 enclosureID = -1;
    QString massFaxID;
    QString SenderID;
    QString CommonMessageID;
    QString Originator;
    QString creationTime;
    QString ViewStatus;
    QString faxClientVersion;

    // The 28 tags of the text, the client tag first.
    static const QStringList &Tags();

    QString GetFaxMessageText() const;
    // sMessageStr followed by the "Action" line holding sViewState.
    static QString AppendViewState(const QString &sMessageStr, const QString &sViewState);
    // Sets every field whose element is found; the others keep their value.
    void Parse(const QString &faxmessagetext);
    void Reset();
    void Assign(const TFaxMessageConverter &converter);

    bool operator==(const TFaxMessageConverter &other) const = default;

    // Values are written unescaped, and Parse takes the first occurrence of a tag. A tag inside a
    // value would therefore override the real field (or cut the value); these two functions make
    // such a tag inert by a zero-width space after its "<" and restore it when reading, reversibly
    // for values that already hold such spaces.
    static QString NeutraliseTags(const QString &value);
    static QString RestoreTags(const QString &value);
};
