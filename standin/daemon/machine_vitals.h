#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quenmar::standin::daemon {

struct CpuTimes
{
    uint64_t busy = 0;
    uint64_t total = 0;
};
// The aggregate "cpu" line of /proc/stat; nothing when it is missing or malformed.
std::optional<CpuTimes> parseCpuTimes(const QByteArray &procStat);
// Percent busy between two readings (0 when no time passed).
double cpuPercent(const CpuTimes &before, const CpuTimes &after);

struct MemoryUse
{
    int64_t used = 0;  // bytes
    int64_t total = 0; // bytes
};
// MemTotal minus MemAvailable from /proc/meminfo.
std::optional<MemoryUse> parseMemInfo(const QByteArray &procMeminfo);

struct ListeningSocket
{
    int port = 0;
    uint64_t inode = 0;
};
// Listening TCP sockets of a /proc/net/tcp or /proc/net/tcp6 table.
std::vector<ListeningSocket> parseListeningSockets(const QByteArray &procNetTcp);

struct PortEntry
{
    int port = 0;
    QString proc;
};
// The machine's listening TCP ports, one entry per port, ascending, with the name of a process
// holding the socket (empty when it belongs to another user).
std::vector<PortEntry> listeningPorts(const QString &procRoot = QStringLiteral("/proc"));

QByteArray readProcFile(const QString &path);

} // namespace quenmar::standin::daemon
