#include "daemon/machine_vitals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <map>

namespace quenmar::standin::daemon {

QByteArray readProcFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll(); // /proc files report size 0, so read to the end
}

std::optional<CpuTimes> parseCpuTimes(const QByteArray &procStat)
{
    for (const QByteArray &line : procStat.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.isEmpty() || parts[0] != "cpu")
            continue;
        if (parts.size() < 5)
            return std::nullopt;
        CpuTimes t;
        for (int i = 1; i < parts.size() && i <= 8; ++i) {
            bool ok = false;
            const uint64_t v = parts[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            t.total += v;
            if (i != 4 && i != 5) // idle, iowait
                t.busy += v;
        }
        return t;
    }
    return std::nullopt;
}

double cpuPercent(const CpuTimes &before, const CpuTimes &after)
{
    if (after.total <= before.total || after.busy < before.busy)
        return 0.0;
    return 100.0 * double(after.busy - before.busy) / double(after.total - before.total);
}

std::optional<MemoryUse> parseMemInfo(const QByteArray &procMeminfo)
{
    int64_t total = -1, available = -1;
    for (const QByteArray &line : procMeminfo.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const int64_t kib = parts[1].toLongLong(&ok);
        if (!ok)
            continue;
        if (parts[0] == "MemTotal:")
            total = kib * 1024;
        else if (parts[0] == "MemAvailable:")
            available = kib * 1024;
    }
    if (total <= 0 || available < 0 || available > total)
        return std::nullopt;
    return MemoryUse{total - available, total};
}

std::vector<ListeningSocket> parseListeningSockets(const QByteArray &procNetTcp)
{
    std::vector<ListeningSocket> out;
    const QList<QByteArray> lines = procNetTcp.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // the first line is the header
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (f.size() < 10 || f[3] != "0A")
            continue;
        const int colon = f[1].lastIndexOf(':');
        if (colon < 0)
            continue;
        bool okPort = false, okInode = false;
        const int port = f[1].mid(colon + 1).toInt(&okPort, 16);
        const uint64_t inode = f[9].toULongLong(&okInode);
        if (okPort && okInode && port > 0)
            out.push_back({port, inode});
    }
    return out;
}

std::vector<PortEntry> listeningPorts(const QString &procRoot)
{
    std::map<int, uint64_t> byPort;
    for (const char *table : {"/net/tcp", "/net/tcp6"}) {
        for (const ListeningSocket &s : parseListeningSockets(readProcFile(procRoot + QLatin1String(table))))
            byPort.emplace(s.port, s.inode);
    }
    QHash<uint64_t, QString> owner;
    if (!byPort.empty()) {
        QHash<uint64_t, bool> wanted;
        for (const auto &[port, inode] : byPort)
            wanted.insert(inode, true);
        const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            bool numeric = false;
            pid.toInt(&numeric);
            if (!numeric)
                continue;
            const QString fdDir = procRoot + QLatin1Char('/') + pid + QLatin1String("/fd");
            const QStringList fds = QDir(fdDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            for (const QString &fd : fds) {
                const QString target = QFileInfo(fdDir + QLatin1Char('/') + fd).symLinkTarget();
                const int at = target.indexOf(QLatin1String("socket:["));
                if (at < 0)
                    continue;
                const uint64_t inode = target.mid(at + 8).chopped(1).toULongLong();
                if (wanted.contains(inode) && !owner.contains(inode))
                    owner.insert(
                        inode,
                        QString::fromUtf8(readProcFile(procRoot + QLatin1Char('/') + pid + QLatin1String("/comm")))
                            .trimmed());
            }
        }
    }
    std::vector<PortEntry> out;
    out.reserve(byPort.size());
    for (const auto &[port, inode] : byPort)
        out.push_back({port, owner.value(inode)});
    return out;
}

} // namespace quenmar::standin::daemon
