#pragma once

#include "commons_clients/system/JobTask.h"

#include <QString>

// What the pipe and the window messages can ask of the running client. The hidden main window
// carries these out through the controller; tests put a recording fake in its place.
class IClientCommandTarget
{
public:
    virtual ~IClientCommandTarget() = default;

    // A transport layer exists and its connection is open.
    virtual bool IsTransportReady() = 0;
    virtual void NewFax() = 0;
    virtual void NewFaxToSender(const QString &senderEmail, const QString &senderName) = 0;
    virtual void SendMessageAsFax(const QString &messageId, const QString &messageParent) = 0;
    virtual void ShowConfigForm() = 0;
    virtual void ShowJournalForm() = 0;
    virtual void ShowPendingFaxes() = 0;
    virtual void ViewFax(const QString &messageId, const QString &messageParent, bool isIncomingFax, bool forceSave,
                         bool showFaxStatus) = 0;
    // The exit command; ignored while a new action is locked.
    virtual void ExitCommand() = 0;
    // The commands that convert or send are jobs: the dispatcher queues them and answers their
    // caller when they have ended. PrintFile: false when the print did not become a fax (it failed,
    // or the end of the program cut it off).
    virtual TJobTask<bool> PrintFile(QString fileName) = 0;
    virtual TJobTask<void> SendTiffAndTagsFromPrinter(QString tiffName, QString tagsName) = 0;
    // A file chosen in the file manager's context menu, to be converted and attached.
    virtual TJobTask<void> AddAttachmentFromContextMenu(QString fileName) = 0;
    virtual void LoadTemplatesAndExtensions() = 0;
    // `jobFileName`: the job file in the work folder the sender named; empty for "FaxEx.xml".
    virtual TJobTask<int> SendFaxEx(QString jobFileName) = 0;
    virtual void PlaceTrayIcon() = 0;
};
