// Cost of one settings accessor call against QSettings::value() on the same user file in the same
// run: a registry-only key, a write, a scrambled key in its file form, an INI-capable key while the
// shared file is in use (administrator and private copy); then what a start costs in parses and
// flushes when it reads every plain key once, with and without collecting the write-backs, and
// what a settings file far too big costs.
#include "commons_clients/settings/Settings.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocumentCache.h"
#include "platform/system/UserRights.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

double measure(const char *what, const std::function<void()> &call, int calls = 2000)
{
    call();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call();
    const double us = timer.nsecsElapsed() / 1000.0 / calls;
    std::printf("%-52s %10.2f us per call\n", what, us);
    return us;
}

// Files written a moment ago are read again until their time stamps have aged; the steady state
// is what later reads cost.
void age(const QString &path)
{
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0);
}

struct TStartCost
{
    qint64 parses;
    qint64 flushes;
};

TStartCost firstStart(const QString &userFile, bool batched)
{
    QFile::remove(userFile);
    const qint64 parses = TIniDocumentCache::parseCount();
    const qint64 flushes = AtomicFile::durableWriteCount();
    {
        std::unique_ptr<TSettingsWriteBatch> batch(batched ? new TSettingsWriteBatch : nullptr);
        for (const TSettingInfo &s : SettingsCatalogue())
            if (!s.isSecret() && s.access != TSettingAccess::Set)
                ReadSetting(s.key);
    }
    return {TIniDocumentCache::parseCount() - parses, AtomicFile::durableWriteCount() - flushes};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString userFile = r + "/user.ini";
    qputenv("QUORVANE_USER_REGISTRY", userFile.toUtf8());
    qputenv("QUORVANE_MACHINE_REGISTRY", (r + "/machine.ini").toUtf8());
    qputenv("ALLUSERSPROFILE", (r + "/allusers").toUtf8());
    qputenv("TMPDIR", r.toUtf8());
    qputenv("QUORVANE_SECRET_STORE", "off");

    int reads = 0;
    for (const TSettingInfo &s : SettingsCatalogue())
        reads += !s.isSecret() && s.access != TSettingAccess::Set;
    const TStartCost unbatched = firstStart(userFile, false);
    const TStartCost batched = firstStart(userFile, true);
    std::printf("first start, %d plain keys read once:   %lld parses, %lld durable writes one by one; "
                "%lld parses, %lld durable write(s) collected\n",
                reads, static_cast<long long>(unbatched.parses), static_cast<long long>(unbatched.flushes),
                static_cast<long long>(batched.parses), static_cast<long long>(batched.flushes));
    {
        const qint64 parses = TIniDocumentCache::parseCount();
        const qint64 flushes = AtomicFile::durableWriteCount();
        age(userFile);
        for (const TSettingInfo &s : SettingsCatalogue())
            if (!s.isSecret() && s.access != TSettingAccess::Set)
                ReadSetting(s.key);
        SetQuorvaneClientPath(GetQuorvaneClientPath());
        std::printf("later start, same reads and an unchanged write: %lld parses, %lld durable writes\n",
                    static_cast<long long>(TIniDocumentCache::parseCount() - parses),
                    static_cast<long long>(AtomicFile::durableWriteCount() - flushes));
    }

    // A user file of realistic size.
    for (int i = 1; i <= 10; ++i)
        SetProfileSenderProfil(i, QStringLiteral("Profile %1").arg(i));
    SetSMTPPassword("password");
    age(userFile);

    QSettings peer(userFile, QSettings::IniFormat);
    const double ours = measure("registry-only key (GetLanguage)", [] { GetLanguage(); });
    const double theirs = measure("QSettings::value() on the same file",
                                  [&] { peer.value(QStringLiteral("SOFTWARE/Dravik/FaxClient/Language")); });
    std::printf("%-52s %10.1f x\n", "ratio GetLanguage / QSettings::value()", ours / theirs);
    int left = 0;
    const qint64 flushes = AtomicFile::durableWriteCount();
    measure(
        "registry-only key write, a new value each time", [&] { SetWindowLeft(++left); }, 200);
    std::printf("%-52s %10.2f\n", "durable writes per changed value",
                double(AtomicFile::durableWriteCount() - flushes) / (200 + 1));
    age(userFile);
    measure("registry-only key write, unchanged (SetWindowLeft)", [&] { SetWindowLeft(left); });
    measure("scrambled key (GetSMTPPassword)", [] { GetSMTPPassword(); });
    measure("INI-capable key, INI off (GetServerPort)", [] { GetServerPort(); });

    SetIsUserAdminProvider([] { return true; });
    SetIsUseIni(true);
    age(r + "/allusers/Dravik/Quorvane Client/QuorvaneClientSettings.ini");
    measure("INI-capable key, administrator (GetServerPort)", [] { GetServerPort(); });
    SetIsUserAdminProvider([] { return false; });
    measure("INI-capable key, private copy (GetServerPort)", [] { GetServerPort(); });
    SetIsUserAdminProvider({});

    // A settings file of 10.8 MB: refused at once instead of parsed on every read.
    {
        QFile big(userFile);
        big.open(QIODevice::WriteOnly);
        big.write("[SOFTWARE\\Dravik\\FaxClient]\nLanguage=German\n");
        big.write(QByteArray(10800000, ';'));
    }
    measure(
        "registry-only key, 10.8 MB user file", [] { GetLanguage(); }, 20);
    return 0;
}
