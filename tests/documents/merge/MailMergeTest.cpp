/*
 * Tests filling an RTF cover-sheet template whose <<Name>> tokens are replaced by field values.
 * Tokens match in any letter case and even when formatting splits them, unknown tokens become
 * empty, and headers and footers are filled too. An RTF file can be merged in as a rich body.
 * Results are read back with TRtfReader, the unrtf program and, when it is installed, LibreOffice.
 * The MailMerge fixture writes the template into a temporary folder and binds field names to
 * TStringWrapper members, so a test can change a value before merging. GetTemplateFileName is
 * checked against a template list that also names paths outside the folder.
 */
#include "documents/merge/WPToolsMailMerger.h"
#include "documents/rtf/RtfReader.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// The template covers tokens in lower and upper case, a token split by a bold group, a coloured
// token, an unknown token and a spaced << x >> that is not a token. Tokens appear in the body, the
// header and the footer.
const QByteArray kTemplate = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}"
                             "{\\colortbl;\\red0\\green0\\blue255;}\r\n"
                             "{\\header \\pard\\qr Page of <<SenderCompany>>\\par}\r\n"
                             "{\\footer \\pard Fax <<senderfax>>\\par}\r\n"
                             "\\pard\\f1 {\\b Cover sheet} from <<Sender{\\b Name}>> to <<RECEIVERNAME>>\\par\r\n"
                             "Pages: {\\cf1 <<Pages>>}, unknown: [<<NoSuchField>>], not a token: << x >>\\par\r\n"
                             "<<BodyText>>\\par\r\n"
                             "End}";

// Returns true only if the file opened and every byte was written.
bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Converts the RTF to HTML with the external unrtf program and returns its plain text. A run that
// does not finish within 30 seconds, or exits with a non-zero code, gives an empty string.
QString UnrtfText(const QString &path)
{
    QProcess unrtf;
    unrtf.start("unrtf", {"--html", path});
    if (!unrtf.waitForFinished(30000) || unrtf.exitCode() != 0)
        return QString();
    QTextDocument html;
    html.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    return html.toPlainText();
}

// LibreOffice's text conversion of an RTF file; empty when LibreOffice is not installed.
QString LibreOfficeText(const QString &path, const QString &workFolder)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return QString();
    QProcess office;
    // A profile folder inside the work folder keeps this run apart from the user's LibreOffice
    // profile and from other runs.
    office.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(workFolder + "/profile").toString(),
                           "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", workFolder, path});
    // After three minutes the process is killed and waited for, so no office process outlives the
    // test.
    if (!office.waitForFinished(180000)) {
        office.kill();
        office.waitForFinished();
        return QString();
    }
    // The converter writes its output into the out folder, named after the input's base name with
    // a .txt extension.
    return QString::fromUtf8(qvtest::readFile(workFolder + "/" + QFileInfo(path).completeBaseName() + ".txt"));
}

class MailMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        templateFile = dir.filePath("cover.rtf");
        ASSERT_TRUE(WriteFile(templateFile, kTemplate));
        // The fields are bound by pointer to the wrapper members, so changing a member's value, or
        // pointing the last entry at another wrapper, affects the next merge without rebuilding
        // the list. The keys here are in mixed case, unlike the template's senderfax and
        // RECEIVERNAME tokens.
        fields = {{"SenderName", &senderName}, {"SenderCompany", &company}, {"SenderFax", &fax},
                  {"ReceiverName", &receiver}, {"Pages", &pages},           {"BodyText", &body}};
    }

    QTemporaryDir dir;
    QString templateFile;
    TStringWrapper senderName{QString::fromUtf8("Łukasz Miller")};
    // Braces and a backslash must come out escaped in the RTF, which a later check looks for in
    // the merged file.
    TStringWrapper company{"Acme {Tools} \\ Co"};
    TStringWrapper fax{"+49 30 123"};
    TStringWrapper receiver{QString::fromUtf8("Zoë Ångström")};
    TStringWrapper pages{"3"};
    TStringWrapper body{"Dear reader"};
    TMergeFieldList fields;
};

