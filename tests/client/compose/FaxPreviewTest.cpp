/*
 * Checks that TFaxPreview joins fax TIFF documents with cover sheet and enclosure templates into a
 * preview TIFF and PDF in a work folder, printing templates through a FakeTemplatePrinter that
 * records each template name and page total. The fixture builds a temporary folder with a work
 * folder, three templates (ids 1, 2 and 7 with 1, 2 and 3 pages) and a 2-page fax TIFF, and
 * input() turns a cover and enclosure id into a run input. The tests cover page totals, skipped
 * documents, a failed print, a missing work folder, free preview names, TPreviewFields and the
 * template lookup.
 */
#include "client/compose/FaxPreview.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/client/common/PreviewFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

class FaxPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that could not be created.
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters: PreviewNamesSkipEveryNumberInUse appends "FaxPreview_1"
        // straight to this path.
        work = dir.filePath("work/");
        templates = dir.filePath("templates/");
        QDir().mkpath(work);
        // Each entry gives a template id, its file name and the page count the printed template
        // will have.
        ASSERT_TRUE(
            writePreviewTemplates(templates, {{1, "cover1.rtf", 1}, {2, "cover2.rtf", 2}, {7, "terms.rtf", 3}}));
        document = dir.filePath("letter.tif");
        ASSERT_TRUE(writeFaxTiff(document, 2));
    }

    // A negative id means no cover sheet or no enclosure; the id is still stored, so the flags
    // alone decide whether it is used.
    TFaxPreview::Input input(int cover, int enclosure) const
    {
        TFaxPreview::Input in;
        in.documents = {document};
        in.hasCoverSheet = cover >= 0;
        in.coverSheetId = cover;
        in.hasEnclosure = enclosure >= 0;
        in.enclosureId = enclosure;
        in.templatesFolder = templates;
        in.workFolder = work;
        return in;
    }

    QTemporaryDir dir;
    QString work, templates, document;
};

// The expected prints show that a template whose page count is not yet known is printed first with
// a provisional total and printed again once the total is known. For cover 2 with enclosure 7,
// terms is printed with total 1 and yields 3 pages; cover2 is then printed with 2 + 1 + 3 = 6,
// comes out at 2 pages, and cover2 and terms are printed again with 2 + 2 + 3 = 7.
TEST_F(FaxPreviewTest, TemplatesArePrintedWithThePageTotal)
{
    // letter: 2 pages; cover1: 1 page, cover2: 2 pages; terms (enclosure): 3 pages
    const struct
    {
        int cover, enclosure;
        QStringList prints; // template:total, in print order
        // The page count of the merged TIFF, which equals the last total printed whenever a
        // template is used.
        int pages;
    } cases[] = {
        {-1, -1, {}, 2},
        {1, -1, {"cover1.rtf:3"}, 3},
        {2, -1, {"cover2.rtf:3", "cover2.rtf:4"}, 4},
        {-1, 7, {"terms.rtf:1", "terms.rtf:5"}, 5},
        {1, 7, {"terms.rtf:1", "cover1.rtf:6", "terms.rtf:6"}, 6},
        {2, 7, {"terms.rtf:1", "cover2.rtf:6", "cover2.rtf:7", "terms.rtf:7"}, 7},
    };
    for (const auto &c : cases) {
        // A new printer for each case, so its prints list holds only that case's calls.
        FakeTemplatePrinter printer(work);
        TFaxPreview preview(std::ref(printer));
        TPreviewFields fields;
        fields.Set("SenderName", "Ada");
        fields.Set("Pages", "??");
        const TFaxPreview::Result r = preview.Run(input(c.cover, c.enclosure), fields);
        QStringList prints;
        for (const auto &p : printer.prints)
            prints << p.templateName + ":" + p.total;
        EXPECT_EQ(prints, c.prints) << c.cover << " " << c.enclosure;
        // Each print counts as one rendering, repeated prints included.
        EXPECT_EQ(r.renderings, c.prints.size());
        ASSERT_FALSE(r.tiff.isEmpty());
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(r.tiff), c.pages) << c.cover << " " << c.enclosure;
        EXPECT_TRUE(QFileInfo(r.pdf).isFile());
        EXPECT_TRUE(QDir(work).entryList({"printed-*"}).isEmpty()) << "printed templates are removed";
        EXPECT_EQ(fields.Names().indexOf("Pages"), 1) << "the total replaces the field in its place";
        // The outputs are removed so no file from one case stays in the work folder for the next.
        QFile::remove(r.tiff);
        QFile::remove(r.pdf);
    }
}

