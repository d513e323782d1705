#pragma once

#include "client/compose/AttachmentList.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class IAttachmentDialogs;
class QAction;
class QActionGroup;
class QMenu;
class QMimeData;
class QTreeWidget;
class TFaxForm;

// The compose window's documents: the attachment list with its pop-up menu, adding by dialog
// and by drop, deleting, saving, showing and saving as PDF, opening, sorting, views, dragging
// entries out as files, and the clean-up when the form closes. The entries live in a
// TAttachmentList; the tree shows them.
class TAttachmentListView : public QObject
{
    Q_OBJECT
public:
    TAttachmentListView(TFaxForm &form, QTreeWidget *tree);
    ~TAttachmentListView() override;

    TAttachmentList &List() { return m_list; }
    const TAttachmentList &List() const { return m_list; }

    // Lists an existing file of an accepted type (an entry of the same name stays as it was);
    // createdHere: the form made the file and removes it when it closes.
    bool AddFileToAttachmentList(const QString &path, bool local, bool createdHere = false);
    // 1 when the document came back as fax pages, -1 when it is missing, empty or not converted.
    int PrintAttachment(const QString &fileName, bool showMessages);
    // Adds documents as the user chose or dropped them: printed when the client converts, else listed.
    void AddDocuments(const QStringList &files);
    // Adds a file the form does not own (the fax a reply answers) as a document, through a copy in
    // the work folder under the name the user knows: printed when the client converts (the copy
    // goes once printed), else listed when its type is accepted and removed with the form.
    bool AddCopyOf(const QString &file, const QString &name);
    void AttachActionExecute();
    void DeleteSelected();
    void SaveAttachmentAs();
    void ShowAsPdf();
    void SaveAsPdf();
    void OpenSelected();
    // The view of the pop-up: 0 large icons, 1 small icons, 2 list, 3 details.
    void SetView(int view);
    int View() const { return m_view; }
    void SetViewMenuVisible(bool visible);
    void BuildOpenDialogFilter();
    // Removes from disk the files this form made.
    void DeleteLocalAttachmentFiles();
    // Removes the PDFs that "Show as PDF" made; the form does so when it closes.
    void RemoveShownFiles();
    QList<int> SelectedIndexes() const;
    void Refresh();
    void Retranslate();

    QMenu *Popup() const { return m_popup; }
    // Enables the pop-up's items for the selection and the form's lock.
    void UpdatePopupState();
    // The selected entries' files for a drag out (the caller owns it); null when the list shows
    // a stored message or nothing with a file is selected.
    QMimeData *DragData() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPopup(const QPoint &pos);
    void startDragOut();
    bool dropFiles(const QStringList &files);
    void changed();
    // The source file of an entry; a stored message's entry is fetched into the work folder
    // first. Empty (after telling the user) when that fails.
    QString sourceFile(const TAttachmentEntry &entry, bool &temporary);
    bool askReplace(const QString &file);
    void showError(const QString &text);

    TFaxForm &m_form;
    QTreeWidget *m_tree;
    TAttachmentList m_list;
    QString m_filter;
    // The extensions the filter was built from: a language switch names them again without asking
    // the fax server.
    QStringList m_filterExtensions;
    int m_view = 3;
    QPoint m_pressPos;
    bool m_dragging = false;
    QMenu *m_popup = nullptr;
    QAction *m_add = nullptr, *m_delete = nullptr, *m_save = nullptr, *m_pdfSave = nullptr, *m_pdfShow = nullptr;
    QMenu *m_viewMenu = nullptr;
    QAction *m_views[4] = {};
    QActionGroup *m_viewGroup = nullptr;
    QStringList m_shownFiles;
};
