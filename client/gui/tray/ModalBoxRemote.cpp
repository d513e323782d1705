/*
 * A 50 ms timer drives poll. Poll first writes the sorted object names of the visible top-level
 * windows to the "windows" file, but only when they changed. It then looks for the active modal
 * widget or, failing that, a visible window flagged with kNoticeProperty. The first time a box is
 * seen, its owner's name goes to "above" and its caption and text to "shown". When an "answer"
 * file can be removed, the box is given its default action. The constructor also installs a
 * balloon witness that appends each tray balloon as a line of JSON.
 */
#include "client/gui/tray/ModalBoxRemote.h"

#include "client/core/MainWindowHooks.h"
#include "commons_clients/forms/DialogPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

TModalBoxRemote *TModalBoxRemote::CreateFromEnvironment(QObject *parent)
{
    const QString folder = qEnvironmentVariable(kEnvironmentName);
    // No remote exists when the folder is not set or does not exist, so poll never runs without a
    // place to write.
    if (folder.isEmpty() || !QDir(folder).exists())
        return nullptr;
    return new TModalBoxRemote(folder, parent);
}

TModalBoxRemote::TModalBoxRemote(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &TModalBoxRemote::poll);
    m_timer->start(50);
    const QString balloons = QDir(folder).filePath(QStringLiteral("balloons"));
    // The path is captured by value. The file is opened in append mode for each balloon and closed
    // again, so each line reaches the disk on its own.
    TMainWindowHooks::SetBalloonWitness([balloons](const QString &title, const QString &text, bool error) {
        QFile file(balloons);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(QJsonObject{{"title", title}, {"text", text}, {"error", error}})
                           .toJson(QJsonDocument::Compact) +
                       '\n');
    });
}

void TModalBoxRemote::reportWindows()
{
    QStringList windows;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            windows << widget->objectName();
    windows.sort();
    // Skips the write when the list is unchanged, so the file changes only when the windows do.
    if (windows == m_windows)
        return;
    m_windows = windows;
    // QSaveFile replaces the file as a whole on commit, so a reader never sees a half-written
    // list.
    QSaveFile file(QDir(m_folder).filePath(QStringLiteral("windows")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(windows.join(QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

void TModalBoxRemote::poll()
{
    reportWindows();
    QWidget *box = QApplication::activeModalWidget();
    // A box about a job waits for nobody, but a user would answer it all the same.
    if (!box)
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->property(kNoticeProperty).toBool()) {
                box = widget;
                break;
            }
    if (!box)
        return;
    const QDir folder(m_folder);
    // m_reported is a QPointer and turns null when its box is deleted. A later box therefore
    // always counts as new and is reported.
    if (box != m_reported) {
        m_reported = box;
        QString text = box->windowTitle();
        if (auto *message = qobject_cast<QMessageBox *>(box))
            text += QLatin1Char('\n') + message->text();
        else
            for (const QLabel *label : box->findChildren<QLabel *>())
                text += QLatin1Char('\n') + label->text();
        // The window the box stays above (its owner), empty for a box of its own. Written before
        // the box's text, which is what a test waits for.
        QSaveFile above(folder.filePath(QStringLiteral("above")));
        if (above.open(QIODevice::WriteOnly)) {
            above.write(box->parentWidget() ? box->parentWidget()->window()->objectName().toUtf8() : QByteArray());
            above.commit();
        }
        QSaveFile shown(folder.filePath(QStringLiteral("shown")));
        if (shown.open(QIODevice::WriteOnly)) {
            shown.write(text.toUtf8());
            shown.commit();
        }
    }
    // The removal succeeds only when an answer file exists. Consuming the file means one answer
    // handles one box.
    if (!QFile::remove(folder.filePath(QStringLiteral("answer"))))
        return;
    if (auto *message = qobject_cast<QMessageBox *>(box)) {
        // Uses the default button if there is one, otherwise the first button. A message box with
        // no buttons at all is rejected.
        QAbstractButton *button = message->defaultButton();
        if (!button && !message->buttons().isEmpty())
            button = message->buttons().constFirst();
        if (button)
            button->click();
        else
            message->reject();
    } else if (auto *dialog = qobject_cast<QDialog *>(box))
        dialog->accept();
    else
        box->close();
}
