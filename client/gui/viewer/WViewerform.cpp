/*
 * Implements the fax viewer window. It shows one GroupWise message's body, header labels and
 * attachment list, displays TIFF and PDF attachments in place, opens other files through the
 * desktop, and steps to the previous or next fax of the same class. Messages are read into
 * TCachedMessage entries in fFGWMessageList under fLockFGWMessageList; TCacheThread workers read
 * neighbouring messages in the background, and their results are added in cacheThreadDone.
 * ShowViewerForm is the entry point: it creates and registers the form, calls LoadMessage, shows
 * the window and, when browsing is on, calls CollectMessageIds and PositionOn. Closing unregisters
 * the form, and the destructor removes every cached temporary file.
 */
#include "client/gui/viewer/WViewerform.h"

#include "client/core/FaxFormCollection.h"
#include "client/gui/viewer/BrowseFaxes.h"
#include "client/gui/viewer/Magnifier.h"
#include "client/gui/viewer/ViewerHost.h"
#include "client/gui/widgets/DesktopOpening.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/FaxPageView.h"
#include "client/viewer/CacheThread.h"
#include "client/viewer/FaxBrowseList.h"
#include "client/viewer/ViewerRules.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/WindowHelpers.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "documents/imaging/TIFFConversion.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>

#include <exception>

namespace {

// Row marker stored in kItemRole. The message row holds -1 and attachment rows hold their row
// index, so the first attachment is 1.
constexpr int kMessageItem = -1;
constexpr int kItemRole = Qt::UserRole;

QString text(int number) { return GetLanguageText(number); }

// Only class kFaxClass counts as a sent fax; every other class is shown as a received one.
bool isSentFax(const QString &className) { return className == FaxBrowseList::kFaxClass; }

// Removes the file and its PDF twin, each together with its temporary twin. An empty name removes
// nothing.
void deleteWithTwins(const QString &file)
{
    if (file.isEmpty())
        return;
    DeleteFileAndTmpTwin(file);
    DeleteFileAndTmpTwin(TCachedMessage::PdfTwin(file));
}

} // namespace

TWViewerform::TWViewerform(QWidget *Owner, const QString &accountID, bool OutFax, bool BlockMode)
    : TQuorvaneForm(Owner), fBlockMode(BlockMode), fOutFax(OutFax), fAccountID(accountID)
{
    // The form frees itself when closed, so the destructor's cleanup runs at that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Tool, true);
    setMinimumSize(FrameSizeFor(QSize(404, 500)));
    resize(FrameSizeFor(QSize(671, 675)));
    ui.Build(this);
    // With no host setting, browsing is on.
    fBrowseFaxes = ViewerHost().GetBrowseFaxes ? ViewerHost().GetBrowseFaxes() : true;
    fOldSelectedAttachment = -1;
    Design();
    if (ViewerHost().GetGroupWiseAccount)
        fGWAccount = GroupWiseObjects::AccountOf(ViewerHost().GetGroupWiseAccount());
    // A proxy for accountID replaces the user's own account. An empty ID, no account, a null proxy
    // or a failing call leaves the user's account in place.
    if (!fAccountID.isEmpty() && fGWAccount) {
        try {
            if (IGWAccountPtr proxied = fGWAccount->Proxy(fAccountID))
                fGWAccount = proxied;
        } catch (const std::exception &) {
            // The user's own account stays.
        }
    }
    // 0 means showEvent's one-time setup has not run yet.
    nActive = 0;
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(ui.btnReply, &TFaxBitBtn::clicked, this, &TWViewerform::Reply);
    connect(ui.BtnForward, &TFaxBitBtn::clicked, this, &TWViewerform::Forward);
    connect(ui.BtnDelete, &TFaxBitBtn::clicked, this, &TWViewerform::DeleteMessage);
    connect(ui.mnuDelete, &QAction::triggered, this, &TWViewerform::DeleteMessage);
    connect(ui.Drucken1, &QAction::triggered, this, &QWidget::close);
    connect(ui.btnPrevMsg, &TFaxBitBtn::clicked, this, &TWViewerform::PreviousMessage);
    connect(ui.btnNextMsg, &TFaxBitBtn::clicked, this, &TWViewerform::NextMessage);
    connect(ui.btnZoom, &TFaxBitBtn::clicked, this, &TWViewerform::Zoom);
    connect(ui.btnBrowseFaxesButton, &TFaxBitBtn::clicked, this, &TWViewerform::BrowseFaxes);
    connect(ui.MenuItemView, &QAction::triggered, this, &TWViewerform::ViewSelected);
    connect(ui.MenuItenOpenWith, &QAction::triggered, this, &TWViewerform::OpenWith);
    connect(ui.MenuItemSave, &QAction::triggered, this, &TWViewerform::SaveAs);
    connect(ui.mnuSaveasPDF, &QAction::triggered, this, &TWViewerform::SaveAsPdf);
    // A plain selection change passes false, so files outside TIFF and PDF are not opened just by
    // selecting them.
    connect(ui.lvAttachments, &QTreeWidget::itemSelectionChanged, this, [this] { selectAttachment(false); });
    connect(ui.lvAttachments, &QTreeWidget::itemActivated, this, &TWViewerform::ViewSelected);
    connect(ui.lvAttachments, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updatePopupMenu();
        ui.PopupMenuAttachments->popup(ui.lvAttachments->viewport()->mapToGlobal(at));
    });
    // Each lambda captures its own action, so setViewStyle knows which style was picked.
    for (QAction *style : {ui.mnuAtt_IconBig, ui.mnuAtt_IconSmall, ui.mnuAtt_IconList, ui.mnuAtt_IconDetail})
        connect(style, &QAction::triggered, this, [this, style] { setViewStyle(style); });
}

