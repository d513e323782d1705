/*
 * Keeps at most one Qt translation catalogue installed: Follow removes the one installed before,
 * then loads and installs "qt_<language>" unless the language is English or C.
 */
#include "commons_clients/texts/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace QtTranslations {

namespace {

struct Installed
{
    std::unique_ptr<QTranslator> translator;
    QLocale::Language language = QLocale::AnyLanguage;
};

Installed &installed()
{
    static Installed current;
    return current;
}

} // namespace

bool Follow(const QLocale &language)
{
    // Without an application object no translator can be installed.
    if (!QCoreApplication::instance())
        return false;
    Installed &current = installed();
    // Same language as the installed catalogue: nothing is reloaded.
    if (current.translator && current.language == language.language())
        return true;
    if (current.translator) {
        QCoreApplication::removeTranslator(current.translator.get());
        current.translator.reset();
    }
    if (language.language() == QLocale::English || language.language() == QLocale::C)
        return false;
    // If the load below fails, the old catalogue is already gone and language keeps its old value,
    // so Qt's English shows and the next call tries again.
    auto translator = std::make_unique<QTranslator>();
    // "qt_<language>" gathers the catalogues of all Qt modules
    if (!translator->load(language, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current.translator = std::move(translator);
    current.language = language.language();
    return true;
}

} // namespace QtTranslations
