#pragma once

#include <QString>

namespace quenmar::channels {

// The method channels between the application and its host, named here once for both sides.
inline const QString kMenuChannel = QStringLiteral("quenmar/menu");
inline const QString kBadgeChannel = QStringLiteral("quenmar/badge");
inline const QString kClipboardImageChannel = QStringLiteral("quenmar/clipboard_image");
inline const QString kUpdaterChannel = QStringLiteral("quenmar/updater");
inline const QString kPushChannel = QStringLiteral("quenmar/push");

} // namespace quenmar::channels