TWViewerform::~TWViewerform()
{
    // Running reads are interrupted and waited for, so none outlives the account or leaves its
    // files behind; their completion handlers never run.
    for (std::unique_ptr<TCacheThread> &thread : m_threads) {
        // Disconnecting before the interruption keeps a late finished signal from reaching this
        // half-destroyed form.
        thread->disconnect(this);
        thread->requestInterruption();
    }
    m_threads.clear();
    // The lock is held while every cached message's files and the currently shown file are
    // deleted.
    QMutexLocker locker(&fLockFGWMessageList);
    for (const std::unique_ptr<TCachedMessage> &cached : fFGWMessageList)
        cached->DeleteFiles();
    deleteWithTwins(fFilename);
    fFGWMessageList.clear();
}

void TWViewerform::Design()
{
    ui.lvAttachments->setHeaderLabels({text(29), text(30), text(31), QString(), QString()});
    ui.Drucken1->setText(text(4));
    ui.MnuDatei->setTitle(text(1));
    ui.MenuItemView->setText(text(20033));
    ui.MenuItenOpenWith->setText(text(20034));
    ui.MenuItemSave->setText(text(20035));
    ui.mnuSaveasPDF->setText(text(20036));
    ui.mnuSymbolView->setTitle(text(9));
    ui.mnuAtt_IconBig->setText(text(56));
    ui.mnuAtt_IconSmall->setText(text(57));
    ui.mnuAtt_IconList->setText(text(58));
    ui.mnuAtt_IconDetail->setText(text(59));
    ui.mnuAktionen->setTitle(text(63));
    ui.mnuDelete->setText(text(60));
    ui.BtnDelete->setToolTip(text(60));
    ui.BtnForward->setToolTip(text(20037));
    ui.btnReply->setToolTip(text(156));
    ui.btnNextMsg->setToolTip(text(80341));
    ui.btnPrevMsg->setToolTip(text(80351));
}

// Matching ignores case. The pointer stays valid while its entry is in the list, because each
// entry is heap-owned by a unique_ptr and the shown code only appends entries or clears the whole
// list.
TCachedMessage *TWViewerform::findCached(const QString &messageId) const
{
    QMutexLocker locker(&fLockFGWMessageList);
    for (const std::unique_ptr<TCachedMessage> &cached : fFGWMessageList)
        if (cached->MessageId.compare(messageId, Qt::CaseInsensitive) == 0)
            return cached.get();
    return nullptr;
}

bool TWViewerform::IsCached(const QString &messageId) const { return findCached(messageId) != nullptr; }

// Lists every saved attachment file plus its PDF twin when the twin exists on disk, without
// duplicates.
QStringList TWViewerform::TemporaryFiles() const
{
    QStringList files;
    QMutexLocker locker(&fLockFGWMessageList);
    for (const std::unique_ptr<TCachedMessage> &cached : fFGWMessageList)
        for (const TGWAttachments &attachment : cached->Attachment)
            if (!attachment.SaveFileName.isEmpty()) {
                files << attachment.SaveFileName;
                if (QFileInfo::exists(TCachedMessage::PdfTwin(attachment.SaveFileName)))
                    files << TCachedMessage::PdfTwin(attachment.SaveFileName);
            }
    files.removeDuplicates();
    return files;
}

// A message is read only if its ID is not cached yet. Any exception, including a null message,
// shows an error box and returns false without touching the view.
bool TWViewerform::LoadMessage(const IGWMessagePtr &message)
{
    TCachedMessage *cached = nullptr;
    try {
        if (!message)
            throw std::runtime_error("The message does not exist");
        cached = findCached(message->MessageID());
        if (!cached) {
            std::unique_ptr<TCachedMessage> read = TCachedMessage::Read(message, true);
            QMutexLocker locker(&fLockFGWMessageList);
            fFGWMessageList.push_back(std::move(read));
            cached = fFGWMessageList.back().get();
        }
    } catch (const std::exception &exception) {
        ShowSystemMessageBox(this, text(55), text(20027) + QString::fromUtf8(exception.what()), TMessageIcon::Error);
        return false;
    }
    showCached(*cached);
    // Records the ID of the most recently loaded message; showMessageItem and ShowViewerForm's
    // first positioning use it.
    fCachedMessageIDWhenFirstRun = cached->MessageId;
    return true;
}

