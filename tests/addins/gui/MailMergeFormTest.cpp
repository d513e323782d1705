#include "addins/word/gui/MailMergeForm.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/addins/fakes/FakeWordHost.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace addintest;

namespace {

class MailMergeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvtest::writeFile(m_languages.filePath("Probe.lgx"), "20005=None\n00244=No cover sheet, no text\n");
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
    }
    void TearDown() override { UnloadLanguage(); }

    qvtest::Sandbox m_sandbox;
    QTemporaryDir m_languages;
    FakeWordHost host;
};

} // namespace

TEST_F(MailMergeFormTest, AutomaticFieldNamesAreMappedOnShow)
{
    TMailMergeForm form(host);
    form.SetFieldNames({"Company", "receiverfax", "BodyText", "Subject"});
    form.FormShow();
    const TMailMergeChoices choices = form.Choices();
    EXPECT_TRUE(choices.faxNumbers.mapped);
    EXPECT_EQ(choices.faxNumbers.field, "receiverfax");
    EXPECT_TRUE(choices.subject.mapped);
    EXPECT_TRUE(choices.text.mapped);
    EXPECT_EQ(choices.text.field, "BodyText");
    EXPECT_FALSE(choices.memoEnabled);
    // No automatic name: the first field is selected, but the fixed value is used.
    EXPECT_FALSE(choices.receiverName.mapped);
    EXPECT_EQ(choices.receiverName.field, "Company");
}

TEST_F(MailMergeFormTest, NoCoverSheetMeansNoBodyText)
{
    TMailMergeForm form(host);
    form.SetFieldNames({"BodyText"});
    form.FormShow();
    const TMailMergeFormUi &ui = form.Ui();
    const int none = ui.CboTemplateCustom->findData(-4);
    ASSERT_GE(none, 0);
    ui.CboTemplateCustom->setCurrentIndex(none);
    const TMailMergeFieldRow &body = ui.rows[TMailMergeForm::rText];
    EXPECT_FALSE(body.mapped->isChecked());
    EXPECT_FALSE(body.mapped->isEnabled());
    EXPECT_FALSE(ui.MemoText->isEnabled());
    EXPECT_EQ(ui.MemoText->toPlainText(), "No cover sheet, no text");
    EXPECT_FALSE(form.Choices().memoEnabled);

    // A cover sheet again: the hint goes, the memo takes a text.
    ui.CboTemplateCustom->setCurrentIndex(ui.CboTemplateCustom->findData(-5));
    EXPECT_TRUE(ui.MemoText->isEnabled());
    EXPECT_TRUE(ui.MemoText->toPlainText().isEmpty());
}
