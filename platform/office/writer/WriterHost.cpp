/*
 * Forwards each host request to the Writer bridge as a named call. Printing uses the long timeout.
 */
#include "platform/office/writer/WriterHost.h"

#include "platform/office/writer/WriterDataSource.h"

#include <QJsonObject>

TWriterHost::TWriterHost(std::shared_ptr<TWriterBridge> bridge) : m_bridge(std::move(bridge)) {}

QString TWriterHost::ActivePrinter() const { return m_bridge->Call(QStringLiteral("activePrinter")).toString(); }

void TWriterHost::SetActivePrinter(const QString &printerName)
{
    m_bridge->Call(QStringLiteral("setActivePrinter"), {printerName});
}

void TWriterHost::PrintActiveDocument()
{
    m_bridge->Call(QStringLiteral("print"), {}, TWriterBridge::kLongCallTimeoutMs);
}

std::shared_ptr<IMailMergeDataSource> TWriterHost::MailMergeDataSource()
{
    const QJsonObject source = m_bridge->Call(QStringLiteral("dataSource")).toObject();
    // An empty name means the document has no mail-merge data source, so null is returned.
    if (source.value(QStringLiteral("name")).toString().isEmpty())
        return nullptr;
    return std::make_shared<TWriterDataSource>(m_bridge, source);
}
