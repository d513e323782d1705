/*
 * Keeps one process-wide language table behind a recursive lock. LoadLanguage reads a language
 * file into it and skips the read when the name, folder and file stamp are unchanged.
 * GetLanguageText looks numbers up there and switches to English for a moment when a number is
 * missing. The other functions read single texts straight from files without touching the table,
 * list the language files, map the current name to a QLocale, or pick a language from the registry
 * setting or the environment's interface code.
 */
#include "commons_clients/texts/LanguageTexts.h"

#include "commons_clients/system/CommonsLog.h"
#include "commons_clients/texts/LanguageFile.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/PathCase.h"
#include "platform/settings/Registry.h"
#include "platform/system/ModulePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <optional>

namespace {

const QString kEnglish = QStringLiteral("English");

// The current table of the process. The lock is recursive because the English fall-back loads
// files while a lookup holds it.
struct TLanguageState
{
    QRecursiveMutex lock;
    // False until the first successful load and again after UnloadLanguage; lookups answer empty
    // while it is false.
    bool everLoaded = false;
    TLanguageFile table;
    QString name;
    QString folder;               // folder argument the table was loaded with; empty = beside the program
    AtomicFile::TFileStamp stamp; // of the file the table came from
};

TLanguageState &state()
{
    static TLanguageState s;
    return s;
}

QString languagesFolderBeside(const QString &programFolder)
{
    // programFolder must end with a separator, since "Languages" is appended directly.
    return ResolvePathIgnoringCase(programFolder + QStringLiteral("Languages")) + u'/';
}

QString languageFilePath(const QString &folder, const QString &name)
{
    // A folder without a trailing "/" gets one: "/opt/x" and "Deutsch" give "/opt/x/Deutsch.lgx"
    // before the case lookup.
    const QString base =
        folder.isEmpty() ? languagesFolderBeside(DataFolder()) : (folder.endsWith(u'/') ? folder : folder + u'/');
    return ResolvePathIgnoringCase(base + name + QStringLiteral(".lgx"));
}

} // namespace

// 42 gives "00042"; a number with more than five digits is kept whole, as rightJustified does not
// cut.
QString LanguageTextName(int number) { return QString::number(number).rightJustified(5, u'0'); }

bool IsSafeLanguageName(const QString &languageName)
{
    // Any "..", even inside a name such as "a..b", is refused, as are both separators and NUL.
    return !languageName.contains(u'/') && !languageName.contains(u'\\') &&
           !languageName.contains(QLatin1String("..")) && !languageName.contains(QChar(0));
}

bool LoadLanguage(const QString &languageName, const QString &folder)
{
    const QString name = languageName.isEmpty() ? kEnglish : languageName;
    if (!IsSafeLanguageName(name))
        return false;
    const QString path = languageFilePath(folder, name);
    TLanguageState &s = state();
    QMutexLocker locker(&s.lock);
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcCommons).noquote() << "language file" << path << "not found";
        return false;
    }
    // Each window loads the current language as it is created; an unchanged file is not read again.
    const auto stamp = AtomicFile::stampOf(path);
    // Names and folders compare case-sensitively here, so "english" after "English" reads the file
    // again; so does any load whose stamp cannot be taken.
    if (s.everLoaded && s.name == name && s.folder == folder && stamp && *stamp == s.stamp)
        return true;
    // Read into a separate table so a failed read leaves the current one in place.
    TLanguageFile loaded;
    if (!loaded.LoadFromFile(path)) {
        qCWarning(lcCommons).noquote() << "language file" << path << "cannot be read";
        return false;
    }
    qCDebug(lcCommons).noquote() << "Language texts loaded from" << path;
    s.table = std::move(loaded);
    s.name = name;
    s.folder = folder;
    s.stamp = stamp.value_or(AtomicFile::TFileStamp());
    s.everLoaded = true;
    return true;
}

QString GetLanguageText(int number)
{
    TLanguageState &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.everLoaded)
        return QString();
    const QString key = LanguageTextName(number);
    if (s.table.Contains(key))
        return s.table.Value(key);
    if (s.name.compare(kEnglish, Qt::CaseInsensitive) == 0)
        return QString(); // English is the table already; loading it again finds nothing new
    // Fall back to English from the same folder, then make the remembered language current again.
    const QString rememberedName = s.name;
    const QString rememberedFolder = s.folder;
    QString text;
    if (LoadLanguage(kEnglish, rememberedFolder)) {
        text = s.table.Value(key);
        LoadLanguage(rememberedName, rememberedFolder);
    }
    return text;
}

