/*
 * Hands files to the desktop through the freedesktop tools. xdg-mime names the default desktop
 * file for a MIME type, and xdg-open hands the file over. A caller's fallback runs at most once,
 * and only while its context object lives. Open is the core; ShowPdf and ShowUserGuide wrap it
 * with one of this program's own windows as the fallback. MayOpen checks a file against
 * ViewerRules before any opening. DefaultProgram blocks its caller for up to five seconds while it
 * waits for the query.
 */
#include "client/gui/widgets/DesktopOpening.h"

#include "client/gui/widgets/HelpWindow.h"
#include "client/gui/widgets/PdfPreviewWindow.h"
#include "client/viewer/ViewerRules.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

// This bounds the blocking query. After it the child is killed and given one more second to end.
constexpr int kQueryTimeoutMs = 5000;
// An opener that fails does so at once (no program, a program that cannot run); one still
// running after this long shows the file.
constexpr int kQuickFailureMs = 8000;
constexpr int kUnsafeFileText = 90500;
constexpr int kCaptionError = 55;
constexpr int kNoPdfProgramText = 480;
constexpr int kNoUserGuideText = 90550;

} // namespace

namespace DesktopOpening {

QString DefaultProgram(const QString &mimeType)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return QString();
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        return QString();
    }
    // At most 4096 bytes are kept. An answer counts only when the tool exited normally with code 0
    // and printed one line ending in ".desktop", such as "org.example.Viewer.desktop".
    const QString answer = QString::fromUtf8(query.readAllStandardOutput().left(4096).trimmed());
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0 ||
        !answer.endsWith(QLatin1String(".desktop")) || answer.contains(u'\n'))
        return QString();
    return answer;
}

bool HasDefaultProgram(const QString &mimeType)
{
    const QString program = DefaultProgram(mimeType);
    // A default that is one of this program's own entries counts as none, since opening with it
    // would only come back here.
    return !program.isEmpty() && !IsOwnEntry(program);
}

bool IsOwnEntry(const QString &desktopId)
{
    // This is a case-insensitive prefix match, so any desktop id that starts with the program's
    // own name matches, whatever follows.
    return desktopId.startsWith(QLatin1String("quorvane"), Qt::CaseInsensitive);
}

void Open(const QString &file, QObject *context, std::function<void()> fallback)
{
    // With no context, the application object guards the fallback. The QPointer clears when its
    // object is destroyed, and runFallback tests exactly that.
    QPointer<QObject> guard(context ? context : QCoreApplication::instance());
    // The flag is shared because runFallback is copied into both signal handlers and also called
    // directly. Only the first of these calls runs the fallback.
    auto fellBack = std::make_shared<bool>(false);
    auto runFallback = [guard, fellBack, fallback = std::move(fallback)] {
        if (*fellBack || !guard)
            return;
        *fellBack = true;
        fallback();
    };
    const QString program = DefaultProgram(QMimeDatabase().mimeTypeForFile(file).name());
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Any missing piece falls back at once. When the context is already gone, runFallback returns
    // without running anything.
    if (program.isEmpty() || IsOwnEntry(program) || opener.isEmpty() || !guard) {
        runFallback();
        return;
    }
    // A child of the context: when that goes, a still running opener goes too (the program it
    // started stays).
    auto *process = new QProcess(guard.data());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The timer is a child of the process, so it dies with it. While it is active, a failing exit
    // triggers the fallback. For example, an opener exiting with code 3 after 2 s falls back,
    // while the same exit after 10 s only deletes the process.
    auto *quick = new QTimer(process);
    quick->setSingleShot(true);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, runFallback](QProcess::ProcessError error) {
        // Only a failure to start counts here. Crashes and other exits are judged in the finished
        // handler.
        if (error != QProcess::FailedToStart)
            return;
        runFallback();
        // deleteLater avoids destroying the process inside its own signal.
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, quick, runFallback](int code, QProcess::ExitStatus status) {
                         if (quick->isActive() && (status != QProcess::NormalExit || code != 0))
                             runFallback();
                         process->deleteLater();
                     });
    quick->start(kQuickFailureMs);
    process->start(opener, {file});
}

void ShowPdf(QWidget *owner, const QString &pdf, bool showMessages)
{
    // The QPointer lets the fallback see a closed owner as null. With a null owner, the page
    // window is given a null parent.
    QPointer<QWidget> window(owner);
    Open(pdf, owner, [window, pdf, showMessages] {
        // Once the own page window has shown the PDF, or messages are off, nothing more happens.
        // Otherwise a box tells the user that no program can show it.
        if (TPdfPreviewWindow::Open(window, pdf) || !showMessages)
            return;
        ShowStandardMessageBox(window, QStringLiteral("Quorvane Client"), GetLanguageText(kNoPdfProgramText), 2, false);
    });
}

QString ShowUserGuide(QWidget *owner, const QString &language)
{
    const QString path = UserGuidePath(language);
    // No guide is installed, so nothing opens and the text names the file that was expected.
    if (path.isEmpty())
        return FormatText(GetLanguageText(kNoUserGuideText), {UserGuideFileName(language)});
    QPointer<QWidget> window(owner);
    Open(path, owner, [window, path] { THelpWindow::Open(window, path); });
    // Empty means opening has started, not that it succeeded; a failure runs the help window
    // instead.
    return QString();
}

bool MayOpen(QWidget *owner, const QString &file, const QString &shownName)
{
    // Only the file is checked. On refusal the warning names the file by shownName, as the caller
    // chose.
    if (ViewerRules::IsSafeToOpen(file))
        return true;
    ShowSystemMessageBox(owner, GetLanguageText(kCaptionError),
                         FormatText(GetLanguageText(kUnsafeFileText), {shownName}), TMessageIcon::Warning);
    return false;
}

} // namespace DesktopOpening
