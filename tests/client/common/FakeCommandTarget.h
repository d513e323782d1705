/*
 * Stands in for the client's command target. Each method appends one line to calls that names the
 * call and its arguments, then answers from a public field. SendFaxEx can be held on a TJobEvent
 * until the test hands it a result. throwOnAction and during let a test make actions fail or run
 * code, such as a nested event loop, inside them.
 */
#pragma once

#include "client/core/ClientCommandTarget.h"

#include "commons_clients/system/JobEvent.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// Records every call as one line ("ViewFax id|parent|1|0|0") and answers with set values.
class TFakeCommandTarget : public IClientCommandTarget
{
public:
    QStringList calls;
    bool ready = false;
    int sendFaxExResult = 1;
    bool throwOnAction = false;
    bool printed = true; // what PrintFile gives
    // When set, a mass-fax job ends only when the event is given its result.
    std::optional<TJobEvent<int>> sendFaxExWaits;
    // Runs inside an action, e.g. a nested event loop like a modal box would.
    std::function<void(const QString &action)> during;

    // Records first and then returns ready through the comma operator.
    bool IsTransportReady() override { return record("IsTransportReady"), ready; }
    void NewFax() override { record("NewFax"); }
    void NewFaxToSender(const QString &email, const QString &name) override { record("NewFaxToSender", {email, name}); }
    void SendMessageAsFax(const QString &id, const QString &parent) override
    {
        record("SendMessageAsFax", {id, parent});
    }
    void ShowConfigForm() override { record("ShowConfigForm"); }
    void ShowJournalForm() override { record("ShowJournalForm"); }
    void ShowPendingFaxes() override { record("ShowPendingFaxes"); }
    void ViewFax(const QString &id, const QString &parent, bool incoming, bool forceSave, bool status) override
    {
        record("ViewFax", {id, parent, flag(incoming), flag(forceSave), flag(status)});
    }
    void ExitCommand() override { record("ExitCommand"); }
    // The jobs record their call when they run.
    TJobTask<bool> PrintFile(QString file) override
    {
        record("PrintFile", {file});
        co_return printed;
    }
    TJobTask<void> SendTiffAndTagsFromPrinter(QString tiff, QString tags) override
    {
        record("SendTiffAndTagsFromPrinter", {tiff, tags});
        co_return;
    }
    TJobTask<void> AddAttachmentFromContextMenu(QString file) override
    {
        record("AddAttachmentFromContextMenu", {file});
        co_return;
    }
    void LoadTemplatesAndExtensions() override { record("LoadTemplatesAndExtensions"); }
    TJobTask<int> SendFaxEx(QString jobFileName) override
    {
        // An empty job file name is recorded as a bare "SendFaxEx" with no trailing space.
        record("SendFaxEx", jobFileName.isEmpty() ? QStringList() : QStringList{jobFileName});
        if (sendFaxExWaits)
            co_return co_await *sendFaxExWaits;
        co_return sendFaxExResult;
    }
    void PlaceTrayIcon() override { record("PlaceTrayIcon"); }

private:
    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    void record(const char *name, const QStringList &arguments = {})
    {
        const QString action = QString::fromLatin1(name);
        // Arguments are joined with '|', so an argument that itself contains '|' cannot be told
        // apart in the line.
        calls.append(arguments.isEmpty() ? action : action + QLatin1Char(' ') + arguments.join(QLatin1Char('|')));
        // The call is recorded before the throw, so a failing action still shows in calls;
        // IsTransportReady is exempt and never throws.
        if (throwOnAction && action != QLatin1String("IsTransportReady"))
            throw std::runtime_error("action failed");
        // Runs after the call is recorded, and only when nothing was thrown.
        if (during)
            during(action);
    }
};
