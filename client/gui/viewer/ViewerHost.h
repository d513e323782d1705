#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class TFaxFormCollection;

// What the fax viewer reaches outside itself. The program's defaults talk to GroupWise, the
// desktop and the controller; tests replace single members.
struct TViewerHost
{
    // A logged-in GroupWise account (IGWAccountPtr), or an invalid variant.
    std::function<QVariant()> GetGroupWiseAccount;
    // Setting BrowseFaxes.
    std::function<bool()> GetBrowseFaxes;
    // Runs a GroupWise Commander command and gives its answer; throws when there is none.
    std::function<QString(const QString &command)> ExecuteCommander;
    std::function<void()> RefreshGroupWise;
    // Opens the file with the desktop's program for its type; false when none could be started.
    std::function<bool(const QString &file)> OpenWithDesktop;
    // Lets the user pick the program that opens the file.
    std::function<bool(QWidget *owner, const QString &file)> OpenWithChooser;
    // The save dialog: the chosen path, or empty when cancelled.
    std::function<QString(QWidget *owner, const QString &name, const QString &filter)> ChooseSaveFile;
    // A new compose form for a reply: number, subject and an optional fax file to add, with the
    // name the user knows it by.
    std::function<void(const QString &faxNumber, const QString &subject, const QString &attachment,
                       const QString &attachmentName)>
        ReplyByFax;
    // The controller's open forms; null: viewers are not registered.
    std::function<TFaxFormCollection *()> Forms;
};

class TFaxForm;

// Fills a new compose form as the reply: the number, the subject (with the focus), and a copy of
// the fax file added as a document the user chose (printed or listed by the conversion rules).
void FillReplyForm(TFaxForm &form, const QString &faxNumber, const QString &subject, const QString &attachment,
                   const QString &attachmentName);

// The host in use (the program's defaults until a caller changes members).
TViewerHost &ViewerHost();
// The program's defaults.
TViewerHost DefaultViewerHost();
