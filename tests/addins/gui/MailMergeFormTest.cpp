#include "addins/word/gui/MailMergeForm.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/office/ConnectionPoint.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/fakes/FakeWordHost.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMutex>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace addintest;

namespace {

// The client's message window as the send thread meets it: every message answered, jobs with 1.
// The first job is held until the test lets it go, so the window can be looked at while sending.
class HoldingMessenger : public IClientMessenger
{
public:
    bool ClientWindowExists() override { return true; }
    std::optional<qint64> Send(const QString &message, qint64 wParam, qint64 lParam, int, const QString &) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_messages << QStringLiteral("%1 %2/%3").arg(message).arg(wParam).arg(lParam);
        }
        if (message != kWmQuorvaneSendFaxEx)
            return 0;
        if (wParam == 1) {
            firstJobArrived.release();
            firstJobMayEnd.acquire();
        }
        return 1;
    }
    QStringList messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    QSemaphore firstJobArrived;
    QSemaphore firstJobMayEnd;

private:
    QMutex m_mutex;
    QStringList m_messages;
};

class MailMergeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvtest::writeFile(m_languages.filePath("Probe.lgx"),
                          "20005=None\n00244=No cover sheet, no text\n00001=File\n00004=Close\n00023=Info\n"
                          "00037=Status\n00070=faxes handed over\n00072=Preparing\n00080=Guide\n00081=Help\n"
                          "90650=Hold the fax\n");
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
        SetFaxserver("fax.example");
        links.processes = processes;
        links.messenger = messenger;
        links.clock = std::make_shared<VirtualClock>();
    }
    void TearDown() override
    {
        messenger->firstJobMayEnd.release(10);
        UnloadLanguage();
    }

    // Three recipients whose field names the window maps by itself.
    void threeRecipients()
    {
        host.source.fields = {"ReceiverFax", "Subject"};
        host.source.records = {{"+49 1", "One"}, {"+49 2", "Two"}, {"+49 3", "Three"}};
    }
    std::unique_ptr<TMailMergeForm> showForm()
    {
        auto form = std::make_unique<TMailMergeForm>(host, nullptr, links);
        form->SetFieldNames(host.source.fields);
        form->FormShow();
        form->show();
        return form;
    }
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    qvtest::Sandbox m_sandbox;
    QTemporaryDir m_languages;
    FakeWordHost host;
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<HoldingMessenger> messenger = std::make_shared<HoldingMessenger>();
    TMailMergeLinks links;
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

TEST_F(MailMergeFormTest, MenusStatusAndHeldBoxCarryTheirTexts)
{
    auto form = showForm();
    const TMailMergeFormUi &ui = form->Ui();
    EXPECT_EQ(ui.mnuFile->title(), "File");
    EXPECT_EQ(ui.mnuFile->actions(), QList<QAction *>({ui.SendAction, ui.CancelAction}));
    EXPECT_EQ(ui.mnuHelp->title(), "Help");
    EXPECT_EQ(ui.mnuHelp->actions(), QList<QAction *>({ui.GuideAction, ui.InfoAction}));
    EXPECT_EQ(ui.InfoAction->text(), "Info");
    EXPECT_EQ(ui.GuideAction->text(), "Guide");
    EXPECT_FALSE(ui.GuideAction->isVisible());
    EXPECT_FALSE(ui.GuideAction->isEnabled());
    EXPECT_EQ(ui.LblStatus->text(), "Status");
    EXPECT_EQ(ui.chkWartend->text(), "Hold the fax");
}

// A data source without records: sending does nothing, and the window stays usable.
TEST_F(MailMergeFormTest, SendWithoutRecordsLeavesTheWindowUsable)
{
    host.source.fields = {"ReceiverFax", "Subject"};
    auto form = showForm();
    const TMailMergeFormUi &ui = form->Ui();
    ui.SendAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return !form->IsSending(); }));
    EXPECT_TRUE(ui.SendAction->isEnabled());
    EXPECT_TRUE(ui.pages->isEnabled());
    EXPECT_EQ(ui.LblStatus->text(), "Status");
    EXPECT_FALSE(form->IsSending());
    EXPECT_FALSE(messenger->messages().join(',').contains(kWmQuorvaneSendFaxEx));
}

