#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QTextEdit;
class QWidget;

// The signatures of the rich-text body: the pop-up menu of the signatures button (new,
// and per signature insert, edit, delete) and the operations behind it.
class TSignatureMenu : public QObject
{
    Q_OBJECT

public:
    TSignatureMenu(QWidget *owner, QTextEdit *editor);

    // The signatures button: the editor for a new signature when none exists, else the menu.
    void btnAddSignatureClick();
    void BuildSignatureMenu();
    // Appends the signature after two new paragraphs; false when its file cannot be read.
    bool InsertSignature(const QString &name);
    void CreateSignature();
    void EditSignature(const QString &name);
    // Deletes the signature's file once the user agrees; true when it is gone.
    bool DeleteSignatureFile(const QString &name);

    QMenu *pmSignatures = nullptr;

private:
    void runEditor(const QString &name);

    QWidget *m_owner;
    QTextEdit *m_editor;
};