void TWViewerform::showCached(TCachedMessage &cached)
{
    ui.lvAttachments->clear();
    fOldSelectedAttachment = -1;
    bool anyAttachment = false;
    // The message row is added just before the first attachment with a saved file, so a message
    // without such files gets no rows at all.
    for (const TGWAttachments &attachment : cached.Attachment) {
        if (attachment.SaveFileName.isEmpty())
            continue;
        if (!anyAttachment)
            addMessageItem(cached);
        anyAttachment = true;
        addAttachmentItem(attachment);
    }
    // For a received fax the title and the reply number come from the rest of the body's first
    // line. For a sent fax the converter parses the body into four labelled lines, and its fax
    // number is used.
    if (!isSentFax(cached.ClassName)) {
        ui.MemoBodyText->setPlainText(cached.BodyText);
        buildHeaderLabels();
        const QString remainder = ViewerRules::FirstLineRemainder(cached.BodyText);
        fCurrentViewFaxNumber = remainder.trimmed();
        setWindowTitle(text(20032) + QStringLiteral(": ") + remainder);
        ui.btnBrowseFaxesButton->setToolTip(text(184).replace(QStringLiteral("%s"), fCurrentViewFaxNumber));
        ui.btnReply->setToolTip(text(94));
    } else {
        TFaxMessageConverter converter;
        converter.Parse(cached.BodyText);
        fCurrentViewFaxNumber = converter.faxnumber;
        fCurrentViewReceiverName = converter.receiverName;
        fCurrentViewReceiverCompany = converter.receiverCompany;
        ui.MemoBodyText->setPlainText(QStringList{text(110) + QStringLiteral(": ") + converter.faxnumber,
                                                  text(111) + QStringLiteral(": ") + converter.receiverName,
                                                  text(19) + QStringLiteral(": ") + converter.senderFax,
                                                  text(17) + QStringLiteral(": ") + converter.senderCompany}
                                          .join(QLatin1Char('\n')));
        buildHeaderLabels();
        setWindowTitle(text(80365) + QStringLiteral(": ") + converter.faxnumber);
        ui.btnBrowseFaxesButton->setToolTip(text(184).replace(QStringLiteral("%s"), fCurrentViewFaxNumber));
        ui.btnReply->setToolTip(text(178));
    }
    // Without attachments the body goes into the plain memo, the list and header panel are hidden,
    // and fFilename is cleared so nothing from the previous message stays viewable.
    if (anyAttachment) {
        ui.pnlMiddle->setCurrentWidget(ui.WebBrowser1);
        ui.lvAttachments->show();
        ui.pnlTop->show();
    } else {
        ui.MemoMessage->setPlainText(cached.BodyText);
        ui.pnlMiddle->setCurrentWidget(ui.MemoMessage);
        ui.lvAttachments->hide();
        ui.pnlTop->hide();
        ui.WebBrowser1->Clear();
        fFilename.clear();
    }
    fGWMessage = cached.FGWMessage;
    try {
        if (fGWMessage)
            fGWMessage->SetRead(true);
    } catch (const std::exception &) {
        // Marking it read is a courtesy; the fax is shown all the same.
    }
    // Block mode disables stepping and browsing after every load.
    if (fBlockMode) {
        ui.btnPrevMsg->setEnabled(false);
        ui.btnNextMsg->setEnabled(false);
        ui.btnBrowseFaxesButton->setEnabled(false);
    }
}

void TWViewerform::addMessageItem(const TCachedMessage &cached)
{
    // Only one message row is allowed, and it is always row 0.
    if (ui.lvAttachments->topLevelItemCount() > 0)
        return;
    // Size counts subject and body characters plus the first attachment's bytes. For example, a
    // 10-character subject, a 200-character body and a 5000-byte file give 5210.
    qint64 size = cached.Subject.size() + cached.BodyText.size();
    if (!cached.Attachment.isEmpty())
        size += QFileInfo(cached.Attachment.first().SaveFileName).size();
    auto *item = new QTreeWidgetItem(ui.lvAttachments);
    item->setText(TWViewerformUi::ColName, text(61));
    item->setText(TWViewerformUi::ColSize, ViewerRules::SizeText(size));
    item->setText(TWViewerformUi::ColType, text(20022));
    item->setIcon(TWViewerformUi::ColName, style()->standardIcon(QStyle::SP_FileDialogInfoView));
    item->setData(TWViewerformUi::ColName, kItemRole, kMessageItem);
}

