/*
 * End-to-end tests of the settings window that drive the real controller and tray form against the
 * SMTP peer of the fixture. Each test starts the client through startClient, which turns printing,
 * scanning and file conversion off and records every dialog, then works the configuration form
 * through its widgets' object names, saves, and checks what is stored, what the desktop holds or
 * what the peer received. TearDown frees the form before the controller. Tests that start the
 * client twice free both themselves and set the controller to null, so TearDown's delete does
 * nothing.
 */
#include "client/core/FaxClientController.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/settings/ConfigForm.h"
#include "client/gui/tray/DefaultClientControllerServices.h"
#include "client/gui/tray/FaxClientForm.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/Autostart.h"
#include "commons_clients/system/ShellExtensions.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateDesktop.h"
#include "tests/common/SmtpPeerFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// A new user sets up the client in the settings window only, and the first fax reaches the
// SMTP server.
class SettingsEndToEndTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        // The language texts must be loaded before anything compares widget or action text with
        // GetLanguageText.
        ASSERT_TRUE(LoadEnglishTexts());
        // The tests rely on a start without a fax-server address, which opens the settings window
        // by itself.
        ASSERT_TRUE(GetFaxserver().isEmpty()) << "the settings are fresh";
    }
    void TearDown() override
    {
        // The form was built on the controller's pointer, so it goes first while the controller
        // still exists.
        form.reset();
        delete controller;
        SmtpPeerFixture::TearDown();
    }

    void startClient()
    {
        // The default services, with the parts that would reach real printers, scanners,
        // converters or dialogs replaced, so only the settings and mail path stay real.
        TClientControllerServices services = DefaultClientControllerServices();
        const QString work = m_sandbox->path("work/");
        services.GetWorkTempFolder = [work] { return work; };
        services.Dialogs = dialogs;
        services.GetSplash = [] { return false; };
        services.CreatePrinter = nullptr;
        services.CreateScanEngine = nullptr;
        services.ConvertFile = nullptr;
        services.FaxServerUi = std::make_shared<RecordingFaxServerUi>();
        controller = new TFaxClientController(services);
        TFaxClientFormOptions options;
        // Both sockets go under the sandbox, so the form does not listen on the client's usual
        // paths.
        options.pipeSocketPath = m_sandbox->path("runtime/pipe");
        options.messageSocketPath = m_sandbox->path("runtime/messages");
        options.useTrayIcon = false;
        options.isGroupWisePresent = [] { return false; };
        options.quitApplication = [] {};
        form = std::make_unique<TFaxClientForm>(controller, options);
        form->FormCreate();
    }

    static QAction *trayAction(int textNumber)
    {
        // The tray menu is found among the top-level widgets by its object name, and its action by
        // the language text, so the lookup needs the texts loaded in SetUp; it gives null when no
        // action matches.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(window); menu && menu->objectName() == "mnuTNA")
                for (QAction *action : menu->actions())
                    if (action->text() == GetLanguageText(textNumber))
                        return action;
        return nullptr;
    }

    template <typename T> static T *field(QWidget *form, const char *name)
    {
        // A missing widget is a non-fatal failure that names the widget, and null is returned to
        // the caller.
        T *widget = form->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    qvtest::FakeDialogPresenter presenter;
    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    // Owned by the fixture and deleted in TearDown or by the test itself.
    TFaxClientController *controller = nullptr; // the main window's slot
    std::unique_ptr<TFaxClientForm> form;
};

