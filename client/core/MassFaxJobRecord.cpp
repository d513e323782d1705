/*
 * Records the progress of a mass-fax job. Take moves the job file next to its send record and
 * marks the fax as taken there. At the next start, ListLeftBehind walks the job folders left from
 * an earlier run and writes one line per job file, saying whether the record shows the fax as
 * sent, in doubt or not sent.
 */
#include "client/core/MassFaxJobRecord.h"

#include "commons_clients/records/FaxEx.h"
#include "commons_clients/system/JobWorkFolder.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcJobRecord, "qv.controller")

// The one fax of a job file.
constexpr int kFax = 0;
constexpr int kFaxes = 1;

// The record is checked in a fixed order: sent first, then in doubt (with its time and message
// id), and not sent otherwise.
QString leftBehindLine(const QString &jobFolder, const QString &jobFile)
{
    TFaxEx job;
    job.LoadFaxExFromFile(jobFile);
    const QString name = QFileInfo(jobFile).fileName();
    const TSendRecord record = TSendRecord::ForJobFolder(jobFolder);
    TSendRecord::TDoubt doubt;
    if (record.WasSent(kFax))
        return FormatText(GetLanguageText(MassFaxJobRecord::LeftSentText), {name, job.FaxNumbers});
    if (record.IsInDoubt(kFax, &doubt))
        return FormatText(
            GetLanguageText(MassFaxJobRecord::LeftInDoubtText),
            {name, job.FaxNumbers, QLocale().toString(doubt.since, QLocale::ShortFormat), doubt.messageId});
    return FormatText(GetLanguageText(MassFaxJobRecord::LeftNotSentText), {name, job.FaxNumbers});
}

} // namespace

bool MassFaxJobRecord::Take(const QString &jobFile, const QString &jobFolder, QString &taken, TSendRecord &record)
{
    // The target is the job folder joined with the file's bare name. An empty job folder leaves
    // `taken` empty, which takes the failure path below.
    taken = jobFolder.isEmpty() ? QString() : QDir(jobFolder).filePath(QFileInfo(jobFile).fileName());
    // QFile::rename also fails when the target already exists.
    if (taken.isEmpty() || !QFile::rename(jobFile, taken)) {
        qCWarning(lcJobRecord).noquote() << "Mass-fax job not sent: its file cannot be moved to its job's folder:"
                                         << jobFile;
        QFile::remove(jobFile);
        return false;
    }
    // The record is bound to the folder only after the file has been moved there.
    record = TSendRecord::ForJobFolder(jobFolder);
    if (!record.MarkTaken()) {
        qCWarning(lcJobRecord).noquote() << "Mass-fax job not sent: its record cannot be written:" << record.Path();
        // Here the moved file stays in `jobFolder`, but the caller gets false and must not send
        // the fax.
        return false;
    }
    return true;
}

QStringList MassFaxJobRecord::ListLeftBehind(const QString &workFolder)
{
    QStringList lines;
    for (const QString &folder : TJobWorkFolder::Leftovers(workFolder)) {
        // Hidden files are listed as well; files that are not job files are skipped below.
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!TFaxEx::IsJobFileName(entry.fileName()))
                continue;
            const QString line = leftBehindLine(folder, entry.absoluteFilePath());
            qCWarning(lcJobRecord).noquote() << "Mass-fax job under way when the client ended, not sent again:" << line;
            lines << line;
        }
    }
    return lines;
}
