#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file dialogs of the compose form's documents and the desktop's "open"; tests replace them.
class IAttachmentDialogs
{
public:
    virtual ~IAttachmentDialogs() = default;

    // A document to add; empty when the user cancelled.
    virtual QString OpenDocument(QWidget *owner, const QStringList &nameFilters) = 0;
    // A file to save to, starting at `proposed`; empty when the user cancelled.
    virtual QString SaveFile(QWidget *owner, const QString &proposed, const QString &defaultSuffix,
                             const QStringList &nameFilters) = 0;
    // Opens the file in the program the desktop associates with its type; false when none did.
    virtual bool OpenFile(const QString &file) = 0;
    // Shows a PDF in the desktop's program or, when that cannot, in the program's own page window;
    // with `showMessages` a box says when nothing can show it.
    virtual void ShowPdf(QWidget *owner, const QString &pdf, bool showMessages) = 0;
};

// The desktop's file dialogs and file opener.
class TDefaultAttachmentDialogs : public IAttachmentDialogs
{
public:
    QString OpenDocument(QWidget *owner, const QStringList &nameFilters) override;
    QString SaveFile(QWidget *owner, const QString &proposed, const QString &defaultSuffix,
                     const QStringList &nameFilters) override;
    bool OpenFile(const QString &file) override;
    void ShowPdf(QWidget *owner, const QString &pdf, bool showMessages) override;
};