TEST_F(SettingsEndToEndTest, NewUserSetsUpSmtpAndSendsTheFirstFax)
{
    startPeer({});
    TScopedDialogPresenter scope(&presenter);
    startClient();

    // without a fax-server address the start opened the window; the tray action brings it back
    TConfigForm *config = TConfigForm::Instance();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isVisible());
    config->hide();
    QAction *settings = trayAction(13);
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ASSERT_TRUE(config->isVisible());

    // The Account page is opened first, so its fields are the ones that get filled.
    QTest::mouseClick(field<QWidget>(config, "btnAccount"), Qt::LeftButton);
    field<QComboBox>(config, "cmbChooseProvider")->setCurrentIndex(SMTPConnection);
    field<QLineEdit>(config, "edSMTPHost")->setText("127.0.0.1");
    field<QLineEdit>(config, "edSMTPPort")->setText(QString::number(port()));
    field<QLineEdit>(config, "edSMTPSenderEmail")->setText("Fax Sender <sender@example.test>");
    field<QCheckBox>(config, "chbSMTPAuthenticationEnabled")->setChecked(false);
    QTest::mouseClick(field<QWidget>(config, "btnServer"), Qt::LeftButton);
    field<QLineEdit>(config, "edFaxServerEmail")->setText("<TO>@fax.example.test");
    QTest::mouseClick(field<QPushButton>(config, "btnSave"), Qt::LeftButton);
    // On failure the recorded dialogs are printed, which usually say why the save was refused.
    ASSERT_FALSE(config->isVisible()) << dialogs->shown.join(" | ").toStdString();
    EXPECT_EQ(GetFaxserver(), "<TO>@fax.example.test");
    EXPECT_EQ(GetAccountType(), SMTPConnection);

    controller->NewFax();
    ASSERT_EQ(controller->FormCollection().FaxFormsCount(), 1) << dialogs->shown.join(" | ").toStdString();
    QPointer<TFaxForm> compose = qobject_cast<TFaxForm *>(controller->FormCollection().FaxFormItem(0));
    ASSERT_TRUE(compose);
    auto *recipients = field<QLineEdit>(compose, "txtFaxNr");
    recipients->setFocus();
    // The number is typed and confirmed with Return, as a user would, instead of being set
    // directly.
    QTest::keyClicks(recipients, "030123");
    QTest::keyClick(recipients, Qt::Key_Return);
    field<QLineEdit>(compose, "TxtSubject")->setText("First fax");
    field<QPlainTextEdit>(compose, "UmTxtFax")->setPlainText("Hello from the new client.");
    ASSERT_EQ(compose->SendFax(), TFaxSendOutcome::Sent);

    // Waits up to 10 s for the peer to hold exactly one delivered message, then checks its
    // envelope recipient and subject.
    ASSERT_TRUE(QTest::qWaitFor([this] { return deliveredMessages().size() == 1; }, 10000));
    QStringList rcpt = journal().filter("RCPT TO:");
    EXPECT_EQ(rcpt, QStringList{"RCPT TO:<030123@fax.example.test>"});
    EXPECT_EQ(inspect(deliveredMessages().first())["headers"].toObject()["Subject"].toString(), "First fax");
}

// A new user of a build tree saves the settings once with every box of the file manager on: what
// a double click opens stays as it was, with and without a PDF program, and no entry makes the
// build start at login.
TEST_F(SettingsEndToEndTest, TheFirstSaveLeavesTheDesktopAsItWas)
{
    const QStringList types{"application/pdf", "text/plain", "image/jpeg", "text/html"};
    // Runs twice: once with a program for PDF files installed and once without.
    for (const bool pdfProgram : {true, false}) {
        SCOPED_TRACE(pdfProgram ? "with a PDF program" : "without");
        qvtest::PrivateDesktop desktop(*m_sandbox);
        // The sandbox is shared by both passes, so the reader and associations of the first pass
        // are removed before the second.
        QFile::remove(desktop.applications() + "/reader.desktop");
        QFile::remove(ShellExtensions::MimeAppsFileName());
        if (pdfProgram) {
            ASSERT_TRUE(
                desktop.Install("reader.desktop", "/bin/true %f", {"application/pdf", "text/plain", "image/jpeg"}));
        } else {
            // Without the reader, the applications folder's desktop database is built again from
            // what is left.
            ASSERT_TRUE(TProcessRunner::Run("update-desktop-database", {desktop.applications()}, 30000).ok());
        }
        // The default program of every type before the first save, compared after it.
        const QStringList before = qvtest::PrivateDesktop::Defaults(types);
        TScopedDialogPresenter scope(&presenter);
        startClient();
        TConfigForm *config = TConfigForm::Instance();
        ASSERT_TRUE(config && config->isVisible());
        // the build was never asked to start at login, and what is stored says so as the box does;
        // the file manager's boxes are the user's
        EXPECT_FALSE(field<QCheckBox>(config, "chbAutoStart")->isChecked());
        EXPECT_FALSE(GetAutostart());
        // These boxes must be usable and are switched on, so the save writes the file manager's
        // entries.
        for (const char *box : {"chbShortcutContextMenu", "chbShortcutSendTo"}) {
            EXPECT_TRUE(field<QCheckBox>(config, box)->isEnabled()) << box;
            field<QCheckBox>(config, box)->setChecked(true);
        }
        QTest::mouseClick(field<QPushButton>(config, "btnSave"), Qt::LeftButton);
        ASSERT_FALSE(config->isVisible()) << dialogs->shown.join(" | ").toStdString();

        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(types), before);
        for (const QString &file : ShellExtensions::SendAsFaxActionFileNames())
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(AutostartFileName()));
        // Freed here so the next pass starts a new client, and set to null so TearDown does not
        // delete it again.
        form.reset();
        delete controller;
        controller = nullptr;
    }
}