// The send action merges every record off the window's thread with the form's cursor busy, hands
// the three jobs over with the cursor busy while a job is with the client, and ends with the count.
TEST_F(MailMergeFormTest, SendActionHandsEveryRecordOver)
{
    threeRecipients();
    QList<bool> offTheWindowsThread;
    host.source.onMerge = [&offTheWindowsThread](int) {
        offTheWindowsThread << (QThread::currentThread() != qApp->thread());
    };
    auto form = showForm();
    const TMailMergeFormUi &ui = form->Ui();
    ui.SendAction->trigger();
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(ui.SendAction->isEnabled());

    // The merge ends on the window's thread, which goes on handling events meanwhile.
    ASSERT_TRUE(waitUntil([&] { return messenger->firstJobArrived.tryAcquire(1, 0); }));
    EXPECT_EQ(offTheWindowsThread, QList<bool>({true, true, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return form->cursor().shape() == Qt::WaitCursor; }));
    messenger->firstJobMayEnd.release();
    ASSERT_TRUE(waitUntil([&] { return !form->IsSending() && ui.CancelAction->text() == "Close"; }));

    EXPECT_EQ(ui.LblStatus->text(), "3 faxes handed over");
    EXPECT_NE(form->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(ui.SendAction->isEnabled());
    const QString send = kWmQuorvaneSendFaxEx;
    const QString load = kWmQuorvaneLoadTemplatesAndExtensions;
    EXPECT_EQ(messenger->messages(),
              QStringList({load + " 0/0", load + " 0/0", send + " 1/3", send + " 2/3", send + " 3/3"}));
    // The merged documents hold recipient data: none is left.
    EXPECT_EQ(host.source.merged.size(), 3);
    for (const QString &file : std::as_const(host.source.merged))
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

// In a German client the window's date is German, and when Writer ends or stops answering under a
// run the window says so in German, tells the user to close it and start again from Writer, and
// offers no Send that could only fail. The long message wraps: the window keeps its width.
TEST_F(MailMergeFormTest, GermanWindowShowsGermanDateAndWriterReasons)
{
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::sourcePath("data/Languages")));
    threeRecipients();
    qvtest::FakeDialogPresenter dialogs;
    const TScopedDialogPresenter presenter(&dialogs);
    const QDate today = QDate::currentDate();
    const struct
    {
        THostError::TReason reason;
        const char *said;
    } rows[] = {
        {THostError::Ended, "Writer wurde beendet: die Verbindung zu Writer wurde geschlossen."},
        {THostError::NoAnswer, "Writer hat nicht rechtzeitig geantwortet (Zeitüberschreitung)."},
    };
    for (const auto &row : rows) {
        host.source.onMerge = [&row](int record) {
            if (record == 2)
                throw THostError("the connection was closed", row.reason);
        };
        auto form = showForm();
        const TMailMergeFormUi &ui = form->Ui();
        EXPECT_EQ(ui.DateTimePicker->text(), QLocale(QLocale::German).dayName(today.dayOfWeek(), QLocale::ShortFormat) +
                                                 today.toString(", dd.MM yyyy"));
        QCoreApplication::processEvents();
        const int width = form->width();
        ui.SendAction->trigger();
        ASSERT_TRUE(waitUntil([&] { return !form->IsSending(); }));
        QCoreApplication::processEvents();
        EXPECT_LE(form->width(), width);
        EXPECT_LE(form->minimumSizeHint().width(), width);
        const QString expected = QString::fromUtf8(row.said) +
                                 " 0 Faxe wurden an den Client übergeben. Schließen Sie dieses Fenster und starten "
                                 "Sie den Befehl in Writer erneut.";
        EXPECT_EQ(ui.LblStatus->text(), expected);
        EXPECT_EQ(ui.LblHeader->text(), expected);
        EXPECT_FALSE(ui.SendAction->isEnabled());
        EXPECT_EQ(ui.CancelAction->text(), GetLanguageText(4));
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, expected);
    }
    EXPECT_FALSE(messenger->messages().join(',').contains(kWmQuorvaneSendFaxEx));
}
