// Renders every page of the settings window, the tray menu and the file dialog of the program to PNG
// files so a person can look at them without a mail system: settings-snapshot <output folder>
// [language]. Settings go to a temporary folder.

#include "client/compose/AttachmentList.h"
#include "client/core/FaxClientController.h"
#include "client/gui/settings/ConfigForm.h"
#include "client/gui/tray/FaxClientForm.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include "commons_clients/forms/DialogPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Boxes a page would show (no mail system here) are printed instead of waiting for a click.
class PrintingPresenter : public IDialogPresenter
{
public:
    int ShowMessageBoxForm(QWidget *, const QString &caption, const QString &text, const QStringList &, bool) override
    {
        qInfo("box: %s %s", qPrintable(caption), qPrintable(text));
        return 1;
    }
    int ShowSystemMessageBox(QWidget *, const QString &caption, const QString &text, TMessageIcon,
                             TMessageButtons) override
    {
        qInfo("box: %s %s", qPrintable(caption), qPrintable(text));
        return 1;
    }
    int ExecModal(QDialog *) override { return QDialog::Rejected; }
};

} // namespace

int main(int argc, char *argv[])
{
    // keep the user's own settings out of reach before anything reads them
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    if (!SnapshotArgs::IsolateUserSettings(sandbox.path()))
        return 1;

    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed =
            SnapshotArgs::Parse(app.arguments(), 0, "settings-snapshot <output folder> [language]", args))
        return failed;

    // a few values so that the pages show what a set-up client holds
    SetLanguage(args.language.isEmpty() ? QStringLiteral("English") : args.language);
    SetFaxserver("<TO>@fax.example.com");
    SetAccountType(3);
    SetSMTPHost("smtp.example.com");
    SetSMTPPort("587");
    SetSMTPSenderEmail("Fax Sender <fax@example.com>");
    SetSMTPSSLEnabled(true);
    SetIsIP(true);
    SetServerIP("fax.example.com");
    SetScanDir(sandbox.path() + "/scan/");
    SetProfileSenderProfil(1, "Sales");
    SetProfileSenderName(1, "Anna Berg");
    SetProfileSenderCompany(1, "Example Trading Ltd");
    SetProfileSenderTelephone(1, "+44 20 7946 0000");
    SetProfileSenderFax(1, "+44 20 7946 0001");

    PrintingPresenter presenter;
    TScopedDialogPresenter scope(&presenter);
    TClientControllerServices services = CoreClientControllerServices();
    services.TransportFactory = nullptr;
    services.GetIsIP = [] { return false; };
    TFaxClientController controller(services);
    TConfigForm form(&controller);
    form.show();

    bool ok = true;
    const std::pair<TConfigPage, const char *> pages[] = {
        {TConfigPage::System, "system"},      {TConfigPage::Account, "account-smtp"},
        {TConfigPage::Printer, "printer"},    {TConfigPage::Server, "server"},
        {TConfigPage::Profiles, "profiles"},  {TConfigPage::ScanEngine, "scan-engine"},
        {TConfigPage::NewFax, "main-window"}, {TConfigPage::AddressBook, "address-book"},
    };
    for (const auto &[page, name] : pages) {
        form.OpenPage(page);
        ok &= SnapshotArgs::Save(form, args.outFolder + "/settings-" + name + ".png");
    }
    auto *provider = form.findChild<QComboBox *>("cmbChooseProvider");
    const std::pair<int, const char *> accounts[] = {{0, "groupwise"}, {1, "gmail"}, {2, "exchange"}};
    for (const auto &[type, name] : accounts) {
        form.OpenPage(TConfigPage::Account);
        provider->setCurrentIndex(type);
        ok &= SnapshotArgs::Save(form, args.outFolder + "/settings-account-" + name + ".png");
    }
    form.findChild<QComboBox *>("UcmbExchangeIsOffice365")->setCurrentIndex(1);
    ok &= SnapshotArgs::Save(form, args.outFolder + "/settings-account-exchange-online.png");
    // Save with authentication on and no login: the note beside the fields
    provider->setCurrentIndex(3);
    form.btnSaveClick();
    ok &= SnapshotArgs::Save(form, args.outFolder + "/settings-account-smtp-no-login.png");
    form.hide();

    // the tray menu with every item shown (no controller: nothing connects or listens)
    {
        TFaxClientController *noController = nullptr;
        TFaxClientFormOptions options;
        options.useTrayIcon = false;
        options.quitApplication = [] {};
        TFaxClientForm tray(noController, options);
        tray.FormCreate();
        for (QAction *item : tray.TrayMenu()->actions())
            item->setVisible(true);
        ok &= SnapshotArgs::Save(*tray.TrayMenu(), args.outFolder + "/tray-menu.png");
        if (QMenu *scanEngine = tray.TrayMenu()->findChild<QMenu *>())
            ok &= SnapshotArgs::Save(*scanEngine, args.outFolder + "/tray-menu-scan-engine.png");
    }
    // the compose form's dialog for adding a document, with Qt's own texts in the language
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(TAttachmentList::DialogNameFilters(
            TAttachmentList::OpenDialogFilter({}, GetLanguageText(80210), GetLanguageText(80220))));
        dialog.setDirectory(sandbox.path());
        dialog.resize(640, 420);
        ok &= SnapshotArgs::Save(dialog, args.outFolder + "/file-dialog.png");
    }
    return ok ? 0 : 1;
}
