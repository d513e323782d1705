#include "tools/snapshot-common/SnapshotArgs.h"

#include "commons_clients/texts/LanguageTexts.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace SnapshotArgs {

int Parse(const QStringList &arguments, int inputCount, const char *usage, TSnapshotArgs &parsed)
{
    const int fixed = 2 + inputCount;
    if (arguments.size() < fixed || arguments.size() > fixed + 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    parsed.outFolder = arguments.at(1);
    parsed.inputs = arguments.mid(2, inputCount);
    parsed.language = arguments.size() > fixed ? arguments.at(fixed) : QStringLiteral("English");
    if (!QDir().mkpath(parsed.outFolder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(parsed.outFolder));
        return 1;
    }
    LoadLanguage(parsed.language);
    return 0;
}

bool Save(QWidget &window, const QString &file)
{
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace SnapshotArgs
