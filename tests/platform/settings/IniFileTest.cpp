/*
 * Checks TIniDocument, which parses INI text from raw bytes and edits it in place, and TIniFile,
 * which reads and writes such a document in a file on disk. Reading cases feed bytes straight to
 * TIniDocument and look a key up by section and key name. Writing cases compare the serialized
 * bytes, or parse them again, so what is written must read back the same. File cases run inside a
 * qvtest::Sandbox and check the file's bytes and what is left in its folder.
 */
#include "platform/settings/IniFile.h"
#include "platform/settings/IniDocument.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One parse input and one lookup into it.
struct ReadCase
{
    const char *content;
    const char *section;
    const char *key;
    const char *expected; // nullptr: missing
};

} // namespace

TEST(IniFile, ReadsWithWindowsProfileSemantics)
{
    // Section and key names match ignoring case, and spaces around names and values are trimmed. A
    // pair of matching quotes of either kind is removed, but a lone quote stays. Only the first
    // '=' splits key from value, and the first of two equal keys wins.
    const ReadCase cases[] = {
        {"[Main]\nFaxserver=fax@example.org\n", "main", "FAXSERVER", "fax@example.org"},
        {"[Main]\r\nServerIP = 10.0.0.1 \r\n", "Main", "ServerIP", "10.0.0.1"},
        {"[Main]\nList=a,b\n", "Main", "List", "a,b"},                             // no list splitting
        {"[Main]\nPath=C:\\fax\\new\\tmp\n", "Main", "Path", "C:\\fax\\new\\tmp"}, // no escapes
        {"[Main]\nName=\"quoted text\"\n", "Main", "Name", "quoted text"},
        {"[Main]\nName='single'\n", "Main", "Name", "single"},
        {"[Main]\nName=\"half\n", "Main", "Name", "\"half"},
        {"[Main]\nA=1=2\n", "Main", "A", "1=2"},
        {"[Main]\nA=first\nA=second\n", "Main", "A", "first"},
        {"[ Main ]\nA=x\n", "Main", "A", "x"},
        {"[Main]\n;A=commented\n", "Main", "A", nullptr},
        {"[Other]\nA=x\n", "Main", "A", nullptr},
        {"[Main]\nA=x", "Main", "A", "x"}, // no line end at the end of the file
        {"garbage\x01\xff\n[Main]\nA=x\n", "Main", "A", "x"},
        {"", "Main", "A", nullptr},
        {"\xEF\xBB\xBF[Main]\r\nA=x\r\n", "Main", "A", "x"}, // saved by an editor with a byte-order mark
    };
    for (const ReadCase &c : cases) {
        // The contents hold no NUL byte, so building the QByteArray from a C string keeps all of
        // their bytes.
        const TIniDocument doc{QByteArray(c.content)};
        const std::optional<QString> v = doc.value(c.section, c.key);
        // Placed before the assertions so that a failure names the input that caused it.
        SCOPED_TRACE(c.content);
        if (c.expected) {
            // Also guards the dereference below: a missing value ends the test instead of being
            // read.
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, QString::fromUtf8(c.expected));
        } else {
            EXPECT_FALSE(v.has_value());
        }
    }
}

TEST(IniFile, WritingOneValueKeepsEverythingElseByteForByte)
{
    // CRLF line ends, a blank line between sections, and bytes in the other section that are not
    // valid text.
    const QByteArray original = "; shared settings\r\n[Main]\r\nFaxserver=a@b\r\n\r\n[Other]\r\nX=\xff\xfe garbage\r\n";
    TIniDocument doc(original);
    // "MAIN" finds "[Main]", so the key goes after that section's last entry and before the blank
    // line, with CRLF, and no other byte moves.
    ASSERT_TRUE(doc.setValue("MAIN", "ServerPort", "13000"));
    EXPECT_EQ(
        doc.toByteArray(),
        QByteArray("; shared settings\r\n[Main]\r\nFaxserver=a@b\r\nServerPort=13000\r\n\r\n[Other]\r\nX=\xff\xfe "
                   "garbage\r\n"));
    // An existing key is rewritten in place under the caller's spelling of its name, and the old
    // value is gone.
    ASSERT_TRUE(doc.setValue("main", "faxserver", "c@d"));
    EXPECT_TRUE(doc.toByteArray().contains("\r\nfaxserver=c@d\r\n"));
    EXPECT_FALSE(doc.toByteArray().contains("a@b"));
    // A section that does not exist yet is appended at the end of the document.
    ASSERT_TRUE(doc.setValue("New", "K", "v"));
    EXPECT_TRUE(doc.toByteArray().endsWith("\r\n[New]\r\nK=v\r\n"));
    doc.removeSection("other");
    // An unedited document with a byte-order mark and LF ends serializes to exactly the bytes it
    // was read from.
    EXPECT_EQ(TIniDocument("\xEF\xBB\xBF[M]\nA=1\n").toByteArray(), QByteArray("\xEF\xBB\xBF[M]\nA=1\n"));
    EXPECT_FALSE(doc.hasSection("Other"));
    EXPECT_TRUE(doc.hasSection("New"));
}

