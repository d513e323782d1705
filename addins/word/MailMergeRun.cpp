/*
 * Turns the mail-merge choices and the data source's records into fax jobs. CheckBeforeSend checks
 * the choices and the environment first. Merge collects the included records, then handles them in
 * batches of RecordsPerMerge. In each batch, buildJob reads every record through RecordReader, the
 * valid jobs' documents are merged to numbered files in the work folder, and the jobs are
 * appended. An invalid value, a cancel or a host error deletes every merged file and returns no
 * jobs.
 */
#include "addins/word/MailMergeRun.h"

#include "addins/common/AddinHost.h"
#include "addins/word/MailMergeValues.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "commons_clients/texts/TextHelpers.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/office/MailMergeDataSource.h"

#include <QDateTime>
#include <QFile>

#include <exception>
#include <optional>

namespace {

constexpr int kTextMissingFields = 71;
constexpr int kTextNoClient = 50058;
constexpr int kTextNoFaxServer = 80059;
constexpr int kTextInvalidValue = 83;
constexpr int kTextCancelled = 90704;
constexpr int kTextMergeRefused = 90708;

// Reads the values of the active record.
class RecordReader
{
public:
    // Keeps references only, so the source and the field list must outlive the reader.
    RecordReader(IMailMergeDataSource &source, const QStringList &fields) : m_source(source), m_fields(fields) {}

    // The mapped field's value; nullopt when the choice names no field of the source.
    std::optional<QString> value(const TMailMergeFieldChoice &choice) const
    {
        if (choice.field.isEmpty())
            return std::nullopt;
        const qsizetype index = m_fields.indexOf(choice.field);
        if (index < 0)
            return std::nullopt;
        // Field values are numbered from 1: the second name in m_fields is read as FieldValue(2).
        return m_source.FieldValue(int(index) + 1);
    }
    QString text(const TMailMergeFieldChoice &choice) const
    {
        // An unmapped choice gives its fixed text. A mapped one whose field is missing gives an
        // empty string.
        return choice.mapped ? value(choice).value_or(QString()) : choice.fixed;
    }

private:
    IMailMergeDataSource &m_source;
    const QStringList &m_fields;
};

struct InvalidValue
{
    QString caption;
    QString value;
};

// A case-insensitive match of an entry's text wins and leaves valid untouched, so callers set it
// to true first. Otherwise the parsed value is returned, and it is valid only when it is -4 or -5.
int listOrPseudoId(const QList<TTemplateEntry> &list, const QString &value, bool &valid)
{
    for (const TTemplateEntry &entry : list)
        if (entry.text.compare(value, Qt::CaseInsensitive) == 0)
            return entry.id;
    const int pseudo = MailMergeValues::ParseTemplateValue(value);
    valid = pseudo == -4 || pseudo == -5;
    return pseudo;
}

// The job of the active record; an invalid value names the option and the value.
std::optional<InvalidValue> buildJob(const RecordReader &record, const TMailMergeChoices &c, TFaxEx &job)
{
    job.FaxNumbers = record.text(c.faxNumbers);
    job.Subject = record.text(c.subject);
    job.ReceiverName = record.text(c.receiverName);
    job.ReceiverCompany = record.text(c.receiverCompany);
    job.ReceiverPhone = record.text(c.receiverTelephone);
    job.SenderName = record.text(c.senderName);
    job.SenderCompany = record.text(c.senderCompany);
    job.SenderPhone = record.text(c.senderTelephone);
    job.SenderFax = record.text(c.senderFax);
    if (c.memoEnabled)
        job.BodyText = c.memoText;
    else if (c.text.mapped)
        job.BodyText = record.value(c.text).value_or(QString());
    else
        job.BodyText.clear();

    int quality = c.fixedQuality;
    if (c.quality.mapped) {
        const auto value = record.value(c.quality);
        // A missing field counts as 1, which is high quality. A negative parse rejects the record.
        // Any quality other than 0 prints high.
        quality = value ? MailMergeValues::ParseQualityValue(*value) : 1;
        if (quality < 0)
            return InvalidValue{c.qualityCaption, *value};
    }
    job.PrintQuality = quality == 0 ? LowPrintQuality : HighPrintQuality;

    if (c.sentNotification.mapped) {
        const auto value = record.value(c.sentNotification);
        // A missing field means 0. When unmapped, ticked gives 1, or 2 when the PDF option is also
        // set.
        job.SentNotification = value ? MailMergeValues::ParseSentNotificationValue(*value) : 0;
        if (job.SentNotification < 0)
            return InvalidValue{c.sentNotificationCaption, *value};
    } else {
        job.SentNotification = c.sentNotificationTicked ? (c.sentNotificationPdf ? 2 : 1) : 0;
    }

    if (c.errorNotification.mapped) {
        const auto value = record.value(c.errorNotification);
        job.ErrorNotification = value ? MailMergeValues::ParseErrorNotificationValue(*value) : 0;
        if (job.ErrorNotification < 0)
            return InvalidValue{c.errorNotificationCaption, *value};
    } else {
        job.ErrorNotification = c.errorNotificationTicked ? 1 : 0;
    }

    if (c.delay.mapped) {
        const auto value = record.value(c.delay);
        // An empty cell means no delay for that recipient.
        job.Delay = value.value_or(QString()).trimmed().isEmpty() ? QString() : *value;
        QDateTime parsed;
        if (!job.Delay.isEmpty() && ParseDateTimeText(job.Delay, parsed) != 1)
            return InvalidValue{c.delayCaption, *value};
    } else if (c.delayTicked) {
        // Held jobs get a fixed delay text. Otherwise the delay is the date as yyyyMMdd, a
        // semicolon, and delayTime.
        job.Delay = c.held ? QStringLiteral("20500101;12:00")
                           : c.delayDate.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(';') + c.delayTime;
    } else {
        job.Delay.clear();
    }

    // When mapped, a missing field falls back to -5. A present value must match the list or parse
    // to an accepted value.
    job.TemplateID = c.fixedTemplateId;
    if (c.templateChoice.mapped) {
        const auto value = record.value(c.templateChoice);
        job.TemplateID = -5;
        if (value) {
            bool valid = true;
            job.TemplateID = listOrPseudoId(c.templates, *value, valid);
            if (!valid)
                return InvalidValue{c.templateCaption, *value};
        }
    }
    // Same rule as the template, with -4 as the fallback for a missing field.
    job.EnclosureID = c.fixedEnclosureId;
    if (c.enclosure.mapped) {
        const auto value = record.value(c.enclosure);
        job.EnclosureID = -4;
        if (value) {
            bool valid = true;
            job.EnclosureID = listOrPseudoId(c.enclosures, *value, valid);
            if (!valid)
                return InvalidValue{c.enclosureCaption, *value};
        }
    }
    return std::nullopt;
}

} // namespace

