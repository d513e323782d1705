/*
 * Maps a command word to its TFaxFieldCommand kind, ignoring case. The table of German, English
 * and short spellings is built once, on the first call, into a hash with lowercase keys. Any word
 * not in the table gives Unknown.
 */
#include "documents/ordertext/FaxFieldCommand.h"

#include <QHash>
#include <QStringList>

TFaxFieldCommand FaxFieldCommandOf(const QString &word)
{
    using C = TFaxFieldCommand;
    // Static local initialisation runs once and is thread-safe in C++, so every later call is a
    // single hash lookup.
    static const QHash<QString, C> kinds = [] {
        const QList<QPair<C, QStringList>> names = {
            {C::FaxNumber, {"FaxNummer", "FaxNumber", "fn"}},
            {C::SenderName, {"SenderName", "sn"}},
            {C::SenderPhone, {"SenderTelefon", "SenderPhone", "st", "sp"}},
            {C::SenderFax, {"SenderFax", "sfa", "sf"}},
            {C::SenderCompany, {"SenderFirma", "SenderCompany", "sfi", "sc"}},
            {C::ReceiverName, {"EmpfaengerName", "ReceiverName", "en", "rn"}},
            {C::ReceiverPhone, {"EmpfaengerTelefon", "ReceiverPhone", "et", "rp"}},
            {C::ReceiverCompany, {"EmpfaengerFirma", "ReceiverCompany", "efi", "rc"}},
            {C::Subject, {"Betreff", "Subject", "be", "su"}},
            {C::Body, {"Text", "Body", "te", "bo"}},
            {C::Template, {"Deckblatt", "Template", "db", "tem"}},
            {C::Quality, {"Qualitaet", "Quality", "qu"}},
            {C::SendDelay, {"Zustellverzoegerung", "Sentdelay", "zv", "sd"}},
            {C::NotificationSent, {"Nachrichtversand", "Notificationsent", "nv", "ns"}},
            {C::NotificationSentCopy, {"Nachrichtversandkopie", "Notificationsentcopy", "nvk", "nsc"}},
            {C::NotificationError, {"NachrichtFehler", "NotificationError", "nf", "ne"}},
            {C::SendImmediately, {"SofortSenden", "Sendimmediatly", "ss", "si"}},
            {C::IgnorePage, {"IgnoriereSeite", "IgnorePage", "is", "ip"}},
            {C::AttachFile, {"DateiAnhaengen", "AttachFile", "da", "af"}},
            {C::WatermarkFile, {"WasserzeichenDatei", "WatermarkFile", "wd", "wf"}},
            {C::WatermarkBrightness, {"WasserzeichenHelligkeit", "WatermarkBrightness", "wh", "wb"}},
            {C::Enclosure, {"Folgeblatt", "Enclosure", "fb", "enc"}},
            {C::NewFax, {"NeuesFax", "NewFax", "new"}},
            {C::Originator, {"Erzeuger", "Originator", "ez", "or"}},
        };
        // Keys are stored lowercased and the lookup lowercases the word too, so "FAXNUMMER",
        // "FaxNumber" and "fn" all give FaxNumber. If two rows shared a spelling, insert would
        // keep the later row's kind.
        QHash<QString, C> map;
        for (const auto &[kind, words] : names)
            for (const QString &w : words)
                map.insert(w.toLower(), kind);
        return map;
    }();
    // value falls back to Unknown for any word missing from the table, including an empty word.
    return kinds.value(word.toLower(), C::Unknown);
}
