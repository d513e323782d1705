#pragma once

#include <QString>
#include <QStringList>

class IWordHost;

// What the Word add-in shows: boxes and the mail-merge window. A seam, so the add-in's logic is
// tested without windows; the host simulator prints instead.
class IWordAddinUi
{
public:
    virtual ~IWordAddinUi() = default;
    // A plain message box.
    virtual void ShowMessage(const QString &text) = 0;
    // A message box with an OK button only and a caption.
    virtual void ShowMessageBox(const QString &text, const QString &caption) = 0;
    // Frees an open mail-merge window (not while its run still sends) and opens a new one over the
    // host's active document, its field choices filled with `fieldNames`.
    virtual void OpenMailMergeForm(IWordHost &host, const QStringList &fieldNames) = 0;
    virtual void CloseMailMergeForm() = 0;
};
