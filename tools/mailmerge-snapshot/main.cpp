// Renders the mail-merge window over a data source with the usual field names to PNG files, both
// pages: mailmerge-snapshot <output folder> [language]

#include "addins/word/gui/MailMergeForm.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QApplication>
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
    return ok ? 0 : 1;
}