// Of four documents only the two fax TIFFs are merged, including one whose extension is upper
// case; the PDF and the RTF file that was never written come back in input order.
TEST_F(FaxPreviewTest, OnlyFaxTiffsAreMergedAndTheRestIsReported)
{
    const QString pdf = dir.filePath("offer.pdf");
    ASSERT_TRUE(writeFile(pdf, "%PDF-1.4\n"));
    const QString second = dir.filePath("scan.TIFF");
    ASSERT_TRUE(writeFaxTiff(second, 1));
    FakeTemplatePrinter printer(work);
    TFaxPreview preview(std::ref(printer));
    TFaxPreview::Input in = input(1, -1);
    in.documents = {pdf, document, dir.filePath("body.rtf"), second};
    TPreviewFields fields;
    const TFaxPreview::Result r = preview.Run(in, fields);
    EXPECT_EQ(r.skipped, (QStringList{pdf, dir.filePath("body.rtf")}));
    ASSERT_EQ(printer.prints.size(), 1);
    EXPECT_EQ(printer.prints.at(0).total, "4") << "2 + 1 document pages and the cover sheet";
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(r.tiff), 4);
}

// With every print failing, Run still reports its renderings but leaves neither a TIFF, a PDF nor
// any other file in the work folder.
TEST_F(FaxPreviewTest, AFailedPrintShowsNoPreview)
{
    FakeTemplatePrinter printer(work);
    printer.failing = true;
    TFaxPreview preview(std::ref(printer));
    TPreviewFields fields;
    const TFaxPreview::Result r = preview.Run(input(2, -1), fields);
    EXPECT_TRUE(r.renderingFailed);
    EXPECT_EQ(r.renderings, 2) << "a cover sheet without pages is printed again";
    EXPECT_TRUE(r.tiff.isEmpty());
    EXPECT_TRUE(r.pdf.isEmpty());
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
}

// An empty work folder yields no TIFF, and the default name is checked as a relative path in the
// current folder.
TEST_F(FaxPreviewTest, WithoutAWorkFolderNothingIsWritten)
{
    FakeTemplatePrinter printer(work);
    TFaxPreview preview(std::ref(printer));
    TFaxPreview::Input in = input(-1, -1);
    in.workFolder.clear();
    TPreviewFields fields;
    const TFaxPreview::Result r = preview.Run(in, fields);
    EXPECT_TRUE(r.tiff.isEmpty());
    EXPECT_FALSE(QFileInfo::exists("FaxPreview_1.tiff")) << "never in the current folder";
}

// FaxPreview_1 is taken by a TIFF and FaxPreview_2 by a PDF, so a file with either extension uses
// up its number and the first free base name is FaxPreview_3.
TEST_F(FaxPreviewTest, PreviewNamesSkipEveryNumberInUse)
{
    EXPECT_EQ(TFaxPreview::FreeBaseName(work), work + "FaxPreview_1");
    ASSERT_TRUE(writeFile(work + "FaxPreview_1.tiff", "old"));
    ASSERT_TRUE(writeFile(work + "FaxPreview_2.pdf", "old"));
    EXPECT_EQ(TFaxPreview::FreeBaseName(work), work + "FaxPreview_3");
    // A folder given without a trailing slash gives the same name as one given with it.
    EXPECT_EQ(TFaxPreview::FreeBaseName(dir.filePath("work")), work + "FaxPreview_3");
}

// Set matches names regardless of case: the second Set of subject keeps the first spelling and
// position but takes the new value, and its third argument marks the value as the path of an RTF
// file.
TEST(PreviewFields, SetReplacesWithoutCaseAndKeepsOrder)
{
    TPreviewFields fields;
    fields.Set("Subject", "a");
    fields.Set("BodyText", "/tmp/outBody.rtf", true);
    fields.Set("subject", "b");
    EXPECT_EQ(fields.Names(), (QStringList{"Subject", "BodyText"}));
    const TMergeFieldList list = fields.List();
    EXPECT_EQ(list.at(0).second->value, "b");
    EXPECT_TRUE(list.at(1).second->isRtfFile);
    EXPECT_EQ(fields.Value("BODYTEXT"), "/tmp/outBody.rtf");
}

// Id -4 is listed in the templates but TemplateFileExists denies it a file, just as it does for id
// 9, which is not listed at all.
TEST(PreviewTemplates, ThePseudoEntryHasNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writePreviewTemplates(dir.path(), {{1, "cover1.rtf", 1}, {-4, "none.rtf", 1}}));
    EXPECT_TRUE(TFaxPreview::TemplateFileExists(dir.path(), 1));
    EXPECT_FALSE(TFaxPreview::TemplateFileExists(dir.path(), -4));
    EXPECT_FALSE(TFaxPreview::TemplateFileExists(dir.path(), 9));
}

} // namespace
