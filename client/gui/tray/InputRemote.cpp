/*
 * Lets a peer on a local socket drive the program's widgets as a user would, and read what they
 * show. CreateFromEnvironment connects to the socket named by an environment variable. Each line
 * received is a JSON request, handled later from the event loop. Reading requests (state, texts,
 * sent, popup, get, grab) answer at once with a JSON line. Input requests (click, keys, key,
 * close) first find a target by its slash-separated path and check that it can take input. They
 * then run the input and answer either when it returns or, if a modal loop starts inside it, from
 * that loop.
 */
#include "client/gui/tray/InputRemote.h"

#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// A path part matches either the object name or the class name, so "QMessageBox" finds an unnamed
// box.
bool named(const QObject *object, const QString &name)
{
    return object->objectName() == name || QLatin1String(object->metaObject()->className()) == name;
}

// The last match wins: a window opened later (a box over its owner) stands in front.
QWidget *findWidget(const QString &path, QString &error)
{
    // Among top-level windows the last visible match is kept. In each later step the first visible
    // descendant matching the part wins, or the first match at all when none is visible. An empty
    // path, or any step without a match, ends with null and the error set.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QWidget *found = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!parts.isEmpty() && window->isVisible() && named(window, parts.first()))
            found = window;
    for (qsizetype i = 1; found && i < parts.size(); ++i) {
        QWidget *child = nullptr;
        for (QWidget *candidate : found->findChildren<QWidget *>())
            if (named(candidate, parts[i]) && (!child || (candidate->isVisible() && !child->isVisible())))
                child = candidate;
        found = child;
    }
    if (!found)
        error = QStringLiteral("no visible window or control %1").arg(path);
    return found;
}

QString plain(QString text)
{
    // Tags are stripped only from likely rich text, and every '&' is removed, so "<b>Fax</b>"
    // gives "Fax" and "&Send" gives "Send".
    if (Qt::mightBeRichText(text))
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.replace(QLatin1Char('&'), QString()).trimmed();
}

// What a user reads in a window: its title and the texts of its visible controls.
QStringList windowTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    // isVisibleTo ignores the window's own state, so a window not yet shown is still read as it
    // would appear.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        // The window itself is always read. Each tooltip is collected, and empty texts are dropped
        // below.
        if (!w->isVisibleTo(window) && w != window)
            continue;
        texts << w->toolTip();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            texts << group->title();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->placeholderText();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
        else if (auto *menu = qobject_cast<QMenu *>(w))
            for (QAction *action : menu->actions())
                texts << action->text();
    }
    QStringList out;
    for (const QString &text : texts)
        if (const QString p = plain(text); !p.isEmpty())
            out << p;
    return out;
}

QJsonObject describe(QWidget *w)
{
    QJsonObject d{{"name", w->objectName()},
                  {"class", QLatin1String(w->metaObject()->className())},
                  {"title", w->windowTitle()},
                  {"visible", w->isVisible()},
                  {"enabled", w->isEnabled()}};
    // The text is read from the first matching kind of control; buttons also report their checked
    // state.
    if (auto *label = qobject_cast<QLabel *>(w))
        d["text"] = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        d["text"] = button->text();
        d["checked"] = button->isChecked();
    } else if (auto *edit = qobject_cast<QLineEdit *>(w))
        d["text"] = edit->text();
    else if (auto *plainEdit = qobject_cast<QPlainTextEdit *>(w))
        d["text"] = plainEdit->toPlainText();
    else if (auto *textEdit = qobject_cast<QTextEdit *>(w))
        d["text"] = textEdit->toPlainText();
    else if (auto *box = qobject_cast<QMessageBox *>(w))
        d["text"] = box->text();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        d["text"] = combo->currentText();
    // Any item view also lists its rows: the display text of the first column of each row directly
    // under the root.
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
        QJsonArray rows;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            rows << view->model()->index(r, 0, view->rootIndex()).data().toString();
        d["rows"] = rows;
    }
    return d;
}

QModelIndex findItem(QAbstractItemView *view, const QString &text)
{
    QAbstractItemModel *model = view->model();
    // Columns are searched in order for an exact, case-sensitive display text, child rows
    // included; the first hit wins. No model, or no hit, gives an invalid index.
    for (int column = 0; model && column < model->columnCount(view->rootIndex()); ++column) {
        const QModelIndexList hits =
            model->match(model->index(0, column, view->rootIndex()), Qt::DisplayRole, text, 1,
                         Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive | Qt::MatchWrap);
        if (!hits.isEmpty())
            return hits.first();
    }
    return {};
}

