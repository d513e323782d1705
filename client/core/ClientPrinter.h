#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/system/JobTask.h"

#include <QObject>
#include <QString>

// The client side of the virtual fax printer, as the controller drives it.
class IClientPrinter : public QObject
{
    Q_OBJECT
public:
    virtual ~IClientPrinter() = default;

    virtual void SetTempFolder(const QString &folder) = 0;
    virtual bool PrinterInit(TErrorObject &error) = 0;
    // Starts PrinterInit without blocking this thread and raises PrinterInitDone with its outcome
    // once it is complete; false when this printer cannot, and PrinterInit is to be called instead.
    virtual bool PrinterInitInBackground() { return false; }
    // Completes a PrinterInit started in the background now (waiting for it).
    virtual void FinishPrinterInit() {}
    virtual bool PrinterDeInit(TErrorObject &error) = 0;
    virtual bool SetResolution(int value) = 0;
    // The pair as a job printed elsewhere, handled to its end (as a step of the caller's job);
    // false when it was not taken.
    virtual TJobTask<bool> SendTiffAndTags(QString tiffName, QString tagsName) = 0;

signals:
    // A PrinterInit started in the background has completed, on this object's thread.
    void PrinterInitDone(bool ok, const TErrorObject &error);
};

// The scan-folder engine, as the controller drives it.
class IClientScanEngine
{
public:
    virtual ~IClientScanEngine() = default;

    virtual void SetFolders(const QString &scanFolder, const QString &errorFolder) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;
    virtual bool IsStopped() const = 0;
    // Why the last Start left it stopped, for the user; empty when there is nothing to tell.
    virtual QString LastError() const { return QString(); }
};