// Authentication stays ticked, as it is preset, for a server that wants no login: the settings
// window says at Save, beside the empty fields, what is missing, and a start with such settings
// (written by hand) says the same in its box, and so does New fax.
TEST_F(SettingsEndToEndTest, SmtpAuthenticationWithoutLoginOrPasswordIsNamedAtSaveAndAtStart)
{
    startPeer({});
    TScopedDialogPresenter scope(&presenter);
    startClient();
    TConfigForm *config = TConfigForm::Instance();
    ASSERT_TRUE(config && config->isVisible());
    QTest::mouseClick(field<QWidget>(config, "btnAccount"), Qt::LeftButton);
    field<QComboBox>(config, "cmbChooseProvider")->setCurrentIndex(SMTPConnection);
    // Authentication is left on as preset, with no login or password given.
    ASSERT_TRUE(field<QCheckBox>(config, "chbSMTPAuthenticationEnabled")->isChecked()) << "the preset";
    field<QLineEdit>(config, "edSMTPHost")->setText("127.0.0.1");
    field<QLineEdit>(config, "edSMTPPort")->setText(QString::number(port()));
    field<QLineEdit>(config, "edSMTPSenderEmail")->setText("Fax Sender <sender@example.test>");
    QTest::mouseClick(field<QWidget>(config, "btnServer"), Qt::LeftButton);
    field<QLineEdit>(config, "edFaxServerEmail")->setText("<TO>@fax.example.test");
    QTest::mouseClick(field<QPushButton>(config, "btnSave"), Qt::LeftButton);

    // Save is refused and the window stays open, so nothing reaches the settings; the fax-server
    // address stays empty.
    ASSERT_TRUE(config->isVisible()) << "nothing is stored that could not connect";
    auto *missing = field<QLabel>(config, "lblSMTPCredentialsMissing");
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), GetLanguageText(90760));
    EXPECT_TRUE(field<QLineEdit>(config, "edSMTPLogin")->isVisible()) << "the Account page is shown again";
    // The missing login is named only by the label on the form, not by a dialog box.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(" | ").toStdString();
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_TRUE(GetFaxserver().isEmpty());
    // unticked, as the text says, the note goes and the save goes through
    field<QCheckBox>(config, "chbSMTPAuthenticationEnabled")->setChecked(false);
    EXPECT_FALSE(missing->isVisible());
    QTest::mouseClick(field<QPushButton>(config, "btnSave"), Qt::LeftButton);
    ASSERT_FALSE(config->isVisible()) << dialogs->shown.join(" | ").toStdString();
    // Freed so the client can be started once more from the stored settings.
    form.reset();
    delete controller;
    controller = nullptr;

    // the same settings written by hand, authentication on
    SetSMTPAuthenticationEnabled(true);
    SetSMTPLogin("");
    SetSMTPPassword("");
    dialogs->shown.clear();
    startClient();
    // A recorded dialog is its two texts joined by "|"; the start shows this one once.
    const QString said = GetLanguageText(218) + "|" + GetLanguageText(90761);
    EXPECT_EQ(dialogs->shown, QStringList{said});
    // New fax opens no compose form and shows the same dialog a second time.
    controller->NewFax();
    EXPECT_EQ(controller->FormCollection().FaxFormsCount(), 0);
    EXPECT_EQ(dialogs->shown, (QStringList{said, said}));
}
