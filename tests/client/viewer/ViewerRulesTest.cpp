/*
 * Checks the viewer's pure rules. IsSafeToOpen judges a file by its name, content and permissions
 * before it is handed to an outside program, and IsShownInViewer picks TIFF and PDF by extension.
 * ItemOpenCommand quotes an id and a user into a command string, and DefaultSaveName and
 * SafeExtension strip folders from names. Neighbours reports a position's neighbours in an id
 * list, HeaderPairs and FirstLineRemainder split header text, and SizeText formats byte counts.
 * Most tests are tables of cases, each failure tagged with its input.
 */
#include "client/viewer/ViewerRules.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

TEST(ViewerRules, OnlyHarmlessFilesAreOpenedOutside)
{
    qvtest::Sandbox box;
    struct Case
    {
        const char *name;
        QByteArray content;
        bool safe;
    };
    // Content counts as well as the name: an ELF header under a .png name and a shebang in a file
    // without an extension are both refused. A zip header passes as .odt but not as .jar. Only the
    // last extension counts, so terms.sh.txt passes and report.txt.sh does not. LAUNCHER.DESKTOP
    // in upper case is refused too.
    const QList<Case> cases{
        {"letter.txt", "Dear customer", true},
        {"offer.odt", "PK\x03\x04 office", true},
        {"terms.sh.txt", "plain words", true},
        {"run.sh", "echo hi", false},
        {"tool.py", "print(1)", false},
        {"launcher.desktop", "[Desktop Entry]\nExec=sh -c 'rm -rf ~'\n", false},
        {"LAUNCHER.DESKTOP", "[Desktop Entry]\n", false},
        {"setup.exe", "MZ\x90\x00", false},
        {"report.txt.sh", "echo hi", false},
        {"readme", "#!/bin/sh\necho hi\n", false},
        {"picture.png",
         "\x7f"
         "ELF\x02\x01\x01",
         false},
        {"archive.jar", "PK\x03\x04", false},
    };
    for (const Case &c : cases) {
        const QString path = box.path(QString::fromLatin1(c.name));
        ASSERT_TRUE(qvtest::writeFile(path, c.content));
        EXPECT_EQ(ViewerRules::IsSafeToOpen(path), c.safe) << c.name;
    }
    // An executable file is refused whatever its name.
    const QString program = box.path("invoice.txt");
    ASSERT_TRUE(qvtest::writeFile(program, "text"));
    // Setting the owner's execute bit is enough to refuse a .txt file with harmless text, and a
    // path that does not exist is refused as well.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(ViewerRules::IsSafeToOpen(program));
    EXPECT_FALSE(ViewerRules::IsSafeToOpen(box.path("missing.txt")));
}

TEST(ViewerRules, TiffAndPdfAreShownInTheViewer)
{
    // The extension compare ignores case and takes both tif and tiff; a path without an extension
    // is not shown.
    EXPECT_TRUE(ViewerRules::IsShownInViewer("/tmp/~1.TIF"));
    EXPECT_TRUE(ViewerRules::IsShownInViewer("/tmp/~1.tiff"));
    EXPECT_TRUE(ViewerRules::IsShownInViewer("/tmp/~1.Pdf"));
    EXPECT_FALSE(ViewerRules::IsShownInViewer("/tmp/~1.txt"));
    EXPECT_FALSE(ViewerRules::IsShownInViewer("/tmp/~1"));
}

TEST(ViewerRules, ItemOpenKeepsEachIdOneArgument)
{
    // Quotes and backslashes in either argument are escaped with a backslash, so the id carrying
    // "); Exit(); stays inside one quoted argument. For example, a\" becomes "a\\\"": the
    // backslash is doubled and the quote gets its own backslash.
    const QList<std::tuple<QString, QString, QString>> cases{
        {"4A1B.PO1", "anna", R"(ItemOpen("4A1B.PO1"; "anna"))"},
        {R"(x"); Exit(); ItemOpen("y)", "anna", R"(ItemOpen("x\"); Exit(); ItemOpen(\"y"; "anna"))"},
        {R"(a\")", R"(b\)", R"(ItemOpen("a\\\""; "b\\"))"},
    };
    for (const auto &[id, user, command] : cases)
        EXPECT_EQ(ViewerRules::ItemOpenCommand(id, user), command) << qPrintable(id);
}

TEST(ViewerRules, SaveNamesAndExtensionsCarryNoFolders)
{
    const QList<std::pair<QString, QString>> saveNames{
        {"fax.tif", "fax.tif"},
        {"../../.config/autostart/x.desktop", "x.desktop"},
        {R"(C:\Users\anna\fax.tif)", "fax.tif"},
        {"folder/", "fax"},
        {"..", "fax"},
        {"", "fax"},
    };
    for (const auto &[caption, name] : saveNames)
        EXPECT_EQ(ViewerRules::DefaultSaveName(caption), name) << qPrintable(caption);

    const QList<std::pair<QString, QString>> extensions{
        {"fax.TIF", "TIF"},
        {"page.tif/../../x", ""},
        {R"(a.b\c)", ""},
        {"report.p/d.f", "f"},
        {"noext", ""},
        {"weird.t i$f", "tif"},
        {"long.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
    };
    for (const auto &[name, extension] : extensions)
        EXPECT_EQ(ViewerRules::SafeExtension(name), extension) << qPrintable(name);
}

TEST(ViewerRules, NeighboursOfAPosition)
{
    const QStringList ids{"A", "B", "C"};
    struct Case
    {
        QString id;
        bool hasPrevious;
        bool hasNext;
    };
    // An id missing from the list has neither neighbour, and a one-element list has no next.
    const QList<Case> cases{{"A", false, true}, {"B", true, true}, {"C", true, false}, {"X", false, false}};
    for (const Case &c : cases) {
        const ViewerRules::TNeighbours n = ViewerRules::Neighbours(ids, c.id);
        EXPECT_EQ(n.HasPrevious, c.hasPrevious) << qPrintable(c.id);
        EXPECT_EQ(n.HasNext, c.hasNext) << qPrintable(c.id);
    }
    EXPECT_FALSE(ViewerRules::Neighbours({"A"}, "A").HasNext);
}

TEST(ViewerRules, HeaderPairsStopAtTheFirstEmptyLine)
{
    // Blanks around the colons are removed from both key and value, so "Von : " gives "Von:" and
    // "10:15 : 30" gives "10:15:30". The empty line ends the header, so Body is never read.
    // FirstLineRemainder keeps the leading blank and drops the \r.
    const auto pairs = ViewerRules::HeaderPairs("Von : 0301234567\nZeit: 10:15 : 30\n\nBody: not a header");
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].first, "Von:");
    EXPECT_EQ(pairs[0].second, "0301234567");
    EXPECT_EQ(pairs[1].first, "Zeit:");
    EXPECT_EQ(pairs[1].second, "10:15:30");
    EXPECT_EQ(ViewerRules::FirstLineRemainder("Von: 0301234567\r\nx"), " 0301234567");
}

TEST(ViewerRules, SizeTexts)
{
    // Counts are right-aligned to eight places. Zero is shown in Byte and 1024 in KB, rounded to
    // the nearest whole number: 1535 is about 1.499 KB and gives 1, while 1536 is exactly 1.5 and
    // gives 2.
    EXPECT_EQ(ViewerRules::SizeText(0), "       0 Byte");
    EXPECT_EQ(ViewerRules::SizeText(1024), "       1 KB");
    EXPECT_EQ(ViewerRules::SizeText(1535), "       1 KB");
    EXPECT_EQ(ViewerRules::SizeText(1536), "       2 KB");
}