TEST_F(MailMerge, TokensBecomeTheirValuesEverywhere)
{
    const QString target = dir.filePath("merged.rtf");
    // With a target path given, FillRtfTemplate returns that same path on success.
    ASSERT_EQ(FillRtfTemplate(templateFile, &fields, target), target);

    QTextDocument merged;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(target), &merged));
    // The unknown token leaves its brackets empty, and the spaced << x >> passes through
    // unchanged.
    EXPECT_EQ(merged.toPlainText().toStdString(), std::string("Cover sheet from Łukasz Miller to Zoë Ångström\n"
                                                              "Pages: 3, unknown: [], not a token: << x >>\n"
                                                              "Dear reader\nEnd"));
    // The token's own format carries over to the value; the template's formats stay.
    const QTextBlock first = merged.begin();
    for (auto it = first.begin(); !it.atEnd(); ++it) {
        const QString text = it.fragment().text();
        if (text.contains("Cover sheet")) {
            EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Bold);
        }
        if (text.contains(QString::fromUtf8("Łukasz"))) {
            // The bold group sits inside the token after "Sender", so the substituted name must
            // not be bold.
            EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold) << "the value takes the first '<'";
        }
    }
    // The second paragraph holds <<Pages>> inside a colour 1 group, and the value 3 must keep that
    // blue.
    for (auto it = first.next().begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == "3") {
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0, 0, 255));
        }

    // An outside reader sees the values.
    const QString text = UnrtfText(target);
    for (const char *expected : {"from Łukasz Miller to Zoë Ångström", "Pages: 3", "Dear reader"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);

    // Headers and footers, which neither reader shows, get their values in place.
    const QByteArray rtf = qvtest::readFile(target);
    // Apart from the spaced non-token, no "<<" may remain anywhere in the file, including the
    // header and footer.
    EXPECT_FALSE(QByteArray(rtf).replace("<< x >>", "").contains("<<")) << rtf.constData();
    const qsizetype header = rtf.indexOf("{\\header"), footer = rtf.indexOf("{\\footer");
    // The company value appears escaped: its braces as \{ and \}, and its backslash doubled.
    const qsizetype companyAt = rtf.indexOf("Acme \\{Tools\\} \\\\ Co"), faxAt = rtf.indexOf("+49 30 123");
    EXPECT_TRUE(header < companyAt && companyAt < footer) << rtf.constData();
    EXPECT_TRUE(footer < faxAt && faxAt < rtf.indexOf("Cover sheet")) << rtf.constData();
}

TEST_F(MailMerge, ARichBodyKeepsItsFormatting)
{
    const QString bodyFile = dir.filePath("outBody.rtf");
    ASSERT_TRUE(WriteFile(bodyFile, "{\\rtf1{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red200\\green0\\blue0;}"
                                    "\\f0 {\\b\\cf1 Bold red} body\\par second}"));
    // The true flag makes the wrapper name an RTF file whose content is merged in as the body; a
    // later test shows that without the flag the path stays plain text.
    const TStringWrapper richBody(bodyFile, true);
    // BodyText is the last entry of the list built in SetUp.
    fields.last().second = &richBody;
    const QString target = dir.filePath("merged.rtf");
    ASSERT_EQ(FillRtfTemplate(templateFile, &fields, target), target);

    QTextDocument merged;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(target), &merged));
    EXPECT_TRUE(merged.toPlainText().contains("Bold red body\nsecond")) << qPrintable(merged.toPlainText());
    bool found = false;
    for (QTextBlock block = merged.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == "Bold red") {
                found = true;
                const QTextCharFormat format = it.fragment().charFormat();
                EXPECT_EQ(format.fontWeight(), QFont::Bold);
                // The body's colour 1 is red while the template's colour 1 is blue, so both colour
                // tables must survive the merge as separate colours.
                EXPECT_EQ(format.foreground().color(), QColor(200, 0, 0));
                EXPECT_EQ(format.fontFamilies().toStringList().value(0), "Courier");
            }
    EXPECT_TRUE(found);
    // The template's own colour 1 still means blue.
    for (auto it = merged.begin().next().begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == "3") {
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0, 0, 255));
        }
    EXPECT_TRUE(UnrtfText(target).contains("Bold red body"));
}