Qt::KeyboardModifiers modifiersOf(const QString &names)
{
    Qt::KeyboardModifiers modifiers;
    // Names are matched as lowercase substrings, so "ctrl+shift" sets both modifiers.
    if (names.contains(QLatin1String("ctrl")))
        modifiers |= Qt::ControlModifier;
    if (names.contains(QLatin1String("shift")))
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

// Where a click of `request` on `target` lands: the widget under it and the point in it.
bool clickPoint(const QJsonObject &request, QWidget *target, QWidget *&surface, QPoint &at, QString &error)
{
    const QString path = request.value("path").toString();
    surface = target;
    // By default the click lands at the target's centre.
    at = target->rect().center();
    if (request.contains("item")) {
        auto *view = qobject_cast<QAbstractItemView *>(target);
        const QModelIndex index = view ? findItem(view, request.value("item").toString()) : QModelIndex();
        if (!index.isValid()) {
            error = QStringLiteral("%1 shows no item %2").arg(path, request.value("item").toString());
            return false;
        }
        // An item is scrolled into view first, and the click goes to the viewport, where the
        // item's rectangle lies.
        view->scrollTo(index);
        surface = view->viewport();
        at = view->visualRect(index).center();
    } else if (auto *menu = qobject_cast<QMenu *>(target)) {
        QAction *action = nullptr;
        // The last action whose plain text or object name equals the request's action is used; a
        // missing or disabled one fails.
        for (QAction *a : menu->actions())
            if (plain(a->text()) == request.value("action").toString() || a->objectName() == request.value("action"))
                action = a;
        if (!action || !action->isEnabled()) {
            error = QStringLiteral("%1 has no enabled item %2").arg(path, request.value("action").toString());
            return false;
        }
        at = menu->actionGeometry(action).center();
    }
    return true;
}

} // namespace

TInputRemote *TInputRemote::CreateFromEnvironment(QObject *parent)
{
    // Without the variable no remote is made. The connection is given five seconds; on failure the
    // socket is freed and null returned.
    const QString path = qEnvironmentVariable(kEnvironmentName);
    if (path.isEmpty())
        return nullptr;
    auto *socket = new QLocalSocket;
    socket->connectToServer(path);
    if (!socket->waitForConnected(5000)) {
        delete socket;
        return nullptr;
    }
    return new TInputRemote(socket, parent);
}

TInputRemote::TInputRemote(QLocalSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    // The socket is made without a parent and adopted here, so it is freed with the remote.
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &TInputRemote::readRequests);
}

// Requests are handled outside the signal: one may run a modal window's loop, in which the next
// ones must still arrive.
void TInputRemote::readRequests()
{
    while (m_socket->canReadLine()) {
        // A line that is not a JSON object gives an empty request. It reaches findWidget with an
        // empty path and is answered with an error.
        const QJsonObject request = QJsonDocument::fromJson(m_socket->readLine()).object();
        QTimer::singleShot(0, this, [this, request] {
            const QJsonObject reply = handle(request);
            // An empty reply means an input request that has already answered for itself.
            if (!reply.isEmpty())
                answer(reply);
        });
    }
}

void TInputRemote::answer(const QJsonObject &reply)
{
    // Each answer is one compact JSON line, flushed at once so the peer sees it without waiting.
    m_socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
}

