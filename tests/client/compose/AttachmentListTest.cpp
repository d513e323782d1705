/*
 * Tests TAttachmentList: which file names it accepts for a given TIFF support and list of server
 * extensions, how it pads and scales sizes, and how it builds open-dialog filters. It also tests
 * how a list keeps duplicates out, decides which files to delete, turns its entries into message
 * parts and sorts them. The file cases share a fixture whose temporary folder holds "work" and
 * "user" subfolders.
 */
#include "client/compose/AttachmentList.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(AttachmentList, SupportedTypes)
{
    const QStringList server{"pdf", "DOC"};
    // Per the table, with TIFF support only .tif in any case and .rtf are taken. Without it, .rtf
    // and the server's extensions are taken, matched on the last suffix without regard to case. A
    // .tiff name, a name with no dot and a bare extension are all refused.
    const struct
    {
        const char *name;
        bool tiffSupport;
        QStringList extensions;
        bool accepted;
    } cases[] = {
        {"scan.tif", true, {}, true},
        {"scan.TIF", true, {}, true},
        {"scan.tiff", true, {}, false},
        {"letter.pdf", true, server, false},
        {"body.rtf", true, {}, true},
        {"body.RTF", false, {}, true},
        {"letter.pdf", false, server, true},
        {"offer.doc", false, server, true},
        {"scan.tif", false, server, false},
        {"sheet.xls", false, server, false},
        {"archive.tar.pdf", false, server, true},
        {"README", false, server, false},
        {"pdf", false, server, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAttachmentList::IsSupportedAttachmentType(c.name, c.tiffSupport, c.extensions), c.accepted)
            << c.name << " tiffSupport " << c.tiffSupport;
}

TEST(AttachmentList, SizeTexts)
{
    const QLocale previous;
    // Sizes use the default locale's group separator, so the test fixes US English and restores
    // the previous locale afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        qint64 size;
        // Below 1024 the size is shown in bytes, and from 1024 on in rounded kilobytes: 1600 /
        // 1024 = 1.56 gives 2 KB. The number is right-aligned to eight characters.
        const char *text;
    } cases[] = {
        {0, "       0 Byte"},  {1023, "   1,023 Byte"},           {1024, "       1 KB"},
        {1600, "       2 KB"}, {10 * 1024 * 1024, "  10,240 KB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAttachmentList::SizeText(c.size), c.text) << c.size;
    QLocale::setDefault(previous);
}

TEST(AttachmentList, OpenDialogFilter)
{
    // With no extensions the filter is a single all-files entry in "caption (mask)|mask" form.
    EXPECT_EQ(TAttachmentList::OpenDialogFilter({}, "All files", "All supported files"), "All files (*.*)|*.*");
    const QString filter = TAttachmentList::OpenDialogFilter({"pdf", "", "doc"}, "All files", "All supported files");
    // The empty extension is dropped; the combined entry lists each mask with a trailing ';', and
    // each extension then gets an entry of its own.
    EXPECT_EQ(filter, "All supported files|*.pdf;*.doc;|(*.pdf)|*.pdf;|(*.doc)|*.doc;");
    // each mask is written once in the dialog, and "*.*" takes files without a dot too
    EXPECT_EQ(TAttachmentList::DialogNameFilters(filter),
              (QStringList{"All supported files (*.pdf *.doc)", "(*.pdf)", "(*.doc)"}));
    // Even with an empty supported caption and no extensions, "*.*" becomes "*" for the dialog.
    EXPECT_EQ(TAttachmentList::DialogNameFilters(TAttachmentList::OpenDialogFilter({}, "Alle Dateien", "")),
              QStringList{"Alle Dateien (*)"});
}

class AttachmentListFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("work");
        QDir(dir.path()).mkpath("user");
    }
    // Writes the file and returns its full path; a failed write is reported, but the path is still
    // returned.
    QString file(const QString &relative, const QByteArray &data = "data")
    {
        const QString path = dir.filePath(relative);
        EXPECT_TRUE(qvtest::writeFile(path, data));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(AttachmentListFiles, ANameAlreadyListedKeepsTheFirstEntry)
{
    TAttachmentList list;
    const QString first = file("user/Offer.pdf", "first");
    // The same name in another folder and case counts as a duplicate: both Add calls return 0, and
    // the first entry's path, mark and flags stay.
    const QString second = file("work/offer.PDF", "a longer second file");
    EXPECT_EQ(list.Add(first, true, false), 0);
    EXPECT_EQ(list.Add(second, false, true), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).FullPath(), first);
    EXPECT_EQ(list.At(0).mark, "1");
    EXPECT_FALSE(list.At(0).createdHere);
    // Five bytes is the size of the first file, not of the longer second one.
    EXPECT_EQ(list.At(0).sizeText.trimmed(), "5 Byte");
}

TEST_F(AttachmentListFiles, OnlyFilesMadeHereInsideTheWorkFolderAreRemoved)
{
    TAttachmentList list;
    const QString captured = file("work/captured.tif");
    const QString chosen = file("work/chosen.tif");   // the user's own file, though in the work folder
    const QString outside = file("user/printed.tif"); // made here, but outside the work folder
    const QString stored = file("work/stored.tif");   // part of a stored message
    list.Add(captured, true, true);
    list.Add(chosen, true, false);
    list.Add(outside, true, true);
    list.Add(stored, false, true);
    // Of the four files, only captured was made here, lies in the work folder and is not part of a
    // stored message.
    EXPECT_EQ(list.FilesToRemove(dir.filePath("work")), QStringList{captured});
    // a link in the work folder to a user's file is no file of the work folder
    ASSERT_TRUE(QFile::link(outside, dir.filePath("work/link.tif")));
    list.Add(dir.filePath("work/link.tif"), true, true);
    EXPECT_EQ(list.FilesToRemove(dir.filePath("work")), QStringList{captured});
    // An empty work folder gives no files at all.
    EXPECT_EQ(list.FilesToRemove(QString()), QStringList{});
}

TEST_F(AttachmentListFiles, StoringMakesEntriesPartOfTheMessage)
{
    TAttachmentList list;
    const QString captured = file("work/captured.tif");
    list.Add(captured, true, true);
    TAttachmentEntry message;
    message.caption = "Fax message";
    // Inserting an entry without a folder at the front moves the captured file to index 1.
    list.Insert(0, message);
    EXPECT_EQ(list.TakeFileList(), QStringList{captured}) << "the entry without folder is no file";
    // After TakeFileList, the captured entry counts as part of the message, so it is no longer
    // local or removable.
    EXPECT_FALSE(list.At(1).IsLocal());
    EXPECT_TRUE(list.FilesToRemove(dir.filePath("work")).isEmpty());
}

TEST_F(AttachmentListFiles, SortingByColumnAndDirection)
{
    TAttachmentList list;
    list.Add(file("user/b.pdf", QByteArray(3000, 'x')), true, false);
    list.Add(file("user/A.pdf", QByteArray(10, 'x')), true, false);
    list.Add(file("user/c.pdf", QByteArray(200, 'x')), true, false);
    const auto captions = [&] {
        QStringList names;
        for (const TAttachmentEntry &e : list.Entries())
            names << e.caption;
        return names.join(' ');
    };
    // documents stay in the order the user added them (their page order) until a column is clicked
    EXPECT_EQ(captions(), "b.pdf A.pdf c.pdf");
    // The first click on column 0 sorts by name without regard to case, A before b; a second click
    // on the same column reverses the order.
    list.ClickColumn(0);
    EXPECT_EQ(captions(), "A.pdf b.pdf c.pdf");
    list.ClickColumn(0);
    EXPECT_EQ(captions(), "c.pdf b.pdf A.pdf");
    list.ClickColumn(1); // sizes compare as their padded texts
    EXPECT_FALSE(list.Descending());
    // 3000 bytes show as "       3 KB", which has more leading blanks than "      10 Byte" or "
    // 200 Byte", so ascending text order gives b, A, c.
    EXPECT_EQ(captions(), "b.pdf A.pdf c.pdf");
    // Removing indexes 2 and 0, the repeated 0 counting once, leaves only A.pdf.
    list.Remove({2, 0, 0});
    EXPECT_EQ(captions(), "A.pdf");
    // After the removal the list is sorted by name again, and a later Add is placed by that order,
    // so 0.pdf goes before A.pdf.
    list.ClickColumn(0);
    list.Add(file("user/0.pdf", QByteArray(10, 'x')), true, false); // a chosen order is kept
    EXPECT_EQ(captions(), "0.pdf A.pdf");
}

} // namespace
