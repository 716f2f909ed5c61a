#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace quenmar::standin::daemon {

// Recent output of one session, bounded by a byte budget. Each chunk keeps the counter of the
// output frame that carried it, so a snapshot says exactly which counter it covers.
class ReplayBuffer final
{
public:
    explicit ReplayBuffer(qsizetype budget) : m_budget(budget) {}

    void append(uint64_t counter, const QByteArray &bytes);
    bool isEmpty() const { return m_chunks.empty(); }
    qsizetype size() const { return m_bytes; }
    // The buffered bytes, oldest first, and the counter of the newest chunk (0 when empty).
    QByteArray contents() const;
    uint64_t upto() const { return m_chunks.empty() ? 0 : m_chunks.back().counter; }

private:
    struct Chunk
    {
        uint64_t counter;
        QByteArray bytes;
    };
    std::deque<Chunk> m_chunks;
    qsizetype m_budget;
    qsizetype m_bytes = 0;
};

// One program running on a pseudo-terminal. Output is read as it comes and reported with a
// strictly increasing counter; the exit is reported once, after the last output.
class PtySession final : public QObject
{
    Q_OBJECT
public:
    struct Spec
    {
        QString program;       // executable; resolved through PATH
        QStringList arguments; // argv[1..]
        QString cwd;
        QStringList environment; // "KEY=value" entries added to the daemon's own
        int cols = 80;
        int rows = 24;
    };

    explicit PtySession(QObject *parent = nullptr);
    ~PtySession() override;

    // Throws std::runtime_error when the terminal cannot be made or the fork fails. A program
    // that cannot be executed exits with code 127 (after printing why).
    void start(const Spec &spec);
    void write(const QByteArray &bytes);
    void resize(int cols, int rows);
    // Hang-up to the process group; a kill follows when it is still alive after `graceMs`.
    void terminate(int graceMs = 2000);

    bool running() const { return m_pid > 0 && !m_exited; }
    pid_t pid() const { return m_pid; }
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }

Q_SIGNALS:
    void output(const QByteArray &bytes);
    void exited(int code);

private:
    void readAvailable();
    void reap();
    void finish();

    int m_master = -1;
    pid_t m_pid = -1;
    int m_cols = 80;
    int m_rows = 24;
    bool m_eof = false;
    bool m_reaped = false;
    bool m_exited = false;
    int m_code = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_reaper = nullptr;
    QByteArray m_pendingWrite;
    QSocketNotifier *m_writeNotifier = nullptr;
};

} // namespace quenmar::standin::daemon