void TWViewerform::addAttachmentItem(const TGWAttachments &attachment)
{
    const QFileInfo info(attachment.SaveFileName);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    auto *item = new QTreeWidgetItem(ui.lvAttachments);
    item->setText(TWViewerformUi::ColName,
                  ViewerRules::AttachmentCaption(ViewerRules::DefaultSaveName(attachment.OriginalFileName),
                                                 attachment.SaveFileName));
    item->setText(TWViewerformUi::ColSize, ViewerRules::SizeText(info.size()));
    item->setText(TWViewerformUi::ColType, type.comment());
    item->setText(TWViewerformUi::ColFolder, info.absolutePath());
    item->setText(TWViewerformUi::ColPath, info.absoluteFilePath());
    // Tries the theme icon for the MIME type first and falls back to the file icon provider's
    // icon.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QFileIconProvider().icon(info));
    if (!icon.isNull())
        item->setIcon(TWViewerformUi::ColName, icon);
    // Set after the item is added, so the row count minus one is this row's own index.
    item->setData(TWViewerformUi::ColName, kItemRole, ui.lvAttachments->topLevelItemCount() - 1);
}

void TWViewerform::buildHeaderLabels()
{
    // Earlier labels are deleted first, so repeated loads do not stack labels on the panel.
    qDeleteAll(fLblInfoCaptionArr);
    qDeleteAll(fLblInfoArr);
    fLblInfoCaptionArr.clear();
    fLblInfoArr.clear();
    const QString memo = ui.MemoBodyText->toPlainText();
    int longest = 0;
    // longest counts characters of the longest memo line and is used as a pixel offset below. With
    // 30 characters, captions are 113 px wide and values start at x=128.
    for (const QString &line : memo.split(QLatin1Char('\n')))
        longest = std::max(longest, int(line.size()));
    const QList<QPair<QString, QString>> pairs = ViewerRules::HeaderPairs(memo);
    QFont captionFont = ui.MemoBodyText->font();
    captionFont.setPointSize(8);
    captionFont.setBold(true);
    QFont valueFont = captionFont;
    valueFont.setBold(false);
    for (int i = 0; i < pairs.size(); ++i) {
        auto *caption = new QLabel(pairs[i].first, ui.pnlTop);
        caption->setFont(captionFont);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setGeometry(5, 17 * i + 2, longest + 83, 17);
        auto *value = new QLabel(pairs[i].second, ui.pnlTop);
        value->setFont(valueFont);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setGeometry(longest + 98, 17 * i + 2, 2000, 17);
        caption->show();
        value->show();
        fLblInfoCaptionArr << caption;
        fLblInfoArr << value;
    }
    // Each row is 17 px high plus a 15 px margin; three pairs give 66 px.
    ui.pnlTop->setFixedHeight(17 * int(pairs.size()) + 15);
}

// Returns null when no item, several items or the message row is selected.
QTreeWidgetItem *TWViewerform::singleSelectedAttachment() const
{
    const QList<QTreeWidgetItem *> selected = ui.lvAttachments->selectedItems();
    if (selected.size() != 1 || selected.first()->data(TWViewerformUi::ColName, kItemRole).toInt() == kMessageItem)
        return nullptr;
    return selected.first();
}

void TWViewerform::selectAttachment(bool explicitRequest)
{
    const QList<QTreeWidgetItem *> selected = ui.lvAttachments->selectedItems();
    if (selected.size() != 1)
        return;
    const int index = selected.first()->data(TWViewerformUi::ColName, kItemRole).toInt();
    // Selecting the same row again does nothing unless the user explicitly asked to view it.
    if (index == fOldSelectedAttachment && !explicitRequest)
        return;
    fOldSelectedAttachment = index;
    if (index == kMessageItem) {
        showMessageItem();
        return;
    }
    fFilename = selected.first()->text(TWViewerformUi::ColPath);
    viewFile(explicitRequest);
}

void TWViewerform::showMessageItem()
{
    // Only the first loaded message's cache entry serves as a fallback, and only while a GroupWise
    // message exists.
    TCachedMessage *cached = fGWMessage ? findCached(fCachedMessageIDWhenFirstRun) : nullptr;
    QString subject, body;
    // When reading from GroupWise throws, the cached subject and body are used; without a cache
    // entry both stay empty.
    try {
        subject = fGWMessage ? fGWMessage->Subject() : QString();
        body = fGWMessage ? fGWMessage->BodyText() : QString();
    } catch (const std::exception &) {
        if (cached) {
            subject = cached->Subject;
            body = cached->BodyText;
        }
    }
    ui.MemoMessage->setPlainText(QStringList{QString(), text(20028), subject, QString(), text(20029),
                                             ViewerRules::WithoutLeadingEmptyLines(body)}
                                     .join(QLatin1Char('\n')));
    ui.pnlMiddle->setCurrentWidget(ui.MemoMessage);
}

