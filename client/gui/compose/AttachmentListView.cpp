/*
 * Runs the compose window's attachment list. A TAttachmentList holds the entries, and Refresh
 * rebuilds the tree from it, keeping the selection by caption. Documents arrive through the open
 * dialog, by drops onto the form or the tree's viewport, or through AddCopyOf. When the host
 * supports TIFF they are printed through the host; otherwise they are listed directly. Save,
 * show-as-PDF and save-as-PDF act on a single selected entry, and a stored message's attachment is
 * fetched through the transport layer first. The event filter handles drops, the Delete key and
 * drag-out. Files made for showing collect in m_shownFiles until RemoveShownFiles deletes them.
 */
#include "client/gui/compose/AttachmentListView.h"

#include "client/compose/ComposeTexts.h"
#include "client/gui/compose/AttachmentDialogs.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/widgets/DesktopOpening.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/WaitCursor.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/imaging/TIFFConversion.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QUuid>

namespace {

// The pointer must move more than this many pixels on either axis from the press point, with the
// left button held, before a drag starts. For example, (15, 0) starts one and (14, 14) does not.
constexpr int kDragDistance = 14;
// Language-text numbers that caption the save dialogs' filters.
constexpr int kTiffFiles = 90665;
constexpr int kPdfFiles = 90666;
// The file a stored message's attachment is fetched into, inside the work folder; every fetch
// removes the previous one first.
const char *const kFetchedAttachment = "faxprevatt.tif";

QString text(int number) { return GetLanguageText(number); }

// Local files of a drop, in drop order.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    // Null data or data without URLs gives an empty list. The drag filter then refuses the drag.
    if (!data || !data->hasUrls())
        return files;
    // URLs that are not local files are skipped, so a drop made only of web links yields nothing.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

QString withPdfExtension(const QString &path)
{
    const QFileInfo info(path);
    // Only the last suffix is dropped: "a.b.tif" gives "a.b.pdf" and "scan" gives "scan.pdf", in
    // the same folder.
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(stem + QStringLiteral(".pdf"));
}

bool isPdf(const QString &file)
{
    // Only the last suffix counts, compared without case, so "x.PDF" matches and "x.pdf.tif" does
    // not.
    return QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

// Writes a copy of the source over the target; the target is replaced only by a complete copy.
bool replaceWithCopy(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    // If the source cannot be read or the target cannot be opened, the target is left untouched.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        // Copies in 1 MiB blocks. An empty read or a short write cancels the QSaveFile, which
        // throws away its temporary file and leaves the old target in place.
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() || out.write(block) != block.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // Only commit puts the new content in place, and its failure is reported as false.
    return out.commit();
}

// A name in the folder that is not taken yet: the wanted one, else with "_1", "_2" and so on.
QString freeNameIn(const QString &folder, const QString &wanted)
{
    const QFileInfo info(wanted);
    // A name without a base part becomes "Fax", keeping any suffix.
    const QString stem = info.completeBaseName().isEmpty() ? QStringLiteral("Fax") : info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Tries the plain name, then "_1" up to "_999". For example, with "scan.tif" and "scan_1.tif"
    // present, the result is "scan_2.tif". If all of them are taken, the result is empty.
    for (int n = 0; n < 1000; ++n) {
        const QString candidate =
            QDir(folder).filePath(n == 0 ? stem + suffix : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

TAttachmentListView::TAttachmentListView(TFaxForm &form, QTreeWidget *tree) : m_form(form), m_tree(tree)
{
    // The order comes from m_list, which sorts on header clicks; the tree's own sorting would
    // reorder rows away from the list's indexes.
    m_tree->setSortingEnabled(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setSectionsClickable(true);
    // the size is short and right-aligned: its column takes the width of its texts, no more, no less
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The tree gets the Delete key. Its viewport gets the mouse and drops. The form, once it
    // accepts drops, sends drags over any part of the window to the same filter.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    m_form.setAcceptDrops(true);
    m_form.installEventFilter(this);

    m_popup = new QMenu(m_tree);
    m_popup->setObjectName(QStringLiteral("PopupAttachments"));
    // The action texts stay empty here; Retranslate fills them in.
    m_add = m_popup->addAction(QString(), this, &TAttachmentListView::AttachActionExecute);
    m_delete = m_popup->addAction(QString(), this, &TAttachmentListView::DeleteSelected);
    m_save = m_popup->addAction(QString(), this, &TAttachmentListView::SaveAttachmentAs);
    m_pdfShow = m_popup->addAction(QString(), this, &TAttachmentListView::ShowAsPdf);
    m_pdfSave = m_popup->addAction(QString(), this, &TAttachmentListView::SaveAsPdf);
    m_popup->addSeparator();
    m_viewMenu = m_popup->addMenu(QString());
    m_viewGroup = new QActionGroup(this);
    // Four checkable view actions in an exclusive QActionGroup, so checking one unchecks the rest.
    // Each lambda passes its own index to SetView.
    for (int i = 0; i < 4; ++i) {
        m_views[i] = m_viewMenu->addAction(QString(), this, [this, i] { SetView(i); });
        m_views[i]->setCheckable(true);
        m_viewGroup->addAction(m_views[i]);
    }
    // The names pair with the items array by index.
    const char *names[] = {"MenuItemAdd", "MenuItemDelete", "MenuItemSave", "MenuItemPDFShow", "MenuItemPDFSave"};
    QAction *items[] = {m_add, m_delete, m_save, m_pdfShow, m_pdfSave};
    for (int i = 0; i < 5; ++i)
        items[i]->setObjectName(QString::fromLatin1(names[i]));

    connect(m_tree, &QWidget::customContextMenuRequested, this, &TAttachmentListView::showPopup);
    // A double-click opens a file only when at most one row is selected.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedIndexes().size() <= 1)
            OpenSelected();
    });
    connect(m_tree->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The list re-sorts by the clicked column, and the tree is then rebuilt in the new order.
        m_list.ClickColumn(column);
        Refresh();
    });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TAttachmentListView::changed);
    Retranslate();
    // Starts in details view, which matches m_view's initial 3 and checks the fourth action.
    SetView(3);
}

TAttachmentListView::~TAttachmentListView() = default;

void TAttachmentListView::Retranslate()
{
    m_add->setText(text(20010) + QStringLiteral("..."));
    m_delete->setText(text(60));
    m_save->setText(text(20035));
    m_pdfSave->setText(text(20036));
    m_pdfShow->setText(text(20039));
    m_viewMenu->setTitle(text(9));
    for (int i = 0; i < 4; ++i)
        m_views[i]->setText(text(56 + i));
    // The type names are renamed before Refresh so the type column shows the new language.
    m_list.RenameTypes();
    Refresh();
    // The filter is rebuilt only if it was built before. It reuses the stored extensions instead
    // of calling LoadExtensions again.
    if (!m_filter.isEmpty())
        m_filter = TAttachmentList::OpenDialogFilter(m_filterExtensions, text(80210), text(80220));
}

void TAttachmentListView::changed()
{
    // While the form's view is locked, selection changes leave the form state alone.
    if (!m_form._viewLocked)
        m_form.UpdateFormState();
}

void TAttachmentListView::Refresh()
{
    // the entries may have changed already: the selection is read from the tree
    QStringList selected;
    for (const QTreeWidgetItem *item : m_tree->selectedItems())
        selected << item->text(0);
    // Blocks itemSelectionChanged while the tree is cleared and re-selected, so changed() does not
    // run once per item.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    for (const TAttachmentEntry &e : m_list.Entries()) {
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, e.caption);
        item->setText(1, e.sizeText);
        item->setText(2, e.typeName);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Entries without a folder have no file on disk and get no icon.
        if (!e.folder.isEmpty())
            item->setIcon(0, GetAssociatedIcon(e.FullPath()));
        // Selection is restored by caption. Every entry whose caption was selected before is
        // selected again, and a removed caption simply drops out.
        item->setSelected(selected.contains(e.caption));
    }
}

