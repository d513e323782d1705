#include "addins/common/AddinHost.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/system/ModulePaths.h"

#include <QList>
#include <QStringList>

#include <exception>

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

bool LoadAddinLanguageTexts()
{
    try {
        LoadLanguage(GetLanguage(), ModuleDataFolder() + QStringLiteral("Languages/"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
