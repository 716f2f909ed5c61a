#include "daemon/pty_session.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quenmar::standin::daemon {

void ReplayBuffer::append(uint64_t counter, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_chunks.push_back({counter, bytes});
    m_bytes += bytes.size();
    // Keep the newest chunk even when it alone is over budget, trimmed from the front.
    while (m_bytes > m_budget && m_chunks.size() > 1) {
        m_bytes -= m_chunks.front().bytes.size();
        m_chunks.pop_front();
    }
    if (m_bytes > m_budget) {
        Chunk &only = m_chunks.front();
        only.bytes = only.bytes.right(m_budget);
        m_bytes = only.bytes.size();
    }
}

QByteArray ReplayBuffer::contents() const
{
    QByteArray out;
    out.reserve(m_bytes);
    for (const Chunk &c : m_chunks)
        out.append(c.bytes);
    return out;
}

PtySession::PtySession(QObject *parent) : QObject(parent) {}

PtySession::~PtySession()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

void PtySession::start(const Spec &spec)
{
    m_cols = spec.cols;
    m_rows = spec.rows;
    struct winsize ws
    {
    };
    ws.ws_col = uint16_t(spec.cols);
    ws.ws_row = uint16_t(spec.rows);

    // Everything the child needs is prepared before the fork: only async-signal-safe calls after it.
    std::vector<QByteArray> argStore;
    argStore.push_back(spec.program.toLocal8Bit());
    for (const QString &a : spec.arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    QStringList overridden;
    for (const QString &e : spec.environment)
        overridden << e.section(QLatin1Char('='), 0, 0);
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!overridden.contains(QString::fromLocal8Bit(entry.left(entry.indexOf('=')))))
            envStore.push_back(entry);
    }
    for (const QString &e : spec.environment)
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray cwd = spec.cwd.toLocal8Bit();
    const QByteArray failText = "quenmar: cannot run " + argStore[0] + "\r\n";

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        throw std::runtime_error(std::string("cannot open a terminal: ") + std::strerror(errno));
    if (pid == 0) {
        if (!cwd.isEmpty() && ::chdir(cwd.constData()) != 0)
            _exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::execvpe(argv[0], argv.data(), envp.data());
        ssize_t ignored = ::write(STDERR_FILENO, failText.constData(), size_t(failText.size()));
        (void)ignored;
        _exit(127);
    }
    m_pid = pid;
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtySession::readAvailable);
    m_reaper = new QTimer(this);
    m_reaper->setInterval(100);
    connect(m_reaper, &QTimer::timeout, this, &PtySession::reap);
    m_reaper->start();
}

void PtySession::readAvailable()
{
    char buf[65536];
    for (int round = 0; round < 4; ++round) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            Q_EMIT output(QByteArray(buf, qsizetype(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // EIO (every slave closed) or end of file.
        m_eof = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        reap();
        return;
    }
}

void PtySession::reap()
{
    if (m_reaped || m_pid <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return;
    m_reaped = true;
    if (r == m_pid) {
        if (WIFEXITED(status))
            m_code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            m_code = 128 + WTERMSIG(status);
    } else {
        m_code = 255;
    }
    // Drain what the program wrote before it ended.
    if (!m_eof) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            Q_EMIT output(QByteArray(buf, qsizetype(n)));
        }
    }
    finish();
}

void PtySession::finish()
{
    if (m_exited)
        return;
    m_exited = true;
    if (m_reaper)
        m_reaper->stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    Q_EMIT exited(m_code);
}

void PtySession::write(const QByteArray &bytes)
{
    if (!running() || bytes.isEmpty())
        return;
    // A program that stops reading its terminal does not make the daemon hold unbounded input.
    constexpr qsizetype kMaxPendingInput = 4 * 1024 * 1024;
    if (m_pendingWrite.size() + bytes.size() > kMaxPendingInput)
        return;
    m_pendingWrite.append(bytes);
    auto flush = [this] {
        while (!m_pendingWrite.isEmpty()) {
            const ssize_t n = ::write(m_master, m_pendingWrite.constData(), size_t(m_pendingWrite.size()));
            if (n > 0) {
                m_pendingWrite.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            m_pendingWrite.clear();
            break;
        }
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(!m_pendingWrite.isEmpty() && running());
    };
    if (!m_writeNotifier) {
        m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
        m_writeNotifier->setEnabled(false);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, flush);
    }
    flush();
}

void PtySession::resize(int cols, int rows)
{
    m_cols = cols;
    m_rows = rows;
    if (!running())
        return;
    struct winsize ws
    {
    };
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    ::ioctl(m_master, TIOCSWINSZ, &ws);
}

void PtySession::terminate(int graceMs)
{
    if (!running())
        return;
    const pid_t pid = m_pid;
    ::kill(-pid, SIGHUP);
    ::kill(pid, SIGHUP);
    QTimer::singleShot(graceMs, this, [this, pid] {
        if (running() && m_pid == pid) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    });
}

} // namespace quenmar::standin::daemon