QList<int> TAttachmentListView::SelectedIndexes() const
{
    // Rows in tree order; Refresh adds them in m_list's order, so each row number is also an index
    // for m_list.At.
    QList<int> rows;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->isSelected())
            rows << i;
    return rows;
}

bool TAttachmentListView::AddFileToAttachmentList(const QString &path, bool local, bool createdHere)
{
    // The path must be an existing regular file.
    if (!QFileInfo(path).isFile())
        return false;
    // Files the form made skip the type check; any other file must pass it against the host's TIFF
    // support and extension list.
    if (!createdHere &&
        !TAttachmentList::IsSupportedAttachmentType(path, m_form._host.TiffSupport(), m_form._host.ExtensionsList()))
        return false;
    m_list.Add(path, local, createdHere);
    // Clearing first means Refresh restores no selection, so nothing is selected after an add.
    m_tree->clearSelection();
    Refresh();
    m_form.UpdateFormState();
    m_form.renewPreviewAction();
    return true;
}

int TAttachmentListView::PrintAttachment(const QString &fileName, bool showMessages)
{
    const QFileInfo info(fileName);
    // A missing file picks text 297, an empty file picks 298, and anything else is 0, meaning no
    // problem.
    const int problem = !info.isFile() ? 297 : info.size() == 0 ? 298 : 0;
    if (problem) {
        const QString message = FormatText(text(problem), {fileName});
        if (showMessages)
            ShowSystemMessageBox(&m_form, text(263), message, TMessageIcon::Error);
        // The failure is also logged, but only for a scan-engine job.
        if (m_form._host.ScanEngineJob())
            WriteScanEngineLog(QStringLiteral("PrintAttachment error: %1").arg(message), sllError);
        return -1;
    }
    // The flag marks pages arriving during the host's print as belonging to this document. The
    // form stays disabled until the print returns.
    m_form._FileWasPrintedAsAttachment = true;
    m_form._CanClose = false;
    m_form.setEnabled(false);
    // the pages come back through AddAttachment while the host waits
    const bool printed = m_form._host.PrintDocument(fileName, showMessages);
    // Its pages have come or never will: no later print is taken for this one.
    m_form._FileWasPrintedAsAttachment = false;
    m_form.setEnabled(true);
    m_form.renewPreviewAction();
    m_form.UpdateFormState();
    // Returns 1 when the host printed and -1 otherwise, the same value as the early failure.
    return printed ? 1 : -1;
}

