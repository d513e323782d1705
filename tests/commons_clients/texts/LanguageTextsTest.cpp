/*
 * Tests the process-wide language table. The areas covered are loading a file by name from a
 * folder, lookup by number with English as fallback, the locale that follows the loaded language,
 * and name checks that keep a load inside its folder. Further tests cover encoding chosen by byte
 * order mark, raw parsing of a file's lines, and lookups from threads while the language switches.
 * The fixture writes a small English file and a smaller Deutsch file into a temporary folder, and
 * unloads the shared table before and after each test so no table carries over.
 */
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/LanguageFile.h"
#include "platform/system/TextEncoding.h"

#include "tests/common/TestSupport.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Prefixes the UTF-8 byte order mark so the loader reads the text as UTF-8.
QByteArray utf8Bom(const QString &text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

// A folder of small language files; every test starts without a current table.
class LanguageTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UnloadLanguage();
        // English holds 44 and 20015, which Deutsch lacks, so a test can tell which file a text
        // came from.
        write("English", "00002=Save\r\n00003=Cancel\r\n00044=OK\r\n20015=Settings\r\n");
        write("Deutsch", "00002=Speichern\r\n00003=Abbrechen\r\n");
    }
    void TearDown() override { UnloadLanguage(); }

    void write(const QString &name, const QString &text) { writeBytes(name, utf8Bom(text)); }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(qvtest::writeFile(dir.filePath(name + ".lgx"), bytes));
    }
    QString folder() const { return dir.path() + "/"; }

    QTemporaryDir dir;
};

TEST_F(LanguageTextsTest, NoTableLoadedGivesEmptyTexts)
{
    EXPECT_EQ(GetLanguageText(2), QString());
    EXPECT_EQ(GetCurrentLanguageName(), QString());
    // A failed load with no earlier table leaves lookups empty.
    EXPECT_FALSE(LoadLanguage("Missing", folder()));
    EXPECT_EQ(GetLanguageText(2), QString());
}