QJsonObject TInputRemote::handle(const QJsonObject &request)
{
    const QString what = request.value("do").toString();
    const QString path = request.value("path").toString();
    QString error;
    const auto failed = [&error] { return QJsonObject{{"ok", false}, {"error", error}}; };

    // Each visible top-level window is described; a child label named lblText gives the text
    // shown. The active modal window's object name is returned, empty when there is none.
    if (what == QLatin1String("state")) {
        QJsonArray windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                QJsonObject d = describe(window);
                if (auto *label = window->findChild<QLabel *>(QStringLiteral("lblText")))
                    d["text"] = label->text();
                windows << d;
            }
        QWidget *modal = QApplication::activeModalWidget();
        return {{"ok", true}, {"windows", windows}, {"modal", modal ? modal->objectName() : QString()}};
    }
    if (what == QLatin1String("texts")) {
        QJsonArray texts;
        // Pairs of window name and text; tooltip windows are left out.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && !window->inherits("QTipLabel"))
                for (const QString &text : windowTexts(window))
                    texts << QJsonArray{window->objectName(), text};
        return {{"ok", true}, {"texts", texts}};
    }
    if (what == QLatin1String("sent")) {
        // Sent messages are listed only when the current GroupWise environment is the simulator;
        // otherwise the list is empty.
        auto office = std::dynamic_pointer_cast<TGroupWiseSimulatorEnvironment>(TGroupWiseEnvironment::Current());
        QJsonArray sent;
        for (const TGWSentRecord &record : office ? office->Simulator()->Spool() : QList<TGWSentRecord>())
            sent << QJsonObject{{"subject", record.Subject},
                                {"recipients", QJsonArray::fromStringList(record.Recipients)},
                                {"attachments", int(record.Attachments.size())}};
        return {{"ok", true}, {"sent", sent}};
    }
    if (what == QLatin1String("popup")) {
        // The tray icon's menu as a right click on the icon opens it.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && named(menu, path)) {
                // The menu opens at a fixed screen point.
                menu->popup(QPoint(40, 40));
                return {{"ok", true}};
            }
        error = QStringLiteral("no menu %1").arg(path);
        return failed();
    }

    QWidget *target = findWidget(path, error);
    if (!target)
        return failed();
    // Reading requests come before the input check, so they also work on hidden or disabled
    // targets.
    if (what == QLatin1String("get"))
        return {{"ok", true}, {"widget", describe(target)}};
    if (what == QLatin1String("grab")) {
        // ok is false when the image cannot be saved to the given file.
        const bool saved = target->grab().save(request.value("file").toString());
        return {{"ok", saved}};
    }

    // Input goes only where a user could give it.
    if (!target->isVisible() || !target->isEnabled() || !target->window()->isEnabled()) {
        error = QStringLiteral("%1 is hidden or disabled").arg(path);
        return failed();
    }
    std::function<void()> input;
    const Qt::KeyboardModifiers modifiers = modifiersOf(request.value("modifiers").toString());
    if (what == QLatin1String("spot")) {
        // Where a click would land in the native window, for a test that clicks through the
        // display server as a user's mouse does (the input then waits in the event queue).
        QWidget *surface = nullptr;
        QPoint at;
        if (!clickPoint(request, target, surface, at, error))
            return failed();
        QWidget *window = surface->window();
        // A window not yet exposed has no place on the screen to click, so the request fails until
        // it is.
        if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
            error = QStringLiteral("%1 is not on the screen yet").arg(path);
            return failed();
        }
        const QPoint inWindow = surface->mapTo(window, at);
        const QPoint global = surface->mapToGlobal(at);
        // The window id is returned, with the point both relative to that window and on the
        // screen.
        return {{"ok", true},
                {"window", QString::number(window->winId())},
                {"x", inWindow.x()},
                {"y", inWindow.y()},
                {"globalX", global.x()},
                {"globalY", global.y()}};
    }
    if (what == QLatin1String("click")) {
        QWidget *surface = nullptr;
        QPoint at;
        if (!clickPoint(request, target, surface, at, error))
            return failed();
        // "double" adds a double click after the single one; any button other than "right" is the
        // left.
        const bool twice = request.value("double").toBool();
        const Qt::MouseButton button =
            request.value("button").toString() == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton;
        // Guarded, since the click itself may delete the widget; the later steps check for that.
        QPointer<QWidget> where = surface;
        input = [where, at, twice, button, modifiers] {
            if (!where)
                return;
            QTest::mouseClick(where, button, modifiers, at);
            // the display server's right click also asks for the context menu
            if (button == Qt::RightButton && where) {
                QContextMenuEvent menu(QContextMenuEvent::Mouse, at, where->mapToGlobal(at), modifiers);
                QApplication::sendEvent(where, &menu);
            }
            // a view takes a double click on the item the first click pressed
            if (twice && where)
                QTest::mouseDClick(where, button, modifiers, at);
        };
    } else if (what == QLatin1String("keys")) {
        QPointer<QWidget> where = target;
        const QString text = request.value("text").toString();
        input = [where, text] {
            if (!where)
                return;
            where->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(where, text);
        };
    } else if (what == QLatin1String("key")) {
        const QKeySequence sequence = QKeySequence::fromString(request.value("key").toString());
        if (sequence.isEmpty()) {
            error = QStringLiteral("no key %1").arg(request.value("key").toString());
            return failed();
        }
        QPointer<QWidget> where = target;
        // Only the first key of the sequence is pressed: "Ctrl+S, X" presses Ctrl+S alone.
        const QKeyCombination key = sequence[0];
        input = [where, key] {
            if (!where)
                return;
            if (QApplication::focusWidget() != where)
                where->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(where, key.key(), key.keyboardModifiers());
        };
    } else if (what == QLatin1String("close")) {
        // The close button of the window's title bar.
        QPointer<QWidget> where = target->window();
        // Closing goes through the window's close handling, as the title bar button does.
        input = [where] {
            if (where)
                where->close();
        };
    } else {
        error = QStringLiteral("unknown request %1").arg(what);
        return failed();
    }
    // Answered when the input is handled, or as soon as a loop inside it (a modal window) runs.
    auto answered = std::make_shared<bool>(false);
    // Queued before the input runs, so it fires only inside a loop the input starts, answering
    // inLoop. When the input returns first, the answer below is sent, and the later timer finds it
    // already answered.
    QTimer::singleShot(0, this, [this, answered] {
        if (*answered)
            return;
        *answered = true;
        answer({{"ok", true}, {"inLoop", true}});
    });
    input();
    if (!*answered) {
        *answered = true;
        answer({{"ok", true}});
    }
    // Empty, so readRequests sends nothing more.
    return {};
}
