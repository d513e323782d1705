#pragma once

#include "client/core/TemplateList.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

// What a compose window needs of the program around it: the controller's template lists and
// defaults, the hidden main window's new-action lock and balloons, the form collection and the
// settings window. The controller implements it; tests put a fake in place.
class IComposeHost
{
public:
    virtual ~IComposeHost() = default;

    // Refreshes the cover-sheet and enclosure lists; false when they could not be read through
    // (the lists then hold what was there before).
    virtual bool LoadTemplates(bool showMessages) = 0;
    virtual const TTemplateList &TemplatesList() const = 0;
    virtual const TTemplateList &EnclosuresList() const = 0;
    virtual int DefaultTemplatesID() const = 0;
    virtual int DefaultEnclosuresID() const = 0;

    // New actions from the tray and the pipe wait while at least one holder has the lock; every
    // acquire is matched by one release (see TNewActionLock).
    virtual void AcquireNewActionLock() = 0;
    virtual void ReleaseNewActionLock() = 0;
    // A send of the form uses the transport layer (on a thread of its own) until the matching
    // release: the layer is not replaced or freed meanwhile (see TTransportUseOfForm).
    virtual void AcquireTransportUse() {}
    virtual void ReleaseTransportUse() {}

    // Tray balloon; error selects the error icon, else the information icon.
    virtual void ShowBalloon(const QString &title, const QString &text, bool error) = 0;

    // Compose forms in the form collection other than this one (each moves the window further).
    virtual int OtherFaxFormCount(const QWidget *form) const = 0;
    // A form that closes takes itself out of the form collection.
    virtual void FaxFormClosed(QWidget *form) = 0;

    virtual void ShowConfigForm() = 0;
    // The client is being shut down (the close question then offers no Cancel).
    virtual bool ClientShuttingDown() const = 0;
    // The per-user work folder, with a trailing separator.
    virtual QString WorkFolder() const = 0;

    // Documents. The client converts them itself (printing to the fax printer) when TiffSupport is
    // set; otherwise the fax server converts the extensions it announced.
    virtual bool TiffSupport() const { return false; }
    // Reloads the server's extensions (asking the fax server) and returns them.
    virtual QStringList LoadExtensions() { return {}; }
    // The extensions as last loaded.
    virtual QStringList ExtensionsList() const { return {}; }
    // Prints a document to the fax printer and waits for its pages, which come back to the form
    // that asked through its AddAttachment; false when no pages came back.
    virtual bool PrintDocument(const QString &file, bool showMessages)
    {
        Q_UNUSED(file)
        Q_UNUSED(showMessages)
        return false;
    }
    // Prints a filled template and waits for its pages; the fax TIFF made of them, or empty.
    virtual QString RenderDocument(const QString &file)
    {
        Q_UNUSED(file)
        return QString();
    }
    // A scan-folder job is being sent: messages go to the scan log instead of boxes.
    virtual bool ScanEngineJob() const { return false; }
    // The templates folder, with a trailing separator.
    virtual QString TemplatesFolder() const { return QString(); }
    // The folder the transport saves a stored message's attachments to, with a trailing separator.
    virtual QString OutgoingFaxFolder() const { return QString(); }
    // Shows a stored GroupWise message (the transport's mail value) in the fax viewer as a sent fax.
    virtual void ShowSentFaxInViewer(const QVariant &mail, const QString &accountId)
    {
        Q_UNUSED(mail)
        Q_UNUSED(accountId)
    }
};

// Holds the host's new-action lock for its lifetime, so that one send releases only its own hold.
class TNewActionLock
{
public:
    explicit TNewActionLock(IComposeHost &host) : m_host(host) { m_host.AcquireNewActionLock(); }
    ~TNewActionLock() { m_host.ReleaseNewActionLock(); }
    TNewActionLock(const TNewActionLock &) = delete;
    TNewActionLock &operator=(const TNewActionLock &) = delete;

private:
    IComposeHost &m_host;
};

// Holds the host's transport layer for as long as it lives.
class TTransportUseOfForm
{
public:
    explicit TTransportUseOfForm(IComposeHost &host) : m_host(host) { m_host.AcquireTransportUse(); }
    ~TTransportUseOfForm() { m_host.ReleaseTransportUse(); }
    TTransportUseOfForm(const TTransportUseOfForm &) = delete;
    TTransportUseOfForm &operator=(const TTransportUseOfForm &) = delete;

private:
    IComposeHost &m_host;
};