void TWViewerform::viewFile(bool explicitRequest)
{
    if (fFilename.isEmpty())
        return;
    QString error;
    // A TIFF is converted to its PDF twin; when the conversion returns 1, fFilename points to the
    // PDF, which Reply and OpenWith then use. The viewer itself shows the TIFF, and any failure
    // goes to the status bar.
    if (ViewerRules::IsTiff(fFilename)) {
        const QString tiff = fFilename;
        const QString pdf = TCachedMessage::PdfTwin(tiff);
        if (TTIFFConversion::ConvertTIFFToPDF(tiff, pdf) == 1)
            fFilename = pdf;
        if (ui.WebBrowser1->ShowTiff(tiff, error))
            ui.pnlMiddle->setCurrentWidget(ui.WebBrowser1);
        else
            ui.StatusBar->showMessage(error);
        return;
    }
    if (ViewerRules::IsShownInViewer(fFilename)) {
        if (ui.WebBrowser1->ShowPdf(fFilename, error))
            ui.pnlMiddle->setCurrentWidget(ui.WebBrowser1);
        else
            ui.StatusBar->showMessage(error);
        return;
    }
    // Other files run with a program of the desktop: only when the user asks for it.
    if (!explicitRequest)
        return;
    // After an outside program is started, the list reselects row 0 and shows the message text.
    // fOldSelectedAttachment is set before that, so the resulting selection signal is ignored.
    openOutside(fFilename, false);
    // The list goes back to the message.
    if (QTreeWidgetItem *first = ui.lvAttachments->topLevelItem(0)) {
        ui.lvAttachments->setCurrentItem(first);
        fOldSelectedAttachment = kMessageItem;
        showMessageItem();
    }
}

void TWViewerform::openOutside(const QString &file, bool chooser)
{
    // The user knows the attachment by its own name, not by the temporary file's.
    QString name = QFileInfo(file).fileName();
    // Searches for the row with this path. If several rows match, the last one gives the name.
    for (int i = 0; i < ui.lvAttachments->topLevelItemCount(); ++i)
        if (ui.lvAttachments->topLevelItem(i)->text(TWViewerformUi::ColPath) == file)
            name = ui.lvAttachments->topLevelItem(i)->text(TWViewerformUi::ColName);
    // The opening stops when MayOpen refuses it.
    if (!DesktopOpening::MayOpen(this, file, name))
        return;
    const TViewerHost &host = ViewerHost();
    bool opened = false;
    // When chooser is true the desktop is skipped; when the desktop fails to open the file, the
    // chooser is offered.
    if (!chooser && host.OpenWithDesktop)
        opened = host.OpenWithDesktop(file);
    if (!opened && host.OpenWithChooser)
        host.OpenWithChooser(this, file);
}

void TWViewerform::ViewSelected() { selectAttachment(true); }

void TWViewerform::OpenWith()
{
    if (!fFilename.isEmpty())
        openOutside(fFilename, true);
}

void TWViewerform::CollectMessageIds()
{
    fMessageIdList.clear();
    // Without an account the list stays empty, and PositionOn then finds no neighbours.
    if (!fGWAccount)
        return;
    const QString faxClass = fOutFax ? FaxBrowseList::kFaxClass : FaxBrowseList::kInFaxClass;
    try {
        const IGWMessagesPtr all = fGWAccount->AllMessages();
        const IGWMessagesPtr found = all ? all->Find(TGWFilter::BoxWithFileAttachment(fOutFax)) : nullptr;
        const int count = found ? found->Count() : 0;
        // GroupWise collections are indexed from 1 to Count inclusive. Class names are compared
        // without case.
        for (int i = 1; i <= count; ++i) {
            const IGWMessagePtr message = found->Item(i);
            if (message && message->ClassName().compare(faxClass, Qt::CaseInsensitive) == 0)
                fMessageIdList << message->MessageID();
        }
    } catch (const std::exception &exception) {
        // On an error the IDs collected up to that point remain and the message goes to the status
        // bar.
        ui.StatusBar->showMessage(QString::fromUtf8(exception.what()));
    }
}

void TWViewerform::PositionOn(const QString &messageId)
{
    if (!fBrowseFaxes)
        return;
    const ViewerRules::TNeighbours neighbours = ViewerRules::Neighbours(fMessageIdList, messageId);
    fCurrentFaxID = neighbours.Current;
    fNextFaxID = neighbours.Next;
    fPreviousFaxID = neighbours.Previous;
    // Both buttons start disabled; positionSide enables each only when its neighbour is cached or
    // has finished loading.
    ui.btnPrevMsg->setEnabled(false);
    ui.btnNextMsg->setEnabled(false);
    positionSide(NextSide, neighbours.HasNext, neighbours.Next);
    positionSide(PreviousSide, neighbours.HasPrevious, neighbours.Previous);
}

