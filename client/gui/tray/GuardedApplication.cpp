/*
 * Installs an application object whose every event delivery runs inside Guarded. Guarded catches
 * any exception a handler lets out, logs it with the receiver and the event type, and reports the
 * event as not handled.
 */
#include "client/gui/tray/GuardedApplication.h"

#include "client/faxserver/ClientLog.h"

#include <QEvent>

#include <exception>

namespace {

// A null receiver gives "(none)"; otherwise the class name, followed by the object name when one
// is set, e.g. "QPushButton btnSend".
QString receiverName(QObject *receiver)
{
    if (!receiver)
        return QStringLiteral("(none)");
    const QString name = receiver->objectName();
    const QString type = QString::fromLatin1(receiver->metaObject()->className());
    return name.isEmpty() ? type : type + u' ' + name;
}

} // namespace

TGuardedApplication::TGuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    return Guarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

bool TGuardedApplication::Guarded(QObject *receiver, QEvent *event, const std::function<bool()> &deliver)
{
    QString what;
    try {
        return deliver();
    } catch (const std::exception &e) {
        what = QString::fromLocal8Bit(e.what());
    } catch (...) {
        what = QStringLiteral("an exception of an unknown kind");
    }
    // A null event is logged with type -1.
    qCCritical(lcClient).noquote() << QStringLiteral("an event handler failed and was left (%1, event %2): %3")
                                          .arg(receiverName(receiver))
                                          .arg(event ? int(event->type()) : -1)
                                          .arg(what);
    return false;
}