TEST_F(MailMerge, LibreOfficeShowsTheValues)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString bodyFile = dir.filePath("outBody.rtf");
    ASSERT_TRUE(WriteFile(bodyFile, "{\\rtf1{\\fonttbl{\\f0 Courier;}}\\f0 {\\b Bold} body\\par second}"));
    const TStringWrapper richBody(bodyFile, true);
    fields.last().second = &richBody;
    const QString target = dir.filePath("merged.rtf");
    ASSERT_EQ(FillRtfTemplate(templateFile, &fields, target), target);
    // LibreOffice's plain-text output must show the values, with no token left unreplaced.
    const QString text = LibreOfficeText(target, dir.filePath("office"));
    for (const char *expected :
         {"Cover sheet from Łukasz Miller to Zoë Ångström", "Pages: 3, unknown: [],", "Bold body", "second"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
    EXPECT_FALSE(text.contains("<<Sender")) << qPrintable(text);
}

// A plain body that happens to name a file is text: the file is not merged.
TEST_F(MailMerge, APlainBodyNamingAFileStaysText)
{
    const QString secret = dir.filePath("secret.rtf");
    ASSERT_TRUE(WriteFile(secret, "{\\rtf1 confidential}"));
    // Built without the flag, the wrapper's value is just the path string.
    const TStringWrapper namingAFile(secret);
    fields.last().second = &namingAFile;
    const QString target = FillRtfTemplate(templateFile, &fields, dir.filePath("merged.rtf"));
    QTextDocument merged;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(target), &merged));
    EXPECT_FALSE(merged.toPlainText().contains("confidential"));
    EXPECT_TRUE(merged.toPlainText().contains(secret));
}

TEST_F(MailMerge, TheFieldListServesTwoMerges)
{
    // With an empty target, FillRtfTemplate picks its own .rtf file and returns its path; the two
    // calls must return different files.
    const QString first = FillRtfTemplate(templateFile, &fields, QString());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.endsWith(".rtf"));
    // The list still points at this member, so the second merge picks up the value 4.
    pages.value = "4";
    const QString second = FillRtfTemplate(templateFile, &fields, QString());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    QTextDocument one, two;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(first), &one));
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(second), &two));
    EXPECT_TRUE(one.toPlainText().contains("Pages: 3,"));
    EXPECT_TRUE(two.toPlainText().contains("Pages: 4,"));
    // These files are removed explicitly because the test did not choose where they were written.
    QFile::remove(first);
    QFile::remove(second);
}

TEST_F(MailMerge, NothingIsWrittenWithoutTemplateOrFields)
{
    const QString target = dir.filePath("merged.rtf");
    // A missing template, a null field list and a template that is not RTF all give an empty
    // result and write no target file.
    EXPECT_EQ(FillRtfTemplate(dir.filePath("missing.rtf"), &fields, target), QString());
    EXPECT_EQ(FillRtfTemplate(templateFile, nullptr, target), QString());
    ASSERT_TRUE(WriteFile(dir.filePath("plain.txt"), "not rtf <<Pages>>"));
    EXPECT_EQ(FillRtfTemplate(dir.filePath("plain.txt"), &fields, target), QString());
    EXPECT_FALSE(QFile::exists(target));
}

TEST(TemplateFileName, LooksTheIdUpAndRefusesPaths)
{
    QTemporaryDir dir;
    // An empty string is returned when the folder holds no template list.
    EXPECT_EQ(GetTemplateFileName(dir.path(), 1), QString()) << "no list";
    ASSERT_TRUE(WriteFile(dir.filePath("FaxTemplates.xml"),
                          "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                          "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"filename\" fieldtype=\"string\"/>"
                          "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                          "<ROW ID=\"1\" filename=\"letterhead.rtf\"/><ROW ID=\"2\" filename=\"../../.ssh/id.rtf\"/>"
                          "<ROW ID=\"3\" filename=\"/etc/passwd\"/><ROW ID=\"4\" filename=\"sub\\x.rtf\"/>"
                          "<ROW ID=\"5\" filename=\"..\"/><ROW ID=\"6\" filename=\"Cover ..draft.rtf\"/>"
                          "</ROWDATA></DATAPACKET>"));
    struct Case
    {
        int id;
        QString name;
    } cases[] = {{1, "letterhead.rtf"}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, "Cover ..draft.rtf"}, {99, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(GetTemplateFileName(dir.path() + "/", c.id), c.name) << c.id;
}
} // namespace
