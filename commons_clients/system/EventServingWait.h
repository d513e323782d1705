#pragma once

#include <QObject>

#include <QtGlobal>

#include <functional>

// A blocking exchange with a server, run so that the program keeps answering meanwhile: called on
// the GUI thread, the work runs on a thread of its own while the GUI thread serves every event,
// the pipe, window messages and the user's input alike. On any other thread the work simply runs.
// The work must create and end its sockets itself and must not touch widgets. An exception it
// throws is thrown again here.
//
// What the user does meanwhile runs nested inside the wait. Windows closed then are freed only
// once the outermost wait has returned (their code may be the one waiting). Background work never
// waits here: it runs as jobs of TJobQueue.
namespace EventServingWait {

void Run(const std::function<void()> &work);
// A wait of the GUI thread is on the stack.
bool Waiting();

// The program is quitting: every socket of a running exchange is shut down, every nested wait is
// told to return (TNestedWait), every job's wait ends (TJobQueue), and no exchange starts any
// more (Run returns without running its work).
void CancelAll();
bool Cancelled();
// Exchanges may start again (a new main window in the same process, as in tests).
void Resume();

// Any wait of the GUI thread that serves events while code below it on the stack waits: a nested
// event loop, a modal box or dialog, a wait in steps. While one lives, Waiting() is true and
// windows closed meanwhile are only freed once the outermost has ended. When the program quits
// (CancelAll, also when the wait starts later), `quit` is called once on the GUI thread: it must
// make the wait return soon (quit its loop, reject its dialog); a wait in steps also looks at
// Cancelled(). Made on another thread it registers nothing.
class TNestedWait
{
public:
    explicit TNestedWait(std::function<void()> quit = {});
    ~TNestedWait();
    TNestedWait(const TNestedWait &) = delete;
    TNestedWait &operator=(const TNestedWait &) = delete;

private:
    quint64 m_id = 0;
};

// Holds back the freeing of one object while it lives: a job that waits keeps the window it works
// on, which may be closed meanwhile and is freed (deleteLater) once the job lets it go.
class TDeletionPin
{
public:
    explicit TDeletionPin(QObject *object);
    ~TDeletionPin();
    TDeletionPin(const TDeletionPin &) = delete;
    TDeletionPin &operator=(const TDeletionPin &) = delete;

private:
    QObject *m_object = nullptr;
};

// Registers the socket of a running exchange for CancelAll while it lives; it must end before
// the socket is closed. A descriptor of -1 registers nothing.
class TCancellableSocket
{
public:
    TCancellableSocket() = default;
    ~TCancellableSocket() { Watch(-1); }
    TCancellableSocket(const TCancellableSocket &) = delete;
    TCancellableSocket &operator=(const TCancellableSocket &) = delete;

    // Watches this descriptor instead of the one before; shut down at once when the program is
    // already quitting.
    void Watch(qintptr descriptor);

private:
    qintptr m_descriptor = -1;
};

} // namespace EventServingWait
