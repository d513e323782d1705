// Parses arbitrary mail bodies, and checks that any values written into a fax message text read
// back exactly (no value can override another field).
#include "documents/ordertext/FaxMessageConverter.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    TFaxMessageConverter parsed;
    parsed.Parse(text);
    parsed.Parse(text);

    // The input's pieces (split at unit separators) as the string fields of a converter, each
    // piece in one field only: a copy of the whole input in every field made each run 23 times
    // the work without reaching anything new.
    const QStringList pieces = text.split(QChar(0x1F));
    using C = TFaxMessageConverter;
    QString C::*const fields[] = {&C::bodytext,
                                  &C::faxnumber,
                                  &C::recipients,
                                  &C::status,
                                  &C::receiverName,
                                  &C::receiverCompany,
                                  &C::receiverTelephone,
                                  &C::receiverMobilePhone,
                                  &C::senderMobilePhone,
                                  &C::senderName,
                                  &C::senderCompany,
                                  &C::senderTelephone,
                                  &C::senderFax,
                                  &C::SendePrioritaet,
                                  &C::SendeQualitaet,
                                  &C::SendeVerzoegerungAktiv,
                                  &C::SendeNachrichtVersand,
                                  &C::SendeNachrichtFehler,
                                  &C::delayedDeliveryTime,
                                  &C::massFaxID,
                                  &C::SenderID,
                                  &C::Originator,
                                  &C::creationTime};
    TFaxMessageConverter written;
    written.template_id = qint32(size) - 7;
    written.enclosureID = -qint32(size);
    int i = 0;
    for (QString C::*field : fields)
        written.*field = pieces.value(i++);
    // CR LF in the message id reads back as a blank by design.
    written.CommonMessageID = QString(pieces.last()).remove(QLatin1Char('\r'));

    TFaxMessageConverter read;
    read.Parse(TFaxMessageConverter::AppendViewState(written.GetFaxMessageText(), pieces.first()));
    TFaxMessageConverter expected = written;
    expected.faxClientVersion = QStringLiteral("6.0");
    expected.ViewStatus = pieces.first();
    if (!(read == expected)) {
        std::fprintf(stderr, "fax message text does not read back as written\n");
        std::abort();
    }
    return 0;
}