void TAttachmentListView::AddDocuments(const QStringList &files)
{
    // Each file is handled on its own; a failure on one does not stop the rest. With TIFF support
    // every file is printed with messages shown, otherwise it is listed.
    for (const QString &file : files) {
        if (m_form._host.TiffSupport())
            PrintAttachment(file, true);
        else
            AddFileToAttachmentList(file, true);
    }
}

bool TAttachmentListView::AddCopyOf(const QString &file, const QString &name)
{
    const QString work = m_form._host.WorkFolder();
    // Without a work folder, or when the source is not a file, nothing is copied.
    if (work.isEmpty() || !QFileInfo(file).isFile())
        return false;
    // only the name: the viewer's caption never chooses the folder
    const QString wanted = QFileInfo(name.isEmpty() ? file : name).fileName();
    // A caption already in the list is refused before any copy is made.
    if (m_list.IndexOfCaption(wanted) >= 0)
        return false;
    // For example, if "reply.tif" is already taken in the work folder, the copy becomes
    // "reply_1.tif".
    const QString copy = freeNameIn(work, wanted);
    if (copy.isEmpty() || !replaceWithCopy(file, copy))
        return false;
    // When printing, the copy is removed whether or not the print worked. Only a result of 1
    // counts as success.
    if (m_form._host.TiffSupport()) {
        const bool printed = PrintAttachment(copy, true) == 1;
        QFile::remove(copy);
        return printed;
    }
    // The copy's possibly suffixed name must not be listed and its type must be accepted. It is
    // then added as created here, so closing the form removes it.
    if (m_list.IndexOfCaption(QFileInfo(copy).fileName()) < 0 &&
        TAttachmentList::IsSupportedAttachmentType(copy, false, m_form._host.ExtensionsList()) &&
        AddFileToAttachmentList(copy, true, true))
        return true;
    // Any path that did not list the copy removes it again.
    QFile::remove(copy);
    return false;
}

void TAttachmentListView::BuildOpenDialogFilter()
{
    // Kept so Retranslate can rename the filter without loading the extensions again.
    m_filterExtensions = m_form._host.LoadExtensions();
    m_filter = TAttachmentList::OpenDialogFilter(m_filterExtensions, text(80210), text(80220));
}

void TAttachmentListView::AttachActionExecute()
{
    if (m_form._viewLocked)
        return;
    // The attach action is disabled while the dialog is open and enabled again afterwards, even on
    // cancel.
    m_form.m_ui.AttachAction->setEnabled(false);
    if (m_filter.isEmpty())
        BuildOpenDialogFilter();
    const QString file = m_form.attachmentDialogs().OpenDocument(&m_form, TAttachmentList::DialogNameFilters(m_filter));
    if (!file.isEmpty()) {
        // The wait box is shown and updates are switched off only while the chosen file is added.
        m_form.ShowSendWait(text(304));
        m_form.setUpdatesEnabled(false);
        AddDocuments({file});
        m_form.setUpdatesEnabled(true);
        m_form.CloseSendWait();
        m_form.UpdateFormState();
    }
    m_form.m_ui.AttachAction->setEnabled(true);
}

