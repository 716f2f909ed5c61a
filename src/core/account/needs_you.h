#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quenmar {

// The joined session id: machine id, "|" and session id (notification payloads, the mute
// list, the desktop location).
QString joinedSessionId(const QString &machineId, const QString &sessionId);
// The machine and session a joined id (or a tapped notice's payload) names: its first two
// "|"-separated parts; nullopt when it has fewer than two.
std::optional<std::pair<QString, QString>> splitSessionId(const QString &joined);

// The notice that a session waits for the user.
struct NeedsYou
{
    QString machine;
    QString session;
    QString name;                        // the session's display name
    std::optional<QString> machineLabel; // null when the machine is not in the list
    std::optional<QString> question;     // the agent's question in one line, when it asked one

    // "<machine label> · <name> needs you", or "<name> needs you" without a label.
    QString title() const;
    // The joined session id.
    QString payload() const { return joinedSessionId(machine, session); }
    bool operator==(const NeedsYou &) const = default;
};

// Shows a NeedsYou notice to the user.
class NotificationSink
{
public:
    virtual ~NotificationSink() = default;
    // Completes once the notice was handed over; failures reach the caller.
    virtual QCoro::Task<> show(NeedsYou notice) = 0;
};

} // namespace quenmar
