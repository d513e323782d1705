/*
 * Checks that a fax command started from the GroupWise extension or from the Outlook add-in shows
 * the program's own wait window while its request goes out, and leaves no wait window behind. The
 * fixture's answerer wraps a client that answers "Ready". For every request other than a status
 * poll, it first records the texts of the visible TWaitForm windows at the moment the request
 * reaches the fake pipe. Each test then compares that record with the expected wait text.
 */
#include "addins/groupwise/Command.h"
#include "addins/groupwise/CommandIds.h"
#include "addins/groupwise/ExtensionServices.h"
#include "addins/groupwise/gui/ExtensionWaitUi.h"
#include "addins/outlook/Quorvane_OutlookAddin_Class.h"
#include "addins/outlook/gui/OutlookAddinWindows.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/outlook/FakeOutlookHost.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace addintest;

namespace {

// The texts of the wait windows on screen.
QStringList shownWaitWindows()
{
    QStringList out;
    // Only visible TWaitForm top-level widgets count, so a form that still exists but is hidden
    // does not appear in the list.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TWaitForm *>(widget); form && form->isVisible())
            out << form->Text();
    return out;
}

// A client that runs and answers; the wait windows on screen are noted when the command arrives.
class WaitWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The probe language defines text 307, and then a language name that does not exist is
        // selected; the Outlook test still expects "Please wait" afterwards.
        qvtest::writeFile(m_languages.filePath("Probe.lgx"), "00307=Please wait\n");
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
        SetLanguage("NoSuchLanguage");
        answerer = [this, inner = clientAnswering("Ready")](const TPipeDocument &request) {
            // Status polls are skipped, so each command request adds exactly one entry to
            // shownWhenSent.
            if (request.Command() != QLatin1String("CheckStatus"))
                shownWhenSent << shownWaitWindows();
            return inner(request);
        };
    }
    void TearDown() override { UnloadLanguage(); }

    TAddinPipeChannel::PipeFactory pipes()
    {
        return [this] { return std::make_unique<FakePipe>(clock, sent, answerer, true); };
    }

    qvtest::Sandbox m_sandbox;
    QTemporaryDir m_languages;
    VirtualClock clock;
    QList<SentDocument> sent;
    FakePipe::Answerer answerer;
    QList<QStringList> shownWhenSent;
};

} // namespace

TEST_F(WaitWindowTest, ExtensionCommandShowsTheProgramsWaitWindow)
{
    const TExtensionServices saved = Extension();
    SetAccountType(0);
    TExtensionServices &services = Extension();
    services.processes = std::make_shared<FakeProcesses>();
    // The aliasing constructor with an empty owner gives a pointer to the fixture's clock that
    // owns nothing, so replacing the services never deletes the clock.
    services.clock = std::shared_ptr<IWaitClock>(std::shared_ptr<void>(), &clock);
    services.pipeFactory = pipes();
    // The current UI is dropped before Install, and the assertion checks its type, so the wait
    // window can only come from TExtensionWaitUi.
    services.ui.reset();
    TExtensionWaitUi::Install();
    ASSERT_NE(std::dynamic_pointer_cast<TExtensionWaitUi>(Extension().ui), nullptr);

    Command::CreateWithID(GWCOMMAND_NEW_FAX)->Execute();
    // The global services are restored right after the command, before the checks, so later tests
    // get the services they had.
    Extension() = saved;
    EXPECT_EQ(shownWhenSent, QList<QStringList>({{GetGWLanguageString(307)}}));
    EXPECT_TRUE(shownWaitWindows().isEmpty());
}

TEST_F(WaitWindowTest, OutlookCommandShowsTheProgramsWaitWindow)
{
    SetAccountType(2);
    FakeProcesses processes;
    TOutlookAddinWindows windows;
    outlooktest::FakeOutlookHost host;
    TQuorvane_OutlookAddin_Class addin(processes, clock, pipes(), windows);
    ASSERT_TRUE(addin.OnConnection(&host));
    // Two clicks must give two entries, so the wait window shows for the second command as well as
    // the first.
    addin.NewFaxRibbonClick();
    addin.NewFaxRibbonClick();
    EXPECT_EQ(shownWhenSent, QList<QStringList>({{"Please wait"}, {"Please wait"}}));
    EXPECT_TRUE(shownWaitWindows().isEmpty());
}
