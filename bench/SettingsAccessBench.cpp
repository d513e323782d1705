// Cost of one settings accessor call, which rereads the files every time: a registry-only key,
// an INI-capable key while the shared file is in use (administrator and private copy), and a
// scrambled key in its file form.
#include "commons_clients/settings/Settings.h"
#include "platform/system/UserRights.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

void measure(const char *what, const std::function<void()> &call)
{
    constexpr int kCalls = 500;
    call();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i)
        call();
    std::printf("%-44s %8.1f us per call\n", what, timer.nsecsElapsed() / 1000.0 / kCalls);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString r = dir.path();
    qputenv("QUORVANE_USER_REGISTRY", (r + "/user.ini").toUtf8());
    qputenv("QUORVANE_MACHINE_REGISTRY", (r + "/machine.ini").toUtf8());
    qputenv("ALLUSERSPROFILE", (r + "/allusers").toUtf8());
    qputenv("TMPDIR", r.toUtf8());
    qputenv("QUORVANE_SECRET_STORE", "off");

    // A user file of realistic size.
    for (int i = 1; i <= 10; ++i)
        SetProfileSenderProfil(i, QStringLiteral("Profile %1").arg(i));
    SetSMTPPassword("password");

    measure("registry-only key (GetLanguage)", [] { GetLanguage(); });
    measure("registry-only key write (SetWindowLeft)", [] { SetWindowLeft(10); });
    measure("scrambled key (GetSMTPPassword)", [] { GetSMTPPassword(); });
    measure("INI-capable key, INI off (GetServerPort)", [] { GetServerPort(); });

    SetIsUserAdminProvider([] { return true; });
    SetIsUseIni(true);
    measure("INI-capable key, administrator (GetServerPort)", [] { GetServerPort(); });
    SetIsUserAdminProvider([] { return false; });
    measure("INI-capable key, private copy (GetServerPort)", [] { GetServerPort(); });
    return 0;
}
