#pragma once

#include "client/gui/viewer/Magnifier.h"
#include "client/gui/viewer/WViewerformUi.h"
#include "client/viewer/CachedMessage.h"
#include "commons_clients/forms/QuorvaneForm.h"

#include <QMutex>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QTreeWidgetItem;
class TCacheThread;

// The fax viewer: one GroupWise fax message with its header, attachment list and pages; reply,
// forward, delete, the previous and next fax of its folder (read ahead in the background), all
// faxes of its number, saving and opening attachments, and a magnifier.
class TWViewerform : public TQuorvaneForm
{
    Q_OBJECT
public:
    TWViewerform(QWidget *Owner, const QString &accountID, bool OutFax, bool BlockMode);
    ~TWViewerform() override;

    void Design();
    // Reads the message (or takes it from the cache), shows it and remembers its id. False with
    // the error box already shown when it cannot be read.
    bool LoadMessage(const IGWMessagePtr &message);
    // The folder's fax ids, in the order the search finds them.
    void CollectMessageIds();
    // Enables previous and next for the neighbours of the id, reading them in the background.
    void PositionOn(const QString &messageId);

    TWViewerformUi ui;

    // State the caller and tests look at.
    bool BrowseFaxesOn() const { return fBrowseFaxes; }
    void SetBrowseFaxesOn(bool value) { fBrowseFaxes = value; }
    bool BlockMode() const { return fBlockMode; }
    bool OutFax() const { return fOutFax; }
    const QStringList &MessageIdList() const { return fMessageIdList; }
    QString CurrentFile() const { return fFilename; }
    QString CurrentViewFaxNumber() const { return fCurrentViewFaxNumber; }
    QString CachedMessageIDWhenFirstRun() const { return fCachedMessageIDWhenFirstRun; }
    bool IsCached(const QString &messageId) const;
    // Every file of the cached messages (saved attachments and their PDF twins that exist).
    QStringList TemporaryFiles() const;
    QList<QLabel *> HeaderCaptionLabels() const { return fLblInfoCaptionArr; }
    QList<QLabel *> HeaderValueLabels() const { return fLblInfoArr; }
    TMagnifier *Magnifier() const { return m_magnifier; }

public slots:
    void Reply();
    void Forward();
    void DeleteMessage();
    void PreviousMessage();
    void NextMessage();
    void Zoom();
    void BrowseFaxes();
    void SaveAs();
    void SaveAsPdf();
    void OpenWith();
    // The user asked for the selected attachment (double click, Enter, the menu's view item).
    void ViewSelected();

signals:
    // A neighbour's background read has ended and its result was taken.
    void NeighbourLoaded(bool next, bool success);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window as its close button does, so that it leaves the open forms.
    void reject() override;

private:
    void leaveOpenForms();
    enum TSide { PreviousSide, NextSide };

    TCachedMessage *findCached(const QString &messageId) const;
    void showCached(TCachedMessage &cached);
    void addMessageItem(const TCachedMessage &cached);
    void addAttachmentItem(const TGWAttachments &attachment);
    void buildHeaderLabels();
    void selectAttachment(bool explicitRequest);
    void showMessageItem();
    void viewFile(bool explicitRequest);
    void openOutside(const QString &file, bool chooser);
    void positionSide(TSide side, bool exists, int position);
    void cacheThreadDone(TCacheThread *thread, TSide side);
    void goTo(int position);
    QString summaryOf(const TCachedMessage &cached) const;
    QTreeWidgetItem *singleSelectedAttachment() const;
    void updatePopupMenu();
    void setViewStyle(QAction *style);

    QVariant fNextFaxID;
    QVariant fPreviousFaxID;
    QVariant fCurrentFaxID;
    IGWAccountPtr fGWAccount;
    IGWMessagePtr fGWMessage;
    QString fFilename;
    QString fCurrentViewFaxNumber;
    QString fCurrentViewReceiverName;
    QString fCurrentViewReceiverCompany;
    int nActive = 0;
    QList<QLabel *> fLblInfoCaptionArr;
    QList<QLabel *> fLblInfoArr;
    int fOldSelectedAttachment = -1;
    bool fBlockMode = false;
    bool fOutFax = false;
    bool fBrowseFaxes = true;
    QString fAccountID;
    QString fCachedMessageIDWhenFirstRun;
    TCacheThread *fPrevCashThread = nullptr;
    TCacheThread *fNextCashThread = nullptr;
    // Every thread started and not yet finished; destroying one interrupts and waits for it.
    std::vector<std::unique_ptr<TCacheThread>> m_threads;
    std::vector<std::unique_ptr<TCachedMessage>> fFGWMessageList;
    mutable QMutex fLockFGWMessageList;
    QStringList fMessageIdList;
    QPointer<TMagnifier> m_magnifier;
};

// Opens a viewer for the message: received faxes from the controller, sent faxes from the compose
// form's preview, block mode from the list of a number's faxes. False when it could not be filled.
bool ShowViewerForm(const IGWMessagePtr &message, const QString &accountID, bool outFax, bool blockMode, bool noBrowse);
