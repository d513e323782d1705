#include "addins/common/AddinHost.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/system/ModulePaths.h"

#include <QList>
#include <QStringList>

#include <exception>

namespace {

constexpr int kTextDocumentClosed = 90701;
constexpr int kTextNoAnswer = 90702;
constexpr int kTextDisconnected = 90703;
constexpr int kTextEnded = 90705;
constexpr int kTextBroken = 90706;

} // namespace

bool IsOlderThanRibbonVersion(const QString &version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    const QList<int> ribbon{12, 0, 0, 0};
    for (qsizetype i = 0; i < qMax(parts.size(), ribbon.size()); ++i) {
        const int own = i < parts.size() ? parts[i].trimmed().toInt() : 0;
        const int other = i < ribbon.size() ? ribbon[i] : 0;
        if (own != other)
            return own < other;
    }
    return false;
}

QString HostErrorText(const std::exception &error)
{
    const QString what = QString::fromStdString(error.what());
    const auto *hostError = dynamic_cast<const THostError *>(&error);
    switch (hostError ? hostError->Reason() : THostError::Other) {
    case THostError::DocumentClosed:
        return GetLanguageText(kTextDocumentClosed);
    case THostError::NoAnswer:
        return GetLanguageText(kTextNoAnswer);
    case THostError::Ended:
        return GetLanguageText(kTextEnded);
    case THostError::Broken:
        return GetLanguageText(kTextBroken);
    case THostError::Disconnected:
        return GetLanguageText(kTextDisconnected);
    case THostError::MergeRefused:
    case THostError::Other:
        break;
    }
    return what;
}

bool LoadAddinLanguageTexts()
{
    try {
        LoadLanguage(GetLanguage(), ModuleDataFolder() + QStringLiteral("Languages/"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