bool TAttachmentListView::dropFiles(const QStringList &dropped)
{
    if (m_form._viewLocked)
        return false;
    QStringList files;
    // Files whose name matches an existing caption are skipped.
    for (const QString &file : dropped)
        if (m_list.IndexOfCaption(QFileInfo(file).fileName()) < 0)
            files << file;
    // A drop made only of duplicates still counts as handled, so the drop event is accepted.
    if (files.isEmpty())
        return true;
    if (GetFaxBodyTextStyle() == 1)
        m_form.m_ui.RETxtFax->setFocus();
    else
        m_form.m_ui.UmTxtFax->setFocus();
    m_form.ShowSendWait(text(304));
    for (const QString &file : std::as_const(files)) {
        if (m_form._host.TiffSupport()) {
            // The flag is set before each print and cleared only after the whole loop.
            m_form._FileWasPrintedFromDragDrop = true;
            PrintAttachment(file, true);
        } else {
            AddFileToAttachmentList(file, true);
        }
    }
    m_form.UpdateFormState();
    m_form.CloseSendWait();
    m_form._FileWasPrintedFromDragDrop = false;
    return true;
}

void TAttachmentListView::DeleteSelected()
{
    if (m_form._viewLocked)
        return;
    // Remove hands back the removed entries. A file goes from disk only when MayDeleteFile allows
    // it for the work folder.
    const QList<TAttachmentEntry> removed = m_list.Remove(SelectedIndexes());
    const QString work = m_form._host.WorkFolder();
    for (const TAttachmentEntry &e : removed)
        if (TAttachmentList::MayDeleteFile(e, work))
            QFile::remove(e.FullPath());
    Refresh();
    m_form.UpdateFormState();
    m_form.renewPreviewAction();
}

void TAttachmentListView::showError(const QString &message)
{
    ShowSystemMessageBox(&m_form, text(ComposeTexts::kSendError), message, TMessageIcon::Error);
}

bool TAttachmentListView::askReplace(const QString &file)
{
    // No question is asked when the target does not exist. Otherwise the result is true only for
    // Yes.
    if (!QFileInfo::exists(file))
        return true;
    return ShowStandardMessageBox(&m_form, text(20030), text(20031), 0, true) == mrYes;
}

QString TAttachmentListView::sourceFile(const TAttachmentEntry &entry, bool &temporary)
{
    temporary = false;
    // A local entry's own file is used in place and is not temporary.
    if (entry.IsLocal())
        return entry.FullPath();
    const QString work = m_form._host.WorkFolder();
    if (work.isEmpty())
        return QString();
    // The work folder is joined by plain concatenation, so it is expected to end with a separator;
    // the same holds wherever it is joined below.
    const QString fetched = work + QString::fromLatin1(kFetchedAttachment);
    // Removing the old fetch first ensures a failed fetch cannot leave an earlier attachment
    // behind under this name.
    QFile::remove(fetched);
    TErrorObject error;
    if (!m_form._transportLayer ||
        !m_form._transportLayer->SaveAttachmentFromMail(m_form._currentMessageId, entry.caption, fetched, error)) {
        showError(error.FErrorMessage);
        return QString();
    }
    // The caller must remove a temporary file once it is finished with it.
    temporary = true;
    return fetched;
}

