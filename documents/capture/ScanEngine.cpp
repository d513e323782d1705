#include "documents/capture/ScanEngine.h"

#include "documents/capture/ScanEngineLog.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcScanEngine, "qv.scanengine")

constexpr int kErrorFolderRefused = 90740;
constexpr const char *kErrorFolderRefusedEnglish =
    "The scan folder is not watched: the error folder \"%s\" (setting \"ErrorDir\") must be a folder of yours "
    "that no other user may write to.";

// The same folder, also when written differently or reached through a link.
bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace

TScanEngine::TScanEngine(QObject *parent) : QObject(parent) {}

QString TScanEngine::DefaultMemoryFile()
{
    const QString data = UserFolders::EnvironmentMacroValue(QStringLiteral("LOCALAPPDATA"));
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("quorvane/ScanEngineProcessed.txt"));
}

TScanEngine::~TScanEngine() { Stop(); }

void TScanEngine::Start()
{
    Stop();
    m_lastError.clear();
    if (_scanDir.trimmed().isEmpty() || _errorDir.trimmed().isEmpty())
        return;
    // Files set aside (and the log) would come back as new jobs. Nothing is written there.
    if (sameFolder(_scanDir.trimmed(), _errorDir.trimmed())) {
        qCWarning(lcScanEngine) << "scan engine not started: the error folder is the scan folder" << _scanDir;
        return;
    }
    // Log and failed documents go only into a folder of this user that nobody else can write:
    // in a folder others control they could be read, or turned onto other files of this user.
    QString why;
    const int errorFolder = UserFolders::OpenOwnFolder(_errorDir.trimmed(), &why);
    if (errorFolder < 0) {
        const QString text = GetLanguageText(kErrorFolderRefused);
        m_lastError =
            FormatText(text.isEmpty() ? QString::fromLatin1(kErrorFolderRefusedEnglish) : text, {_errorDir.trimmed()});
        qCWarning(lcScanEngine).noquote() << "scan engine not started:" << why;
        return;
    }
    ::close(errorFolder);
    InitScanEngineLog(_errorDir.trimmed(), sllInfo);
    WriteScanEngineLog(QString(43, QLatin1Char('-')), sllInfo);
    WriteScanEngineLog(QStringLiteral("Starting Scan Engine..."), sllInfo);
    WriteScanEngineLog(QStringLiteral("Scan dir: %1").arg(_scanDir), sllInfo);
    WriteScanEngineLog(QStringLiteral("Error dir: %1").arg(_errorDir), sllInfo);
    _scanEngineThread = std::make_unique<TScanEngineThread>(_scanDir.trimmed(), _errorDir.trimmed(), nullptr, m_memory,
                                                            qint64(GetMaxDocumentSizeMB()) * 1024 * 1024);
    _scanEngineThread->SetOnJobSend(_onJobSend);
    _scanEngineThread->SetFileRemover(m_remove);
    connect(
        _scanEngineThread.get(), &QThread::finished, this,
        [] { WriteScanEngineLog(QStringLiteral("Thread stopped"), sllInfo); }, Qt::DirectConnection);
    _scanEngineThread->start();
    _state = ssStarted;
    WriteScanEngineLog(QStringLiteral("Scan Engine started"), sllInfo);
}

void TScanEngine::Stop()
{
    if (_scanEngineThread) {
        WriteScanEngineLog(QStringLiteral("Stopping thread..."), sllInfo);
        _scanEngineThread->requestInterruption();
        if (_scanEngineThread->JobRunning()) {
            // Its job runs below us on this thread (a settings save from inside its wait): the
            // worker finishes the file once the job returns, then ends and goes.
            TScanEngineThread *finishing = _scanEngineThread.release();
            connect(finishing, &QThread::finished, finishing, &QObject::deleteLater);
        } else {
            _scanEngineThread->wait();
            _scanEngineThread.reset();
        }
    }
    if (_state == ssStarted)
        WriteScanEngineLog(QStringLiteral("Scan Engine stopped"), sllInfo);
    _state = ssStoped;
}
