#pragma once

#include "channels/messenger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quenmar {

// The badge text for a count of sessions that wait for the user: nullopt (no badge) for 0,
// else the count in decimal.
std::optional<QString> dockBadgeLabel(int count);

// The application's badge, shown by the host ("quenmar/badge", method "set"). The desktop
// console makes one and sets it whenever the count of waiting sessions changes.
class DockBadge final
{
public:
    static const QString kChannel; // "quenmar/badge"

    // `messenger` may be null (no host); it must outlive the badge.
    explicit DockBadge(channels::BinaryMessenger *messenger) : m_messenger(messenger) {}

    // Sends dockBadgeLabel(count) (null clears the badge). A host without the channel or a
    // platform error is ignored; a malformed answer raises NativeChannelError.
    QCoro::Task<> set(int count);

private:
    channels::BinaryMessenger *m_messenger;
};

} // namespace quenmar
