#include "platform/system/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the object; -1 while no object exists.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;
std::array<struct sigaction, kSignals.size()> g_former{};
bool g_objectExists = false;
bool g_ignoreLater = false;

extern "C" void onTerminationSignal(int number)
{
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a request to end: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool TTerminationSignals::CatchFromNow()
{
    if (g_writeEnd >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_former[i]);
    }
    return true;
}

TTerminationSignals::TTerminationSignals(QObject *parent) : QObject(parent)
{
    if (g_objectExists || !CatchFromNow())
        return;
    g_objectExists = true;
    // Signals that came before are in the pipe already: the notifier reports them at once.
    m_notifier = new QSocketNotifier(qintptr(g_readEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TTerminationSignals::readPipe);
}

void TTerminationSignals::IgnoreLaterSignals() { g_ignoreLater = true; }

TTerminationSignals::~TTerminationSignals()
{
    if (!m_notifier)
        return;
    g_objectExists = false;
    if (g_ignoreLater) {
        // The handler stays and writes into the pipe nobody reads any more (it never blocks); the
        // pipe stays open, so that a handler running right now never writes into a reused descriptor.
        delete m_notifier;
        m_notifier = nullptr;
        return;
    }
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_former[i], nullptr);
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void TTerminationSignals::readPipe()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t got = ::read(g_readEnd, numbers, sizeof numbers);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit Received(int(numbers[i]));
    }
}