QStringList GetAvailableLanguages()
{
    TLanguageState &s = state();
    QMutexLocker locker(&s.lock);
    QStringList names;
    // Always the folder beside the data folder, never a folder that was given to LoadLanguage.
    const QDir dir(languagesFolderBeside(DataFolder()));
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("lgx"), Qt::CaseInsensitive) != 0)
            continue;
        // completeBaseName keeps inner dots ("a.b.lgx" gives "a.b"); a file named just ".lgx"
        // gives an empty name and is skipped.
        const QString base = file.completeBaseName();
        if (!base.isEmpty())
            names << base;
    }
    return names;
}

void UnloadLanguage()
{
    TLanguageState &s = state();
    QMutexLocker locker(&s.lock);
    // Clearing everLoaded also defeats the unchanged-file check, so the next LoadLanguage always
    // reads its file.
    s.table = TLanguageFile();
    s.name.clear();
    s.folder.clear();
    s.stamp = {};
    s.everLoaded = false;
}

QString GetCurrentLanguageName()
{
    TLanguageState &s = state();
    QMutexLocker locker(&s.lock);
    return s.everLoaded ? s.name : QString();
}

namespace {

// Letters without their accents and case, so "Espanol" finds "español".
QString plainLetters(const QString &text)
{
    // Decomposition splits "ñ" into "n" and a non-spacing tilde, which is dropped; case folding
    // then gives "espanol" for "Español".
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c.toCaseFolded();
    return plain;
}

} // namespace

QLocale GetLanguageLocale()
{
    const QString wanted = plainLetters(GetCurrentLanguageName());
    if (wanted.isEmpty())
        return QLocale::system();
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (plainLetters(QLocale::languageToString(language)) == wanted)
            return QLocale(language);
        // Own names may carry the country ("español de España").
        const QLocale locale(language);
        // QLocale(language) falls back to another locale when Qt has no data for that language;
        // the check below refuses such a locale, and the first language whose English or own name
        // matches wins.
        const QString native = plainLetters(locale.nativeLanguageName());
        if (locale.language() == language && (native == wanted || native.startsWith(wanted + u' ')))
            return locale;
    }
    return QLocale::system();
}

QString GetLanguageFileText(const QString &languageName, int number)
{
    // Reads the whole file on every call, from the folder beside ModuleFolder() rather than the
    // DataFolder() the current table uses.
    if (languageName.isEmpty() || !IsSafeLanguageName(languageName))
        return QString();
    const QString path =
        ResolvePathIgnoringCase(languagesFolderBeside(ModuleFolder()) + languageName + QStringLiteral(".lgx"));
    TLanguageFile file;
    if (!QFileInfo(path).isFile() || !file.LoadFromFile(path))
        return QString();
    return file.Value(LanguageTextName(number));
}

QString GetClientLanguage()
{
    // Read directly, without the settings layer's write-back of the default.
    TRegistry registry(TRegistryRoot::CurrentUser);
    // A missing key or value gives "English"; a value that is present is returned as stored.
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Dravik\\FaxClient")))
        return kEnglish;
    return registry.ReadString(QStringLiteral("Language")).value_or(kEnglish);
}

QString GetGroupWiseInterfaceLanguage()
{
    QString code;
    try {
        // Any exception from the environment leaves code empty, which maps to English below.
        code = TGroupWiseEnvironment::Current()->InterfaceLanguageCode();
    } catch (...) {
        // An unreadable setting counts as none.
    }
    // Codes compare ignoring case, so "de" gives Deutsch; "EN" and unknown codes reach the English
    // default.
    if (code.compare(QLatin1String("DE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Deutsch");
    if (code.compare(QLatin1String("FR"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("France");
    if (code.compare(QLatin1String("ES"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Espanol");
    return kEnglish;
}

QString GetGWLanguageString(int number)
{
    // Each step reads its file again; a text found empty counts as missing and falls through to
    // the next language.
    QString text = GetLanguageFileText(GetGroupWiseInterfaceLanguage(), number);
    if (text.isEmpty())
        text = GetLanguageFileText(GetClientLanguage(), number);
    if (text.isEmpty())
        text = GetLanguageFileText(kEnglish, number);
    return text;
}