void TWViewerform::positionSide(TSide side, bool exists, int position)
{
    TFaxBitBtn *button = side == NextSide ? ui.btnNextMsg : ui.btnPrevMsg;
    TCacheThread *&current = side == NextSide ? fNextCashThread : fPrevCashThread;
    // Clearing the side's thread pointer first makes any older thread of this side unwanted, so
    // its result only fills the cache.
    current = nullptr;
    if (!exists) {
        button->setToolTip(text(80360));
        button->setEnabled(false);
        return;
    }
    const QString id = fMessageIdList.at(position);
    // A neighbour already cached enables the button at once, with its summary as the tooltip.
    if (TCachedMessage *cached = findCached(id)) {
        button->setToolTip(summaryOf(*cached));
        button->setEnabled(true);
        return;
    }
    button->setToolTip(text(side == NextSide ? 80340 : 80350) + QLatin1Char(' ') + text(183));
    auto thread = std::make_unique<TCacheThread>(id, fGWAccount);
    TCacheThread *started = thread.get();
    // The connection's context is this form, so cacheThreadDone runs in the form's thread and only
    // with this thread's own pointer and side.
    connect(started, &QThread::finished, this, [this, started, side] { cacheThreadDone(started, side); });
    current = started;
    m_threads.push_back(std::move(thread));
    started->start();
}

void TWViewerform::cacheThreadDone(TCacheThread *thread, TSide side)
{
    std::unique_ptr<TCacheThread> owned;
    // Takes ownership back from m_threads. A thread that is no longer there is ignored; the thread
    // object is destroyed when owned goes out of scope.
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it)
        if (it->get() == thread) {
            owned = std::move(*it);
            m_threads.erase(it);
            break;
        }
    if (!owned)
        return;
    const bool stillWanted = (side == NextSide ? fNextCashThread : fPrevCashThread) == thread;
    if (stillWanted)
        (side == NextSide ? fNextCashThread : fPrevCashThread) = nullptr;
    TFaxBitBtn *button = side == NextSide ? ui.btnNextMsg : ui.btnPrevMsg;
    std::unique_ptr<TCachedMessage> result = owned->TakeResultCacheMessage();
    const bool success = owned->IsSuccess() && result;
    if (success) {
        // When another path cached the same message first, that entry is kept and this result's
        // files are deleted.
        TCachedMessage *kept = findCached(result->MessageId);
        if (!kept) {
            QMutexLocker locker(&fLockFGWMessageList);
            fFGWMessageList.push_back(std::move(result));
            kept = fFGWMessageList.back().get();
        } else {
            result->DeleteFiles();
        }
        // A thread of an older position only fills the cache; the buttons follow the current one.
        if (stillWanted) {
            button->setToolTip(summaryOf(*kept));
            button->setEnabled(true);
            if (side == PreviousSide)
                ui.StatusBar->clearMessage();
        }
    } else if (stillWanted) {
        button->setToolTip(text(80360));
        button->setEnabled(false);
        ui.StatusBar->showMessage(QStringLiteral("%1. %2").arg(text(296), owned->ErrorMessage()));
    }
    // Sent whenever a thread owned by the form finishes, wanted or not.
    emit NeighbourLoaded(side == NextSide, success);
}

QString TWViewerform::summaryOf(const TCachedMessage &cached) const
{
    if (isSentFax(cached.ClassName)) {
        TFaxMessageConverter converter;
        converter.Parse(cached.BodyText);
        // Sent faxes get three \r\n-separated lines with fax number, receiver name and company;
        // received faxes get one line.
        return QStringLiteral(" %1 : %2 %3 %4  : %5 %6 %7 : %8")
            .arg(text(110), converter.faxnumber, QStringLiteral("\r\n"), text(111), converter.receiverName,
                 QStringLiteral("\r\n"), text(65000), converter.receiverCompany);
    }
    return QStringLiteral(" %1 : %2").arg(text(20032), ViewerRules::FirstLineRemainder(cached.BodyText).trimmed());
}

void TWViewerform::goTo(int position)
{
    // Positions outside the ID list, and IDs that are not cached yet, change nothing.
    if (position < 0 || position >= fMessageIdList.size())
        return;
    TCachedMessage *cached = findCached(fMessageIdList.at(position));
    if (!cached)
        return;
    ui.lvAttachments->clear();
    ui.WebBrowser1->Clear();
    fFilename.clear();
    showCached(*cached);
    if (!fBlockMode)
        PositionOn(cached->MessageId);
    if (QTreeWidgetItem *first = ui.lvAttachments->topLevelItem(0)) {
        ui.lvAttachments->setCurrentItem(first);
        // Row 1 is the first attachment. It is viewed without an explicit request, so only TIFF
        // and PDF files appear.
        if (QTreeWidgetItem *attachment = ui.lvAttachments->topLevelItem(1)) {
            fFilename = attachment->text(TWViewerformUi::ColPath);
            viewFile(false);
        }
    }
}

void TWViewerform::PreviousMessage() { goTo(fPreviousFaxID.toInt()); }

void TWViewerform::NextMessage() { goTo(fNextFaxID.toInt()); }

