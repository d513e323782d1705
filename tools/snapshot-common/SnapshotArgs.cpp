/*
 * Shared steps for the snapshot tools: IsolateUserSettings redirects settings before the
 * application reads any, Parse checks the command line and prepares folder and language, and Save
 * grabs each window to a PNG. Callers run them in that order.
 */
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
    // Program name, folder and the inputs are required, and one language may follow. With
    // inputCount 0, two or three arguments pass; with 1, three or four.
    const int fixed = 2 + inputCount;
    if (arguments.size() < fixed || arguments.size() > fixed + 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    parsed.outFolder = arguments.at(1);
    parsed.inputs = arguments.mid(2, inputCount);
    parsed.language = arguments.size() > fixed ? arguments.at(fixed) : QStringLiteral("English");
    // Succeeds when the folder already exists. The language is loaded only once the folder is in
    // place.
    if (!QDir().mkpath(parsed.outFolder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(parsed.outFolder));
        return 1;
    }
    LoadLanguage(parsed.language);
    return 0;
}

bool IsolateUserSettings(const QString &root)
{
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    // Of the redirected places, only the temporary folder is created here.
    qputenv("TMPDIR", (root + "/tmp").toUtf8());
    qputenv("QUORVANE_MACHINE_REGISTRY", (root + "/machine.ini").toUtf8());
    qputenv("QUORVANE_USER_REGISTRY", (root + "/user.ini").toUtf8());
    qputenv("QUORVANE_SECRET_STORE", "off");
    return QDir().mkpath(root + "/tmp");
}

bool Save(QWidget &window, const QString &file)
{
    window.show();
    // A single round of event processing runs before the grab, with no timed wait.
    QApplication::processEvents();
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace SnapshotArgs