// The checks run in order and the first failure's text is returned. An empty result means all
// passed. Subject and fax numbers each need a mapping or a fixed text, and a fax server of only
// whitespace counts as missing.
QString TMailMergeRun::CheckBeforeSend(const TMailMergeChoices &choices, bool clientRunning, const QString &faxServer,
                                       bool hasHost)
{
    if ((!choices.subject.mapped && choices.subject.fixed.isEmpty()) ||
        (!choices.faxNumbers.mapped && choices.faxNumbers.fixed.isEmpty()))
        return GetLanguageText(kTextMissingFields);
    if (!clientRunning)
        return GetLanguageText(kTextNoClient);
    if (faxServer.trimmed().isEmpty())
        return GetLanguageText(kTextNoFaxServer);
    if (!hasHost)
        return QStringLiteral("0!");
    return QString();
}

QString TMailMergeRun::MergedDocumentName(const QString &workFolder, int job, const QString &suffix)
{
    // The folder is joined as it is, so it must end with a separator: job 3 with suffix "docx"
    // gives folder + "bmSerienfaxTemp3.docx".
    return workFolder + QStringLiteral("bmSerienfaxTemp%1.%2").arg(job).arg(suffix);
}

TMailMergeRun::TResult TMailMergeRun::Merge(IMailMergeDataSource &source, const TMailMergeChoices &choices,
                                            const QString &workFolder, const QString &massFaxId,
                                            const TCancelled &cancelled, const TProgress &progress)
{
    TResult result;
    const int count = source.RecordCount();
    // An empty source is a successful run with nothingToDo set and no jobs.
    if (count == 0) {
        result.ok = true;
        result.nothingToDo = true;
        return result;
    }
    const QStringList fields = source.FieldNames();
    QList<int> included;
    // The first pass walks all count records with first and next, keeping the record numbers of
    // the included ones. The merge then starts again from the first merge record.
    source.SetActiveRecord(IMailMergeDataSource::FirstDataSourceRecord);
    for (int k = 1; k <= count; ++k) {
        if (k > 1)
            source.SetActiveRecord(IMailMergeDataSource::NextDataSourceRecord);
        if (source.Included())
            included.append(source.ActiveRecord());
    }
    source.SetActiveRecord(IMailMergeDataSource::FirstMergeRecord);

    const RecordReader record(source, fields);
    QStringList merged;
    // Removes every merged document so far, clears the jobs and stores the error. The result it
    // returns is what Merge returns.
    const auto abandon = [&merged, &result](const QString &error) {
        for (const QString &file : std::as_const(merged))
            QFile::remove(file);
        result.jobs.clear();
        result.error = error;
        return result;
    };
    const QString suffix = source.MergedDocumentSuffix();
    // At least one record per batch, so the loop advances even when the source reports 0.
    const qsizetype perMerge = qMax(1, source.RecordsPerMerge());
    try {
        for (qsizetype first = 0; first < included.size(); first += perMerge) {
            // Cancelling is checked once per batch, before its records are read.
            if (cancelled && cancelled()) {
                result.cancelled = true;
                return abandon(GetLanguageText(kTextCancelled));
            }
            // The values first: a record no option accepts ends the run before it is merged.
            const QList<int> records = included.mid(first, perMerge);
            QStringList documents;
            QList<TFaxEx> jobs;
            std::optional<QString> invalidMessage;
            for (const int k : records) {
                source.SetActiveRecord(k);
                // j numbers jobs from 0 across batches. With 2 records per batch, the second
                // batch's first record gets j = 2, file ...Temp2, and number 3 in an invalid-value
                // message.
                const int j = int(result.jobs.size() + jobs.size());
                TFaxEx job;
                if (const auto invalid = buildJob(record, choices, job)) {
                    invalidMessage = GetLanguageText(kTextInvalidValue) + QString::number(j + 1) +
                                     QStringLiteral(" (") + invalid->caption + QStringLiteral(" \"") + invalid->value +
                                     QStringLiteral("\")");
                    // An invalid record stops the batch. The records before it are still merged
                    // below, then everything is discarded through abandon.
                    break;
                }
                job.Attachments = MergedDocumentName(workFolder, j, suffix);
                job.MassFaxID = massFaxId;
                documents.append(job.Attachments);
                jobs.append(job);
            }
            for (const QString &document : std::as_const(documents)) {
                QFile::remove(document);
                // Also a merge that fails or is broken off may have left its document.
                merged.append(document);
            }
            if (!documents.isEmpty())
                source.MergeRecordsTo(records.first(documents.size()), documents);
            for (const TFaxEx &job : std::as_const(jobs)) {
                result.jobs.append(job);
                if (progress)
                    progress(int(result.jobs.size()), int(included.size()));
            }
            if (invalidMessage)
                return abandon(*invalidMessage);
        }
    } catch (const std::exception &error) {
        // A cancel outranks the error itself. Otherwise hostLost is set, and a refused merge names
        // the error's record when it is positive, else the active record.
        result.cancelled = cancelled && cancelled();
        if (result.cancelled)
            return abandon(GetLanguageText(kTextCancelled));
        const auto *hostError = dynamic_cast<const THostError *>(&error);
        result.hostLost = hostError && hostError->HostLost();
        if (hostError && hostError->Reason() == THostError::MergeRefused)
            return abandon(FormatText(GetLanguageText(kTextMergeRefused),
                                      {hostError->Record() > 0 ? hostError->Record() : source.ActiveRecord()}));
        return abandon(HostErrorText(error));
    }
    // Reached only when every batch was merged without an invalid value.
    result.ok = true;
    return result;
}