void TWViewerform::Reply()
{
    const int answer = ShowStandardMessageBox(this, text(153), text(154), 1, true);
    // Answer 2 ends the reply. Only answer 6 with a shown file attaches it; any other answer
    // replies without a file.
    if (answer == 2)
        return;
    // The fax itself goes with the reply, not the PDF made to show it.
    QString file, name;
    if (answer == 6 && !fFilename.isEmpty()) {
        for (int i = 0; i < ui.lvAttachments->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = ui.lvAttachments->topLevelItem(i);
            const QString path = item->text(TWViewerformUi::ColPath);
            // Matches the shown file or its PDF twin, so the original TIFF path and its list name
            // go with the reply.
            if (!path.isEmpty() && (path == fFilename || TCachedMessage::PdfTwin(path) == fFilename)) {
                file = path;
                name = item->text(TWViewerformUi::ColName);
                break;
            }
        }
    }
    if (ViewerHost().ReplyByFax)
        ViewerHost().ReplyByFax(fCurrentViewFaxNumber, text(155), file, name);
}

void TWViewerform::Forward()
{
    if (!fGWMessage)
        return;
    try {
        IGWMessagePtr forward = fGWMessage->Forward();
        if (forward && ViewerHost().ExecuteCommander) {
            // The user ID from Commander is needed to build the command that opens the new forward
            // item.
            const QString userId = ViewerHost().ExecuteCommander(QStringLiteral("EnvUserID(1)"));
            ViewerHost().ExecuteCommander(ViewerRules::ItemOpenCommand(forward->MessageID(), userId));
        }
    } catch (const std::exception &) {
        // GroupWise shows the forward itself when it can; nothing to tell here.
    }
    // GroupWise is refreshed even when forwarding failed.
    if (ViewerHost().RefreshGroupWise)
        ViewerHost().RefreshGroupWise();
}

void TWViewerform::DeleteMessage()
{
    if (!fGWMessage)
        return;
    // Only answer 6 deletes. A failed delete keeps the window open; a successful one refreshes
    // GroupWise and closes it.
    if (ShowSystemMessageBox(this, QStringLiteral("Question"), text(282), TMessageIcon::Question,
                             TMessageButtons::YesNo) != 6)
        return;
    try {
        fGWMessage->Delete();
    } catch (const std::exception &exception) {
        ShowSystemMessageBox(this, text(55), QString::fromUtf8(exception.what()), TMessageIcon::Error);
        return;
    }
    if (ViewerHost().RefreshGroupWise)
        ViewerHost().RefreshGroupWise();
    close();
}

void TWViewerform::Zoom()
{
    // Created on first use as a child of the form, so it is freed with the form.
    if (!m_magnifier)
        m_magnifier = new TMagnifier(this);
    m_magnifier->Toggle();
}

void TWViewerform::BrowseFaxes()
{
    QPointer<TWaitForm> wait = CreateWaitForm(this, text(307));
    wait->ShowForm(0);
    IGWMessagesPtr found;
    try {
        if (fGWAccount)
            if (const IGWMessagesPtr all = fGWAccount->AllMessages())
                found = all->Find(TGWFilter::BoxWithFileAttachment(fOutFax));
    } catch (const std::exception &) {
        // A failed search leaves found null, and the browse list is still shown, built from
        // nothing.
        found.reset();
    }
    TBrowseFaxes browse(this);
    browse.gFaxNumber = fCurrentViewFaxNumber;
    browse.gReceiverName = fCurrentViewReceiverName;
    browse.gReceiverCompany = fCurrentViewReceiverCompany;
    browse.AllFaxesForNumber(found, fOutFax ? FaxBrowseList::kFaxClass : FaxBrowseList::kInFaxClass);
    CloseWaitForm(wait);
    ShowModal(&browse);
}

void TWViewerform::SaveAs()
{
    QTreeWidgetItem *item = singleSelectedAttachment();
    if (!item || !ViewerHost().ChooseSaveFile)
        return;
    const QString source = item->text(TWViewerformUi::ColPath);
    const QString suffix = QFileInfo(source).suffix();
    // A file without a suffix gives the filter "(*)"; a .tif file gives "(*.tif)".
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString target =
        ViewerHost().ChooseSaveFile(this, ViewerRules::DefaultSaveName(item->text(TWViewerformUi::ColName)),
                                    QStringLiteral("(*%1)").arg(extension));
    if (target.isEmpty())
        return;
    // Saving onto the source file itself does nothing.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return;
    // The old file goes only once the copy is complete.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part) || (QFile::exists(target) && !QFile::remove(target)) ||
        !QFile::rename(part, target)) {
        QFile::remove(part);
        ShowSystemMessageBox(this, text(55), QStringLiteral("%1: %2").arg(text(20035), target), TMessageIcon::Error);
    }
}