void TAttachmentListView::SaveAttachmentAs()
{
    const QList<int> rows = SelectedIndexes();
    // Saving works only with exactly one selected row.
    if (rows.size() != 1)
        return;
    const TAttachmentEntry entry = m_list.At(rows.first());
    const QStringList filters{text(kTiffFiles) + QStringLiteral(" (*.tiff *.tif)")};
    // A stored message's entry is fetched straight into the chosen path under a wait cursor;
    // errors are shown in a message box.
    if (!entry.IsLocal()) {
        const QString target =
            m_form.attachmentDialogs().SaveFile(&m_form, entry.caption, QStringLiteral("tif"), filters);
        if (target.isEmpty())
            return;
        const TWaitCursor cursor;
        TErrorObject error;
        if (!m_form._transportLayer ||
            !m_form._transportLayer->SaveAttachmentFromMail(m_form._currentMessageId, entry.caption, target, error))
            showError(error.FErrorMessage);
        return;
    }
    const QString target =
        m_form.attachmentDialogs().SaveFile(&m_form, entry.FullPath(), QStringLiteral("tif"), filters);
    // A cancelled dialog, or saving a file onto itself, does nothing.
    if (target.isEmpty() || QFileInfo(target).absoluteFilePath() == QFileInfo(entry.FullPath()).absoluteFilePath())
        return;
    if (!askReplace(target))
        return;
    // A copy for the user: the entry keeps pointing at its own file, so the form never deletes
    // the user's copy when it cleans up.
    replaceWithCopy(entry.FullPath(), target);
}

void TAttachmentListView::ShowAsPdf()
{
    const QList<int> rows = SelectedIndexes();
    if (rows.size() != 1)
        return;
    const TWaitCursor cursor;
    bool temporary = false;
    // A stored entry is fetched into the work folder and marked temporary.
    const QString source = sourceFile(m_list.At(rows.first()), temporary);
    if (source.isEmpty())
        return;
    // A PDF is shown as it is, only when DesktopOpening::MayOpen agrees. A fetched one is kept in
    // m_shownFiles for later removal.
    if (isPdf(source)) {
        if (temporary)
            m_shownFiles << source;
        if (DesktopOpening::MayOpen(&m_form, source, m_list.At(rows.first()).caption))
            m_form.attachmentDialogs().ShowPdf(&m_form, source, true);
        return;
    }
    // Made in the work folder: a PDF of the same name beside the user's document may be theirs.
    if (m_form._host.WorkFolder().isEmpty())
        return;
    // For example, a work folder "W/" and source "scan.tif" give "W/scan.pdf". The old file is
    // removed first, so its existence afterwards means the conversion wrote it.
    const QString pdf = withPdfExtension(m_form._host.WorkFolder() + QFileInfo(source).fileName());
    QFile::remove(pdf);
    TTIFFConversion::ConvertTIFFToPDF(source, pdf);
    // A fetched TIFF is needed only for the conversion.
    if (temporary)
        QFile::remove(source);
    if (!QFileInfo::exists(pdf))
        return;
    // The same PDF is listed once, however often it is shown.
    if (!m_shownFiles.contains(pdf))
        m_shownFiles << pdf;
    m_form.attachmentDialogs().ShowPdf(&m_form, pdf, true);
}

void TAttachmentListView::RemoveShownFiles()
{
    // Every file that was shown goes, whether fetched or converted, and the list starts empty
    // again.
    for (const QString &file : std::as_const(m_shownFiles))
        QFile::remove(file);
    m_shownFiles.clear();
}

void TAttachmentListView::SaveAsPdf()
{
    const QList<int> rows = SelectedIndexes();
    if (rows.size() != 1)
        return;
    const TAttachmentEntry entry = m_list.At(rows.first());
    bool temporary = false;
    const QString source = sourceFile(entry, temporary);
    if (source.isEmpty())
        return;
    // The proposed name comes from the local path, or from the caption for a stored entry.
    const QString proposed = withPdfExtension(entry.IsLocal() ? entry.FullPath() : entry.caption);
    const QString target = m_form.attachmentDialogs().SaveFile(&m_form, proposed, QStringLiteral("pdf"),
                                                               {text(kPdfFiles) + QStringLiteral(" (*.pdf *.PDF)")});
    // Nothing is written on cancel, on a target equal to the source, or when the user refuses the
    // replace.
    if (!target.isEmpty() && QFileInfo(target).absoluteFilePath() != QFileInfo(source).absoluteFilePath() &&
        askReplace(target)) {
        const TWaitCursor cursor;
        if (isPdf(source)) {
            replaceWithCopy(source, target);
        } else if (!m_form._host.WorkFolder().isEmpty()) {
            // the user's file is replaced only by a complete PDF
            const QString pdf =
                m_form._host.WorkFolder() + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
            if (TTIFFConversion::ConvertTIFFToPDF(source, pdf) > 0)
                replaceWithCopy(pdf, target);
            QFile::remove(pdf);
        }
    }
    // A fetched source is removed on every path after sourceFile succeeded.
    if (temporary)
        QFile::remove(source);
}