TEST_F(LanguageTextsTest, LocaleFollowsTheLanguageFile)
{
    write("Espanol", "00002=Guardar\r\n");
    write("Nolang", "00002=Save\r\n");
    struct Case
    {
        const char *file;
        QLocale::Language language;
        QString december;
    };
    const Case cases[] = {
        {"Deutsch", QLocale::German, "Dez"},
        {"English", QLocale::English, "Dec"},
        {"Espanol", QLocale::Spanish, "dic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(LoadLanguage(c.file, folder()));
        const QLocale locale = GetLanguageLocale();
        EXPECT_EQ(locale.language(), c.language);
        // Only the first three characters are compared, ignoring whatever follows the
        // abbreviation.
        EXPECT_EQ(locale.monthName(12, QLocale::ShortFormat).left(3), c.december);
    }
    // A language Qt does not know keeps the system's names.
    ASSERT_TRUE(LoadLanguage("Nolang", folder()));
    EXPECT_EQ(GetLanguageLocale(), QLocale::system());
}

TEST_F(LanguageTextsTest, NamesArePaddedToFiveDigits)
{
    // For numbers below 100000 only the five-digit name is looked up, so the line "2" is never
    // found; a six-digit number is used as it stands.
    write("Padding", "2=short name\r\n00002=padded name\r\n123456=six digits\r\n");
    ASSERT_TRUE(LoadLanguage("Padding", folder()));
    EXPECT_EQ(GetLanguageText(2), "padded name");
    EXPECT_EQ(GetLanguageText(123456), "six digits");
    EXPECT_EQ(LanguageTextName(2), "00002");
    EXPECT_EQ(LanguageTextName(20015), "20015");
    EXPECT_EQ(LanguageTextName(123456), "123456");

    // A file that only has the unpadded name: the text is not found there, nor in English.
    write("Unpadded", "2=short name\r\n");
    ASSERT_TRUE(LoadLanguage("Unpadded", folder()));
    // The lookup returns Save, the English file's text for 00002.
    EXPECT_EQ(GetLanguageText(2), "Save");
}

TEST_F(LanguageTextsTest, MissingNumberComesFromEnglishAndCurrentLanguageStays)
{
    ASSERT_TRUE(LoadLanguage("Deutsch", folder()));
    EXPECT_EQ(GetLanguageText(2), "Speichern");
    // 44 is missing from Deutsch and comes from English, but the current language stays Deutsch.
    EXPECT_EQ(GetLanguageText(44), "OK");
    EXPECT_EQ(GetCurrentLanguageName(), "Deutsch");
    EXPECT_EQ(GetLanguageText(3), "Abbrechen");
    // A number found in neither file gives an empty string.
    EXPECT_EQ(GetLanguageText(99999), QString());
    EXPECT_EQ(GetCurrentLanguageName(), "Deutsch");
}

TEST_F(LanguageTextsTest, MissingFileKeepsThePreviousTable)
{
    ASSERT_TRUE(LoadLanguage("Deutsch", folder()));
    // A failed load keeps the previous table and name instead of clearing them.
    EXPECT_FALSE(LoadLanguage("Zzyzx", folder()));
    EXPECT_EQ(GetCurrentLanguageName(), "Deutsch");
    EXPECT_EQ(GetLanguageText(2), "Speichern");
}

TEST_F(LanguageTextsTest, EmptyNameLoadsEnglish)
{
    // An empty name loads English.
    ASSERT_TRUE(LoadLanguage(QString(), folder()));
    EXPECT_EQ(GetCurrentLanguageName(), "English");
    EXPECT_EQ(GetLanguageText(20015), "Settings");
}

TEST_F(LanguageTextsTest, WithoutEnglishAMissingNumberIsEmpty)
{
    // With English.lgx gone there is nothing to fall back to.
    QFile::remove(dir.filePath("English.lgx"));
    ASSERT_TRUE(LoadLanguage("Deutsch", folder()));
    EXPECT_EQ(GetLanguageText(44), QString());
    EXPECT_EQ(GetLanguageText(2), "Speichern");
}

TEST_F(LanguageTextsTest, NamesThatLeaveTheFolderAreRefused)
{
    QTemporaryDir outside;
    ASSERT_TRUE(qvtest::writeFile(outside.filePath("Evil.lgx"), "00002=evil\r\n"));
    ASSERT_TRUE(qvtest::writeFile(dir.filePath("sub/Deutsch.lgx"), "00002=nested\r\n"));
    // A relative name that climbs out into a sibling temporary folder holding a readable file, so
    // only the name check can stop the load.
    const QString relativeOut = "../" + QFileInfo(outside.path()).fileName() + "/Evil";
    // Parent steps, either slash, any ".." even inside a name, and absolute paths are each refused
    // by all three calls.
    for (const QString &name : {relativeOut, QString("sub/Deutsch"), QString("sub\\Deutsch"), QString(".."),
                                QString("a..b"), outside.filePath("Evil")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsSafeLanguageName(name));
        EXPECT_FALSE(LoadLanguage(name, folder()));
        EXPECT_EQ(GetLanguageFileText(name, 2), QString());
    }
    EXPECT_TRUE(IsSafeLanguageName("Deutsch"));
    EXPECT_TRUE(IsSafeLanguageName("Espanol"));
}

TEST_F(LanguageTextsTest, FileAndFolderNamesMatchIgnoringCase)
{
    QTemporaryDir root;
    // The folder and file are written in other cases than the ones asked for; the current name
    // afterwards is the one given to LoadLanguage.
    ASSERT_TRUE(qvtest::writeFile(root.filePath("LANGUAGES/deutsch.LGX"), utf8Bom("00002=Speichern\r\n")));
    EXPECT_TRUE(LoadLanguage("Deutsch", root.filePath("languages")));
    EXPECT_EQ(GetLanguageText(2), "Speichern");
    EXPECT_EQ(GetCurrentLanguageName(), "Deutsch");
}

TEST_F(LanguageTextsTest, EncodingsFollowTheByteOrderMark)
{
    // The same two lines are written in four encodings, and each must decode to the same text.
    const QString text = QStringLiteral("00002=Größe €\r\n00003=Ünïcödé\r\n");
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    // UTF-16 files start with FF FE for little-endian and FE FF for big-endian.
    const std::vector<Case> cases = {
        {"Utf8", utf8Bom(text)},
        {"Utf16le", QByteArray("\xFF\xFE") + QByteArray(le(text))},
        {"Utf16be", QByteArray("\xFE\xFF") + QByteArray(be(text))},
        // Without a mark the Windows ANSI code page applies: 0x80 is the euro sign.
        {"Ansi", QByteArray("00002=Gr\xF6\xDF"
                            "e \x80\r\n00003=\xDCn\xEF"
                            "c\xF6"
                            "d\xE9\r\n")},
    };
    // Each case gets its own file, so a load never reads an earlier case's bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.bytes);
        ASSERT_TRUE(LoadLanguage(c.name, folder()));
        EXPECT_EQ(GetLanguageText(2), QStringLiteral("Größe €"));
        EXPECT_EQ(GetLanguageText(3), QStringLiteral("Ünïcödé"));
    }
}

