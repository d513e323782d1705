// Renders the mail-merge window over a data source with the usual field names to PNG files, both
// pages: mailmerge-snapshot <output folder> [language]

#include "addins/word/gui/MailMergeForm.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

class SnapshotHost : public IWordHost
{
public:
    QString Version() const override { return QStringLiteral("16.0.0.0"); }
    QString ActivePrinter() const override { return QString(); }
    void SetActivePrinter(const QString &) override {}
    void PrintActiveDocument() override {}
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override { return nullptr; }
    std::shared_ptr<ICommandBar> CommandBar(const QString &) override { return nullptr; }
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir isolated;
    SnapshotArgs::IsolateUserSettings(isolated.path());
    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed =
            SnapshotArgs::Parse(app.arguments(), 0, "mailmerge-snapshot <output folder> [language]", args))
        return failed;
    SnapshotHost host;
    TMailMergeForm form(host);
    form.SetFieldNames({"ReceiverFax", "ReceiverName", "Company", "Subject", "Quality"});
    form.FormShow();
    form.resize(640, 560);
    bool ok = SnapshotArgs::Save(form, args.outFolder + "/mailmerge-fields.png");
    form.Ui().pages->setCurrentIndex(1);
    ok = SnapshotArgs::Save(form, args.outFolder + "/mailmerge-options.png") && ok;
    // Writer ended under a run: the longest message the window shows, in its header and status line.
    const QString ended = GetLanguageText(90705) + QLatin1Char(' ') + FormatText(GetLanguageText(90707), {0});
    form.Ui().LblHeader->setText(ended);
    form.Ui().LblHeader->setStyleSheet(QStringLiteral("color: red;"));
    form.Ui().LblStatus->setText(ended);
    form.Ui().pages->setCurrentIndex(0);
    ok = SnapshotArgs::Save(form, args.outFolder + "/mailmerge-writer-ended.png") && ok;
    return ok ? 0 : 1;
}
