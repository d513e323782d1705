/*
 * Writes one fax order as a block of "<tag>value</tag>" lines ending in CRLF, and reads such a
 * block back into the same fields. Element writes every line. It first passes the value through
 * NeutraliseTags, so a known tag inside a value gets a zero-width space after its "<" and cannot
 * be mistaken for a real element. Parse calls FindElement once per field; FindElement takes the
 * first opening and first closing tag and undoes the guard with RestoreTags. A field whose element
 * is absent keeps its current value, so Reset before Parse when stale values must not survive.
 */
#include "documents/ordertext/FaxMessageConverter.h"

#include <QStringList>

namespace {

const QString kClientTag = QStringLiteral("brimoclient");
const QString kClientValue = QStringLiteral("Quorvane Client Version 6.0");
const QString kLineEnd = QStringLiteral("\r\n");
// The guard character. ShiftGuards counts runs of it, so a value that already holds guards still
// round-trips.
constexpr QChar kGuard = QChar(0x200B); // zero-width space

QString Element(const QString &tag, const QString &value)
{
    // Only the value is neutralised; the tag itself stays readable. Each element is one
    // CRLF-terminated line.
    return QLatin1Char('<') + tag + QLatin1Char('>') + TFaxMessageConverter::NeutraliseTags(value) +
           QStringLiteral("</") + tag + QLatin1Char('>') + kLineEnd;
}

// Length of "tag>" or "/tag>" at pos when it names one of the tags, else 0.
qsizetype TagAt(QStringView text, qsizetype pos)
{
    // One leading slash is skipped, so closing tags are recognised like opening ones.
    if (pos < text.size() && text[pos] == QLatin1Char('/'))
        ++pos;
    const QStringView rest = text.mid(pos);
    // The name must be followed directly by ">" and matches case-sensitively. "<Faxtext>" counts,
    // but "<Faxtexts>" and "<faxtext>" do not. The size check keeps rest[tag.size()] inside the
    // text. ShiftGuards uses only whether the result is non-zero.
    for (const QString &tag : TFaxMessageConverter::Tags())
        if (rest.size() > tag.size() && rest.startsWith(tag) && rest[tag.size()] == QLatin1Char('>'))
            return tag.size() + 1;
    return 0;
}

// Adds (delta 1) or removes (delta -1) one guard after every "<" that, apart from its guards,
// starts a tag.
QString ShiftGuards(const QString &value, int delta)
{
    // Text without "<" cannot hold a tag and is returned as it is.
    if (!value.contains(QLatin1Char('<')))
        return value;
    const QStringView text(value);
    QString out;
    out.reserve(value.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        out.append(c);
        ++i;
        if (c != QLatin1Char('<'))
            continue;
        // Counts the guards directly after this "<". The tag test below looks past them, so an
        // already guarded tag is still recognised.
        qsizetype guards = 0;
        while (i + guards < text.size() && text[i + guards] == kGuard)
            ++guards;
        // Example with delta 1: "a<Faxtext>b" becomes "a<" + guard + "Faxtext>b". With delta -1
        // that guard is dropped again. If the original value already had one guard there,
        // neutralising gives two and restoring removes only one, giving the original back. "<b>"
        // is not a known tag and passes unchanged both ways.
        if (TagAt(text, i + guards) > 0) {
            if (delta > 0)
                out.append(kGuard);
            else if (guards > 0) {
                // Skips exactly one guard of the input when restoring. A tag that has no guard is
                // left as it is.
                ++i;
                --guards;
            }
        }
        // Copies any remaining guards verbatim, then continues after them.
        out.append(text.mid(i, guards));
        i += guards;
    }
    return out;
}

// The value between the first opening and the first closing tag; false when either is missing.
bool FindElement(const QString &text, const QString &tag, QString &value)
{
    const QString opening = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString closing = QStringLiteral("</") + tag + QLatin1Char('>');
    // Both searches start at 0. The closing tag is the first one anywhere in the text, not the
    // first after the opening.
    const qsizetype open = text.indexOf(opening, 0, Qt::CaseSensitive);
    if (open < 0)
        return false;
    const qsizetype close = text.indexOf(closing, 0, Qt::CaseSensitive);
    if (close < 0)
        return false;
    const qsizetype start = open + opening.size();
    // A closing tag found before the value would start yields an empty value, but the element
    // still counts as found.
    value = close < start ? QString() : TFaxMessageConverter::RestoreTags(text.mid(start, close - start));
    return true;
}

void ParseString(const QString &text, const QString &tag, QString &field)
{
    QString value;
    if (FindElement(text, tag, value))
        field = value;
}

void ParseInteger(const QString &text, const QString &tag, qint32 &field)
{
    QString value;
    if (!FindElement(text, tag, value))
        return;
    bool ok = false;
    const qint32 number = value.toInt(&ok);
    // An empty or non-numeric value sets the field to -1. For example, "<Template></Template>"
    // gives -1, the same as the unset value that GetFaxMessageText writes.
    field = ok ? number : -1;
}

} // namespace