void TAttachmentListView::OpenSelected()
{
    const QList<int> rows = SelectedIndexes();
    if (rows.isEmpty())
        return;
    // With several rows selected, only the first one is opened.
    const TAttachmentEntry entry = m_list.At(rows.first());
    // Entries without a folder have no file to open.
    if (entry.folder.isEmpty() || !DesktopOpening::MayOpen(&m_form, entry.FullPath(), entry.caption))
        return;
    m_form.attachmentDialogs().OpenFile(entry.FullPath());
}

void TAttachmentListView::SetView(int view)
{
    // The view is clamped: 7 becomes 3 and -1 becomes 0.
    m_view = qBound(0, view, 3);
    m_views[m_view]->setChecked(true);
    // Only the details view shows the header and the size and type columns.
    const bool details = m_view == 3;
    m_tree->setHeaderHidden(!details);
    m_tree->setColumnHidden(1, !details);
    m_tree->setColumnHidden(2, !details);
    // Large icons are 32 pixels; every other view uses 16.
    const int icon = m_view == 0 ? 32 : 16;
    m_tree->setIconSize(QSize(icon, icon));
}

void TAttachmentListView::SetViewMenuVisible(bool visible) { m_viewMenu->menuAction()->setVisible(visible); }

void TAttachmentListView::DeleteLocalAttachmentFiles()
{
    // TAttachmentList decides from the work folder which files the form made.
    for (const QString &file : m_list.FilesToRemove(m_form._host.WorkFolder()))
        QFile::remove(file);
}

void TAttachmentListView::showPopup(const QPoint &pos)
{
    // Enabling is worked out fresh each time, from the selection and lock at that moment.
    UpdatePopupState();
    // The tree reports the request in viewport coordinates, so the position is mapped from the
    // viewport.
    m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
}

void TAttachmentListView::UpdatePopupState()
{
    const QList<int> rows = SelectedIndexes();
    const bool locked = m_form._viewLocked;
    m_add->setEnabled(!locked);
    m_delete->setEnabled(!locked && !rows.isEmpty());
    // Save, show and save-as-PDF need exactly one selected entry whose complete flag is set.
    const bool one = rows.size() == 1 && m_list.At(rows.first()).complete;
    for (QAction *a : {m_save, m_pdfShow, m_pdfSave})
        a->setEnabled(one);
}

QMimeData *TAttachmentListView::DragData() const
{
    // entries of a stored message have no file of their own to hand out
    if (m_list.Count() == 0 || !m_list.At(0).IsLocal())
        return nullptr;
    QList<QUrl> urls;
    for (int i : SelectedIndexes())
        if (!m_list.At(i).folder.isEmpty())
            urls << QUrl::fromLocalFile(m_list.At(i).FullPath());
    if (urls.isEmpty())
        return nullptr;
    // The caller owns the result; startDragOut hands it to the QDrag.
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void TAttachmentListView::startDragOut()
{
    QMimeData *data = DragData();
    if (!data)
        return;
    auto *drag = new QDrag(m_tree);
    drag->setMimeData(data);
    // exec blocks until the drag ends. While it runs, the flag makes the filter refuse the list's
    // own files dropped back onto the form.
    m_dragging = true;
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_dragging = false;
}

bool TAttachmentListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form || watched == m_tree->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto *e = static_cast<QDragMoveEvent *>(event);
            // the list's own entries dragged out never come back in
            if (!m_form._viewLocked && !m_dragging && !droppedFiles(e->mimeData()).isEmpty()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            // dropFiles returns false when the view is locked; the event is then passed on
            // unhandled.
            if (!m_dragging && dropFiles(droppedFiles(e->mimeData()))) {
                e->acceptProposedAction();
                return true;
            }
        }
    }
    // The Delete key is consumed only while the view is unlocked.
    if (watched == m_tree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && !m_form._viewLocked) {
        DeleteSelected();
        return true;
    }
    if (watched == m_tree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton)
                m_pressPos = e->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPoint moved = e->position().toPoint() - m_pressPos;
            // A drag starts only with the left button held, a selection present and the distance
            // exceeded. The move event is then consumed.
            if ((e->buttons() & Qt::LeftButton) && !SelectedIndexes().isEmpty() &&
                (qAbs(moved.x()) > kDragDistance || qAbs(moved.y()) > kDragDistance)) {
                startDragOut();
                return true;
            }
        }
    }
    // All other events go to the base filter unchanged.
    return QObject::eventFilter(watched, event);
}
