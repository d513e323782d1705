#pragma once

#include "platform/office/WordHost.h"
#include "platform/office/writer/WriterBridge.h"

#include <memory>

// The word processor of this platform, LibreOffice Writer, as the Word add-in's host: one
// document, reached through the bridge module in Writer. The add-in's commands come from the
// extension's menu and tool bar, Writer's counterpart of the ribbon, so the host reports the
// first version with the ribbon and has no command bars.
class TWriterHost : public IWordHost
{
public:
    static constexpr const char *kRibbonVersion = "12.0.0.0";

    explicit TWriterHost(std::shared_ptr<TWriterBridge> bridge);

    QString Version() const override { return QString::fromLatin1(kRibbonVersion); }
    // The document's printer.
    QString ActivePrinter() const override;
    void SetActivePrinter(const QString &printerName) override;
    // Writer prints the document and returns when the job is spooled.
    void PrintActiveDocument() override;
    // The data source the document's mail merge uses, read afresh.
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override;
    std::shared_ptr<ICommandBar> CommandBar(const QString &) override { return nullptr; }
    void AbortCalls() override { m_bridge->AbortCall(); }

private:
    std::shared_ptr<TWriterBridge> m_bridge;
};