TEST(LanguageFile, LinesNamesAndValues)
{
    TLanguageFile file;
    // Lines may end in \n, \r\n or a lone \r; a line without "=" is skipped.
    file.LoadFromText("no equals sign\n00001=a=b\r\n00002=\r00003= spaced \r\n00001=second\nabc=Letters\n=empty name");
    EXPECT_EQ(file.Value("00001"), "a=b"); // everything after the first "="; the first line wins
    EXPECT_TRUE(file.Contains("00002"));
    EXPECT_EQ(file.Value("00002"), QString());
    EXPECT_EQ(file.Value("00003"), " spaced ");
    // Names match ignoring case, so abc is found as ABC.
    EXPECT_EQ(file.Value("ABC"), "Letters");
    EXPECT_FALSE(file.Contains("no equals sign"));
    // Five names remain: 00001, 00002, 00003, abc and the empty name. The repeated 00001 and the
    // line without "=" add nothing.
    EXPECT_EQ(file.Count(), 5);
}

TEST(TextEncoding, AnsiCodePageRoundTrip)
{
    // All 256 byte values must survive decoding and encoding again.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(EncodeAnsi(DecodeAnsi(all)), all);
    EXPECT_EQ(DecodeAnsi("\x80\x9F\xFF"), QStringLiteral("€Ÿÿ"));
    // A character the code page lacks is encoded as a question mark.
    EXPECT_EQ(EncodeAnsi(QStringLiteral("Ч")), "?");
}

TEST_F(LanguageTextsTest, LookupsFromWorkersWhileLanguagesSwitch)
{
    ASSERT_TRUE(LoadLanguage("English", folder()));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        // Three workers read while the main thread switches languages 200 times. Any text other
        // than a whole English or German one counts as wrong, so a lookup must never see a
        // half-loaded table.
        workers.emplace_back([&] {
            while (!stop) {
                const QString save = GetLanguageText(2);
                if (save != "Save" && save != "Speichern")
                    ++wrong;
                // Deutsch lacks 44: the answer comes from English in either language.
                if (GetLanguageText(44) != "OK")
                    ++wrong;
            }
        });
    }
    // Both files exist, so each load succeeds and the result is not checked.
    for (int i = 0; i < 200; ++i)
        LoadLanguage(i % 2 ? "English" : "Deutsch", folder());
    stop = true;
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(InstalledLanguages, EnglishAndDeutschBesideTheProgram)
{
    // Uses the default folder beside the program instead of the fixture's, so the installed files
    // must be present.
    const QStringList names = GetAvailableLanguages();
    EXPECT_TRUE(names.contains("English"));
    EXPECT_TRUE(names.contains("Deutsch"));
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    EXPECT_EQ(GetLanguageText(2), QStringLiteral("Speichern"));
    // Reads a named file directly, without changing the current language.
    EXPECT_EQ(GetLanguageFileText("English", 2), "Save");
    EXPECT_EQ(GetCurrentLanguageName(), "Deutsch");
    // This test does not use the fixture, so it unloads the table itself.
    UnloadLanguage();
}

} // namespace
