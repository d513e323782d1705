#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ICommandBar;
class IMailMergeDataSource;

// The members of the word processor's object model that the Word add-in uses, as a seam: the
// host itself does not exist on Linux, so tests and the host simulator play it. Calls that the
// host could fail throw THostError. Objects are handed out as owning handles (see
// platform/office/ConnectionPoint.h): the add-in may keep the data source and the command bar's
// buttons while the host goes on.
class IWordHost
{
public:
    virtual ~IWordHost() = default;

    // The host's version text, such as "16.0.0.0".
    virtual QString Version() const = 0;

    virtual QString ActivePrinter() const = 0;
    virtual void SetActivePrinter(const QString &printerName) = 0;
    // Prints the whole active document in the foreground on the active printer.
    virtual void PrintActiveDocument() = 0;

    // The mail-merge data source of the active document; null when the document has none.
    virtual std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() = 0;

    // The command bar of that name (old hosts); null when the host has none of that name.
    virtual std::shared_ptr<ICommandBar> CommandBar(const QString &name) = 0;

    // Breaks off a call the host is busy with on another thread (the user cancelled); hosts whose
    // calls always return at once do nothing.
    virtual void AbortCalls() {}
};
