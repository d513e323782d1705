#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <QString>

// The client side of the virtual fax printer, as the controller drives it.
class IClientPrinter
{
public:
    virtual ~IClientPrinter() = default;

    virtual void SetTempFolder(const QString &folder) = 0;
    virtual bool PrinterInit(TErrorObject &error) = 0;
    virtual bool PrinterDeInit(TErrorObject &error) = 0;
    virtual bool SetResolution(int value) = 0;
    virtual bool SendTiffAndTags(const QString &tiffName, const QString &tagsName) = 0;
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
};