// TagAt consults this list to decide which "<" to guard. Any element added to GetFaxMessageText or
// Parse must also be added here, or values containing that tag would not be made inert.
const QStringList &TFaxMessageConverter::Tags()
{
    static const QStringList tags = {kClientTag,
                                     "Faxnummer",
                                     "Recipients",
                                     "Faxtext",
                                     "Status",
                                     "Template",
                                     "ReceiverName",
                                     "ReceiverCompany",
                                     "ReceiverTelephone",
                                     "ReceiverMobilePhone",
                                     "SenderName",
                                     "SenderCompany",
                                     "SenderTelephone",
                                     "SenderFax",
                                     "SenderMobilePhone",
                                     "SendePrioritaet",
                                     "SendeQualitaet",
                                     "SendeVerzoegerung",
                                     "DelayedDeliveryTime",
                                     "VersandNachricht",
                                     "FehlerNachricht",
                                     "Action",
                                     "CreationTime",
                                     "SenderID",
                                     "CommonMessageID",
                                     "Enclosure",
                                     "MassFaxID",
                                     "Originator"};
    return tags;
}

QString TFaxMessageConverter::NeutraliseTags(const QString &value) { return ShiftGuards(value, 1); }

QString TFaxMessageConverter::RestoreTags(const QString &value) { return ShiftGuards(value, -1); }

// The client line comes first, then the fields in this fixed order. The "Action" element is not
// written here; AppendViewState adds it.
QString TFaxMessageConverter::GetFaxMessageText() const
{
    QString text;
    text += Element(kClientTag, kClientValue);
    text += Element("Faxnummer", faxnumber);
    text += Element("Recipients", recipients);
    text += Element("Status", status);
    text += Element("Faxtext", bodytext);
    // Integer fields are written as decimal text, so an unset id appears as "-1".
    text += Element("Template", QString::number(template_id));
    text += Element("ReceiverName", receiverName);
    text += Element("ReceiverCompany", receiverCompany);
    text += Element("ReceiverTelephone", receiverTelephone);
    text += Element("ReceiverMobilePhone", receiverMobilePhone);
    text += Element("SenderName", senderName);
    text += Element("SenderCompany", senderCompany);
    text += Element("SenderTelephone", senderTelephone);
    text += Element("SenderMobilePhone", senderMobilePhone);
    text += Element("SenderFax", senderFax);
    text += Element("SendePrioritaet", SendePrioritaet);
    text += Element("SendeQualitaet", SendeQualitaet);
    text += Element("SendeVerzoegerung", SendeVerzoegerungAktiv);
    text += Element("DelayedDeliveryTime", delayedDeliveryTime);
    text += Element("VersandNachricht", SendeNachrichtVersand);
    text += Element("FehlerNachricht", SendeNachrichtFehler);
    text += Element("CreationTime", creationTime);
    text += Element("SenderID", SenderID);
    text += Element("CommonMessageID", CommonMessageID);
    text += Element("Enclosure", QString::number(enclosureID));
    text += Element("MassFaxID", massFaxID);
    text += Element("Originator", Originator);
    return text;
}

// Appends only. If sMessageStr already holds an "Action" line, Parse will read that earlier one.
QString TFaxMessageConverter::AppendViewState(const QString &sMessageStr, const QString &sViewState)
{
    return sMessageStr + Element("Action", sViewState);
}

void TFaxMessageConverter::Parse(const QString &faxmessagetext)
{
    const QString &t = faxmessagetext;
    ParseString(t, "Faxnummer", faxnumber);
    ParseString(t, "Recipients", recipients);
    ParseString(t, "Status", status);
    ParseString(t, "Faxtext", bodytext);
    ParseInteger(t, "Template", template_id);
    ParseString(t, "ReceiverName", receiverName);
    ParseString(t, "ReceiverCompany", receiverCompany);
    ParseString(t, "ReceiverTelephone", receiverTelephone);
    ParseString(t, "SenderName", senderName);
    ParseString(t, "SenderCompany", senderCompany);
    ParseString(t, "SenderTelephone", senderTelephone);
    ParseString(t, "SenderFax", senderFax);
    ParseString(t, "SendePrioritaet", SendePrioritaet);
    ParseString(t, "SendeQualitaet", SendeQualitaet);
    ParseString(t, "SendeVerzoegerung", SendeVerzoegerungAktiv);
    ParseString(t, "DelayedDeliveryTime", delayedDeliveryTime);
    ParseString(t, "VersandNachricht", SendeNachrichtVersand);
    ParseString(t, "FehlerNachricht", SendeNachrichtFehler);
    // ViewStatus is filled only from the "Action" line that AppendViewState adds.
    ParseString(t, "Action", ViewStatus);
    ParseString(t, "CreationTime", creationTime);
    ParseString(t, "SenderID", SenderID);
    QString messageId;
    if (FindElement(t, "CommonMessageID", messageId))
        CommonMessageID = messageId.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    ParseInteger(t, "Enclosure", enclosureID);
    ParseString(t, "MassFaxID", massFaxID);
    ParseString(t, "ReceiverMobilePhone", receiverMobilePhone);
    ParseString(t, "SenderMobilePhone", senderMobilePhone);
    ParseString(t, "Originator", Originator);
    QString client;
    // Keeps only digits and dots of the client line. For example, "Client Version 6.0" gives
    // "6.0". Without that element, the previous version stays.
    if (FindElement(t, kClientTag, client)) {
        // Assigned, not appended: a second Parse must not double the version.
        faxClientVersion.clear();
        for (const QChar c : client)
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
                faxClientVersion.append(c);
    }
}

// Assigning a default-constructed object restores every member initialiser, for example "1" for
// the priority and -1 for both ids.
void TFaxMessageConverter::Reset() { *this = TFaxMessageConverter(); }

void TFaxMessageConverter::Assign(const TFaxMessageConverter &converter)
{
    // Copies all 28 fields; a plain copy resets nothing that it does not also set.
    *this = converter;
}