void TWViewerform::SaveAsPdf()
{
    QTreeWidgetItem *item = singleSelectedAttachment();
    if (!item || !ViewerHost().ChooseSaveFile)
        return;
    const QString name =
        QFileInfo(ViewerRules::DefaultSaveName(item->text(TWViewerformUi::ColName))).completeBaseName();
    const QString target = ViewerHost().ChooseSaveFile(this, name + QStringLiteral(".pdf"), QStringLiteral("(*.pdf)"));
    if (target.isEmpty())
        return;
    // The save dialog does not ask about overwriting, so an existing target needs answer 6 here.
    // Any conversion result other than 1 is reported as an error.
    if (QFile::exists(target) && ShowStandardMessageBox(this, text(20030), text(20031), 0, true) != 6)
        return;
    if (TTIFFConversion::ConvertTIFFToPDF(item->text(TWViewerformUi::ColPath), target) != 1)
        ShowSystemMessageBox(this, text(55), QStringLiteral("%1: %2").arg(text(20036), target), TMessageIcon::Error);
}

void TWViewerform::updatePopupMenu()
{
    const QList<QTreeWidgetItem *> selected = ui.lvAttachments->selectedItems();
    // View and Open With need only the first selected item to be an attachment; Save and Save as
    // PDF need exactly one attachment selected. Save as PDF is visible only for sent faxes.
    const bool attachment =
        !selected.isEmpty() && selected.first()->data(TWViewerformUi::ColName, kItemRole).toInt() != kMessageItem;
    ui.MenuItemView->setEnabled(attachment);
    ui.MenuItenOpenWith->setEnabled(attachment);
    ui.Separator1->setEnabled(attachment);
    const bool single = singleSelectedAttachment() != nullptr;
    ui.MenuItemSave->setEnabled(single);
    ui.mnuSaveasPDF->setVisible(fOutFax);
    ui.mnuSaveasPDF->setEnabled(single);
}

void TWViewerform::setViewStyle(QAction *style)
{
    style->setChecked(true);
    const bool big = style == ui.mnuAtt_IconBig;
    // Only the big style uses 32 px icons; the list style also hides the header. Small and detail
    // differ only in which action is checked.
    ui.lvAttachments->setIconSize(big ? QSize(32, 32) : QSize(16, 16));
    ui.lvAttachments->setHeaderHidden(style == ui.mnuAtt_IconList);
}

void TWViewerform::showEvent(QShowEvent *event)
{
    TQuorvaneForm::showEvent(event);
    // The setup runs on the first show only; later shows skip it.
    if (nActive != 0)
        return;
    nActive = 1;
    SetCanResize(true);
    Design();
    // The first attachment is shown; a file that is neither TIFF nor PDF waits for the user.
    if (QTreeWidgetItem *attachment = ui.lvAttachments->topLevelItem(1))
        ui.lvAttachments->setCurrentItem(attachment);
}

// Hides the magnifier, clears the view and removes this form from the controller's viewer forms
// when it is registered there.
void TWViewerform::leaveOpenForms()
{
    if (m_magnifier)
        m_magnifier->hide();
    ui.WebBrowser1->Clear();
    if (ViewerHost().Forms)
        if (TFaxFormCollection *forms = ViewerHost().Forms()) {
            const int index = forms->IndexOfViewerForm(this);
            if (index >= 0)
                forms->DeleteViewerForm(index);
        }
}

// A dialog's own reject (Escape) hides and frees it without a close event.
void TWViewerform::reject()
{
    leaveOpenForms();
    TQuorvaneForm::reject();
}

void TWViewerform::closeEvent(QCloseEvent *event)
{
    leaveOpenForms();
    TQuorvaneForm::closeEvent(event);
}

bool ShowViewerForm(const IGWMessagePtr &message, const QString &accountID, bool outFax, bool blockMode, bool noBrowse)
{
    TWViewerform *viewer = nullptr;
    try {
        viewer = new TWViewerform(nullptr, accountID, outFax, blockMode);
        if (ViewerHost().Forms)
            if (TFaxFormCollection *forms = ViewerHost().Forms())
                forms->AddViewerForm(viewer);
        // The window is shown even when loading fails; the load result is what is returned.
        const bool loaded = viewer->LoadMessage(message);
        viewer->show();
        ForceForegroundWindow(viewer);
        QApplication::restoreOverrideCursor();
        // noBrowse switches browsing off before the IDs are collected. In block mode the IDs are
        // collected but no neighbours are positioned.
        if (noBrowse)
            viewer->SetBrowseFaxesOn(false);
        if (viewer->BrowseFaxesOn()) {
            viewer->CollectMessageIds();
            if (!blockMode)
                viewer->PositionOn(viewer->CachedMessageIDWhenFirstRun());
        }
        return loaded;
    } catch (const std::exception &exception) {
        // If the constructor threw, viewer is still null and the error box has no parent.
        ShowSystemMessageBox(viewer, text(218), text(20026) + QLatin1Char(' ') + QString::fromUtf8(exception.what()),
                             TMessageIcon::Error);
        return false;
    }
}
