#include "documents/capture/CommonTIFFPrinterConverter.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "documents/capture/CaptureDocument.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/PrinterPageSetup.h"
#include "platform/system/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcCapture, "qv.capture")

QString userTemp(const QString &folder)
{
    const QString temp = folder.isEmpty() ? UserFolders::CaptureFolder() : folder;
    return temp.isEmpty() || temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

} // namespace

TCommonTIFFPrinterConverter::TCommonTIFFPrinterConverter(const QString &printerName, const QString &userTempFolder,
                                                         QObject *parent)
    : QObject(parent), m_printerName(printerName), m_userTempFolder(userTemp(userTempFolder)),
      m_spoolFolder(TCaptureRenderer::SpoolFolder(m_userTempFolder)), m_channel(m_userTempFolder)
{
    QString error;
    if (!m_channel.Open(&error))
        qCWarning(lcCapture) << "capture block not available:" << error;
    m_quality = [] { return GetSendQualitaet(); };
    m_timer.setInterval(PollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TCommonTIFFPrinterConverter::Poll);
    m_timer.start();
}

TCommonTIFFPrinterConverter::~TCommonTIFFPrinterConverter()
{
    m_timer.stop();
    if (m_printing) {
        m_printing->wait();
        delete m_printing.data();
    }
}

bool TCommonTIFFPrinterConverter::IsInsideSpoolFolder(const QString &path) const
{
    if (m_spoolFolder.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The folder part resolved, the file itself not followed: a link named like a job is no job.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString spool = QFileInfo(m_spoolFolder).canonicalFilePath();
    return !folder.isEmpty() && folder == spool && !info.isSymLink();
}

void TCommonTIFFPrinterConverter::Poll()
{
    m_timer.stop();
    const QString text = m_channel.Take();
    if (text.isEmpty()) {
        m_timer.start();
        return;
    }
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    const QStringList lines = text.split(lineEnd, Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
        const QString tiff = semicolon < 0 ? line : line.left(semicolon).trimmed();
        QString tags = semicolon < 0 ? QString() : line.mid(semicolon + 1).trimmed();
        if (semicolon < 0) {
            const QFileInfo info(tiff);
            tags = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".txt");
        }
        if (!IsInsideSpoolFolder(tiff)) {
            qCWarning(lcCapture) << "job outside the spool folder refused:" << tiff;
            continue;
        }
        try {
            processJob(tiff, tags);
        } catch (const std::exception &e) {
            qCWarning(lcCapture) << "job" << tiff << "failed:" << e.what();
        }
    }
    m_timer.start();
}

bool TCommonTIFFPrinterConverter::SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName)
{
    if (!IsInsideSpoolFolder(tiffName)) {
        qCWarning(lcCapture) << "job outside the spool folder refused:" << tiffName;
        return false;
    }
    processJob(tiffName, tagsName);
    return true;
}

QStringList TCommonTIFFPrinterConverter::pageTexts(const QString &tagsName, const QString &tiffName, int pages) const
{
    // The job's text has one form-feed-ended section per page; each page gets its own file, so
    // that a command on one page counts once and belongs to that page.
    QFile tags(tagsName);
    if (!tags.open(QIODevice::ReadOnly))
        return {};
    const QStringList sections = QString::fromUtf8(tags.readAll()).split(QLatin1Char('\f'));
    tags.close();
    const QFileInfo tiff(tiffName);
    const QString stem = tiff.path() + QLatin1Char('/') + tiff.completeBaseName();
    QStringList files;
    for (int page = 0; page < pages; ++page) {
        const QString name = QStringLiteral("%1.page%2.txt").arg(stem).arg(page + 1);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return files;
        if (page < sections.size())
            file.write(sections.at(page).toUtf8());
        files.append(name);
    }
    QFile::remove(tagsName);
    return files;
}

void TCommonTIFFPrinterConverter::processJob(const QString &tiffName, const QString &tagsName)
{
    struct RaiseAtEnd
    {
        TCommonTIFFPrinterConverter &self;
        QString caption;
        ~RaiseAtEnd()
        {
            emit self.ConvertedReady(self._bmpList, self._txtList, caption);
            self._bmpList.clear();
            self._txtList.clear();
        }
    } raise{*this, QFileInfo(tiffName).completeBaseName()};

    _bmpList.clear();
    _txtList.clear();
    if (!QFileInfo(tiffName).isFile())
        return;
    if (m_cleanupOdds <= 1 || QRandomGenerator::global()->bounded(m_cleanupOdds) == 0)
        DeleteFilesOlderThan(m_spoolFolder, QDateTime::currentDateTime().addDays(-1));
    TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiffName, _bmpList);
    const bool fine = m_quality && m_quality() == 1;
    TTIFFConversion::PrepareBmpListFax(_bmpList, fine ? TTIFFConversion::FaxResYFine : TTIFFConversion::FaxResYNormal,
                                       TTIFFConversion::FaxResX, TTIFFConversion::FaxPageWidthInches,
                                       TTIFFConversion::FaxPageHeightInches, !fine);
    // A tags file from elsewhere is neither read nor deleted.
    if (IsInsideSpoolFolder(tagsName) && QFileInfo(tagsName).isFile())
        _txtList = pageTexts(tagsName, tiffName, int(_bmpList.size()));
    QFile::remove(tiffName);
}

int TCommonTIFFPrinterConverter::PrintFile(const QString &fileName)
{
    if (m_printing)
        m_printing->wait();
    QString printable, error;
    bool made = false;
    const int prepared = TCaptureDocument::Prepare(fileName, m_spoolFolder, printable, made, error);
    if (prepared != 0) {
        qCWarning(lcCapture) << error;
        return prepared;
    }
    const QString title = QFileInfo(fileName).completeBaseName();
    const QString spool = m_spoolFolder;
    const QString temp = m_userTempFolder;
    const QStringList pageOptions =
        TPrinterPageSetup::FromSettings(GetPrinterPageOrientation(), GetPrinterPageSize()).JobOptions();
    auto failed = std::make_shared<bool>(true);
    QThread *thread = QThread::create([=] {
        TCaptureJob job;
        QString renderError;
        if (TCaptureRenderer::Render(printable, spool, title, job, renderError, pageOptions) &&
            TCaptureRenderer::Announce(job, temp, renderError))
            *failed = false;
        else
            qCWarning(lcCapture) << "printing" << title << "failed:" << renderError;
        if (made)
            QFile::remove(printable);
    });
    m_printing = thread;
    connect(thread, &QThread::finished, this, [this, thread, failed, title] {
        thread->deleteLater();
        // A print that produced no job still ends the wait of whoever printed it.
        if (*failed) {
            _bmpList.clear();
            _txtList.clear();
            emit ConvertedReady(_bmpList, _txtList, title);
        }
    });
    thread->start();
    return 1;
}
