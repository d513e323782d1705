/*
 * Finds the workstation-wide settings INI under the all-users profile, decides whether this user
 * may write it, and opens either that file or a private copy in the user's temp folder.
 * OpenSettingsIni is the single entry point: an administrator who can write the shared file opens
 * it directly, and everyone else gets a copy kept current by refreshPrivateCopy. That helper's
 * static state, guarded by one mutex, remembers the document versions of the last copy.
 * GetIsUseIni and SetIsUseIni both go through OpenSettingsIni to read or write [Main] IsUseIni.
 */
#include "commons_clients/settings/SettingsIni.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocumentCache.h"
#include "platform/system/UserFolders.h"
#include "platform/system/UserRights.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {

const QString kIniFileName = QStringLiteral("QuorvaneClientSettings.ini");

// The private copy is made again only when the shared file or the copy changed since the last
// copy (the parsed versions are kept by the document cache, so the same pointer is the same text).
bool refreshPrivateCopy(const QString &shared, const QString &copy)
{
    static QMutex mutex;
    static QString lastCopy;
    static std::shared_ptr<const TIniDocument> lastSharedVersion;
    static std::shared_ptr<const TIniDocument> lastCopyVersion;
    QMutexLocker locker(&mutex);
    const TIniSnapshot sharedNow = TIniDocumentCache::load(shared);
    if (sharedNow.status != AtomicFile::TReadStatus::Ok)
        return false;
    // The copy path must also match, so a different temp folder always forces a fresh copy.
    if (copy == lastCopy && sharedNow.document == lastSharedVersion &&
        TIniDocumentCache::load(copy).document == lastCopyVersion)
        return true;
    // The raw bytes of the shared file are copied, not a re-serialised document.
    const std::optional<QByteArray> content = AtomicFile::read(shared);
    if (!content ||
        !AtomicFile::write(copy, *content, QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, nullptr, false))
        return false;
    lastCopy = copy;
    lastSharedVersion = sharedNow.document;
    // The copy's version is recorded after writing, so later edits to the copy are overwritten at
    // the next refresh.
    lastCopyVersion = TIniDocumentCache::load(copy).document;
    return true;
}

} // namespace

QString SettingsIniSharedPath()
{
    QString base = UserFolders::EnvironmentMacroValue(QStringLiteral("ALLUSERSPROFILE"));
    // Appends the separator only when it is missing, so the folder name can be appended directly.
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString folder = base + QStringLiteral("Dravik/Quorvane Client/");
    // The folder is created on each call, so callers can write to the returned path at once.
    QDir().mkpath(folder);
    return folder + kIniFileName;
}

bool TestIniWritable(const QString &fileName) { return AtomicFile::isWritable(fileName); }

bool IsSettingsIniWritable() { return IsUserAdmin() && TestIniWritable(SettingsIniSharedPath()); }

bool OpenSettingsIni(std::unique_ptr<TSettingsIni> *ini)
{
    ini->reset();
    const QString shared = SettingsIniSharedPath();
    QString path = shared;
    // Covers non-administrators and administrators whose shared file is not writable.
    if (!IsSettingsIniWritable()) {
        // With no shared file there is nothing to copy, so `ini` stays empty.
        if (!QFileInfo::exists(shared))
            return false;
        const QString temp = UserFolders::UserTempFolder();
        if (temp.isEmpty())
            return false;
        path = temp + kIniFileName;
        if (!refreshPrivateCopy(shared, path))
            return false;
    }
    auto file = std::make_unique<TSettingsIni>(path);
    const bool inUse = file->ReadBool(QStringLiteral("Main"), QStringLiteral("IsUseIni"), false);
    *ini = std::move(file);
    // `ini` is filled even when IsUseIni is false, so SetIsUseIni still gets a file to write.
    return inUse;
}

bool GetIsUseIni()
{
    std::unique_ptr<TSettingsIni> ini;
    return OpenSettingsIni(&ini);
}

bool SetIsUseIni(bool value)
{
    std::unique_ptr<TSettingsIni> ini;
    // The in-use result is ignored, which is what lets this switch the INI on. For a non-writer
    // the value goes to the private copy, which the next open replaces with the shared text.
    OpenSettingsIni(&ini);
    return ini && ini->WriteBool(QStringLiteral("Main"), QStringLiteral("IsUseIni"), value);
}
