#include "ui/machine/machine_logic.h"

#include "core/appstate/sharing.h"
#include "ui/logic/remote_name.h"

#include <algorithm>

namespace quenmar::ui {

namespace {

int statusRank(SessionStatus status)
{
    switch (status) {
    case SessionStatus::waiting:
        return 0;
    case SessionStatus::crashed:
        return 1;
    case SessionStatus::running:
        return 2;
    case SessionStatus::done:
        return 3;
    }
    return 4;
}

} // namespace

QList<SessionViewPtr> orderForMachine(QList<SessionViewPtr> views)
{
    std::sort(views.begin(), views.end(), [](const SessionViewPtr &a, const SessionViewPtr &b) {
        const int ra = statusRank(a->status());
        const int rb = statusRank(b->status());
        if (ra != rb)
            return ra < rb;
        if (a->seq() != b->seq())
            return a->seq() > b->seq();
        return a->id() < b->id();
    });
    return views;
}

ConnLook connLook(MachineConn conn)
{
    switch (conn) {
    case MachineConn::connecting:
        return {QStringLiteral("connecting…"), QStringLiteral("fgSoft"), true};
    case MachineConn::connected:
        return {QStringLiteral("online"), QStringLiteral("ok"), true};
    case MachineConn::enrollNeeded:
        return {QStringLiteral("not enrolled"), QStringLiteral("warn"), true};
    case MachineConn::error:
        return {QStringLiteral("unreachable"), QStringLiteral("dangerText"), true};
    case MachineConn::offline:
        return {QStringLiteral("offline"), QStringLiteral("fgSoft"), false};
    }
    return {};
}

QList<MachineAction> machineActionRows(MachineConn conn, bool offersNewSession)
{
    QList<MachineAction> rows;
    const bool connected = conn == MachineConn::connected;
    if (connected && offersNewSession)
        rows.append(MachineAction::newSession);
    if (connected)
        rows.append({MachineAction::files, MachineAction::ports});
    rows.append({MachineAction::workspaces, MachineAction::rename, MachineAction::remove});
    return rows;
}

QString onlineLine(int sessions)
{
    if (sessions == 1)
        return QStringLiteral("online  ·  1 session");
    return QStringLiteral("online  ·  %1 sessions").arg(sessions);
}

QString offlineLine(const std::optional<int64_t> &lastSeenMs, int64_t nowMs)
{
    return QStringLiteral("offline · last seen ") + qzAgo(lastSeenMs, nowMs) + QStringLiteral(" ago");
}

std::optional<QString> renameDecision(const QString &current, const std::optional<QString> &result)
{
    if (!result)
        return std::nullopt;
    const QString label = result->trimmed();
    if (label.isEmpty() || label == current)
        return std::nullopt;
    return label;
}

QString enrollCommand(const QByteArray &publicKey)
{
    return QStringLiteral("riduvazo enroll ") + QString::fromLatin1(publicKey.toBase64());
}

bool isShowableCommand(const QString &command)
{
    if (command.trimmed().isEmpty())
        return false;
    return std::none_of(command.begin(), command.end(), [](QChar c) {
        return isHiddenInNames(c.unicode()) || c == QChar(0x2028) || c == QChar(0x2029);
    });
}

QString unshowableCommandMessage()
{
    return QStringLiteral("The service sent a pairing command that cannot be shown safely.");
}

QString installOneLiner(const QString &installScriptUrl)
{
    return QStringLiteral("curl -fsSL ") + installScriptUrl + QStringLiteral(" | sudo sh");
}

QString pairingLabel(const QString &typed)
{
    const QString label = typed.trimmed();
    return label.isEmpty() ? QStringLiteral("machine") : label;
}

std::optional<int> parseManualPort(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return int(value);
}

QString badPortMessage()
{
    return QStringLiteral("Ports run 1–65535.");
}

QList<PortRow> portRows(const QList<PortInfo> &ports, const QList<Preview> &previews, std::optional<int64_t> busyPort)
{
    auto lineOf = [](const Preview &p) {
        return PreviewLine{p.token, p.url, appstate::openableUrl(p.url).has_value()};
    };
    QList<PortRow> rows;
    QSet<int64_t> listening;
    for (const PortInfo &info : ports) {
        if (listening.contains(info.port))
            continue;
        listening.insert(info.port);
        PortRow row;
        row.port = info.port;
        row.label = shownName(info.proc);
        row.listening = true;
        row.busy = busyPort == info.port;
        for (const Preview &p : previews) {
            if (p.port == info.port)
                row.preview = lineOf(p);
        }
        row.canExpose = !row.preview;
        rows.append(row);
    }
    for (const Preview &p : previews) {
        if (listening.contains(p.port))
            continue;
        PortRow row;
        row.port = p.port;
        row.label = shownName(p.label);
        row.busy = busyPort == p.port;
        row.preview = lineOf(p);
        rows.append(row);
    }
    return rows;
}

QString portRowKey(const PortRow &row)
{
    const QString port = QString::number(row.port);
    if (row.listening || !row.preview)
        return port;
    return port + QLatin1Char(' ') + row.preview->token;
}

} // namespace quenmar::ui
