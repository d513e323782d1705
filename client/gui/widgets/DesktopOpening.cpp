#include "client/gui/widgets/DesktopOpening.h"

#include "client/viewer/ViewerRules.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kQueryTimeoutMs = 5000;
constexpr int kUnsafeFileText = 90500;
constexpr int kCaptionError = 55;

} // namespace

namespace DesktopOpening {

bool HasDefaultProgram(const QString &mimeType)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    const QByteArray answer = query.readAllStandardOutput().left(4096).trimmed();
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 && answer.endsWith(".desktop");
}

bool MayOpen(QWidget *owner, const QString &file, const QString &shownName)
{
    if (ViewerRules::IsSafeToOpen(file))
        return true;
    ShowSystemMessageBox(owner, GetLanguageText(kCaptionError),
                         FormatText(GetLanguageText(kUnsafeFileText), {shownName}), TMessageIcon::Warning);
    return false;
}

} // namespace DesktopOpening