TEST(IniFile, AValueWrittenBehindALastLineEndingInACarriageReturnStaysALineOfItsOwn)
{
    // A CR alone ends no line on reading: what is written behind it must not join that line.
    const struct
    {
        const char *content;
        const char *section;
    } cases[] = {
        {"[Main]\r\nA=1\r", "Main"}, // CR LF cut short at the end of the file
        {"[Main]\nA=1\r", "Main"},
        {"[Main]\rA=1\r", "Main"}, // no line end anywhere
        {"[Main]\r\nA=1\r", "New"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        TIniDocument doc{QByteArray(c.content)};
        ASSERT_TRUE(doc.setValue(c.section, "Added", "2"));
        // Parsing the output again shows whether the added line joined the one before it.
        const TIniDocument again(doc.toByteArray());
        EXPECT_EQ(again.value(c.section, "Added").value_or("<missing>"), "2");
        // With only lone CRs, the whole text reads as one line, so Main may hold no A; the old
        // value is checked only where it was readable.
        if (doc.hasValue("Main", "A")) {
            EXPECT_EQ(again.value("Main", "A").value_or("<missing>"), "1");
        }
    }
}

TEST(IniFile, ValuesRoundTripOrAreRefused)
{
    // Each value overwrites the same key and must read back unchanged after a reparse, even those
    // the reader would otherwise trim, unquote or split.
    TIniDocument doc;
    for (const QString &v : {QString(" padded "), QString("\"quoted\""), QString("'x'"), QString("a;b=c"),
                             QString("C:\\x\\n"), QString(), QString::fromUtf8("Grüße")}) {
        ASSERT_TRUE(doc.setValue("S", "K", v));
        EXPECT_EQ(TIniDocument(doc.toByteArray()).value("S", "K").value_or("<missing>"), v);
    }
    // Anything that would end the line or start another entry cannot be stored.
    EXPECT_FALSE(doc.setValue("S", "K", "x\n[Main]\nIsUseIni=1"));
    // A key holding '=', a key starting with '[', an empty key and a section name holding ']' are
    // each refused.
    EXPECT_FALSE(doc.setValue("S", "a=b", "x"));
    EXPECT_FALSE(doc.setValue("S", "[x", "x"));
    EXPECT_FALSE(doc.setValue("S", "", "x"));
    EXPECT_FALSE(doc.setValue("S]", "K", "x"));
    // The refused writes added no section beside "S".
    EXPECT_EQ(TIniDocument(doc.toByteArray()).sections(), QStringList{"S"});
}

TEST(IniFile, FileReadsDefaultsAndWritesAtomically)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("shared/settings.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Main", "A", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Main", "N", 7), 7);
    EXPECT_FALSE(QFileInfo::exists(path)); // reading never creates the file

    ASSERT_TRUE(ini.WriteInteger("Main", "N", -12));
    ASSERT_TRUE(ini.WriteBool("Main", "B", true));
    // Entries are written in call order with LF line ends, and true is stored as 1.
    EXPECT_EQ(qvtest::readFile(path), QByteArray("[Main]\nN=-12\nB=1\n"));
    EXPECT_EQ(ini.ReadInteger("main", "n", 0), -12);
    EXPECT_TRUE(ini.ReadBool("Main", "B", false));

    // Integers as the profile functions take them; anything else gives the default.
    ASSERT_TRUE(qvtest::writeFile(path, "[Main]\nH=$1F\nX=0x10\nBad=12abc\nBig=99999999999\nB=7\n"));
    // "$1F" is hex for 31 and "0x10" gives 16. "12abc" has trailing text and 99999999999 does not
    // fit an int, so both give the default. B=7 is nonzero and reads as true.
    EXPECT_EQ(ini.ReadInteger("Main", "H", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "X", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Main", "Bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Main", "Big", 5), 5);
    EXPECT_TRUE(ini.ReadBool("Main", "B", false));

    // A value that cannot be stored leaves the file as it was.
    const QByteArray before = qvtest::readFile(path);
    EXPECT_FALSE(ini.WriteString("Main", "A", "two\nlines"));
    // The refused write leaves a reason in LastError.
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(qvtest::readFile(path), before);

    ASSERT_TRUE(ini.EraseSection("main"));
    EXPECT_FALSE(ini.SectionExists("Main"));
    EXPECT_EQ(QDir(sandbox.path("shared")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.ini"}); // no temporary or lock file left behind
}

TEST(IniFile, WriteIntoFolderThatCannotBeCreatedFails)
{
    qvtest::Sandbox sandbox;
    // A file named "blocker" stands where the folder must go, so the folder cannot be made.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("blocker"), "a file, not a folder"));
    TIniFile ini(sandbox.path("blocker/settings.ini"));
    EXPECT_FALSE(ini.WriteString("Main", "A", "x"));
    EXPECT_FALSE(ini.LastError().isEmpty());
    // The failed write left nothing that a read could find.
    EXPECT_EQ(ini.ReadString("Main", "A", "def"), "def");
}
