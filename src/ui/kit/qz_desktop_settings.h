#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace quenmar::ui {

// The desktop's own settings that the kit follows, read from the freedesktop settings portal
// (org.freedesktop.portal.Settings at org.freedesktop.portal.Desktop): whether the desktop
// animates ("enable-animations") and how large it draws text ("text-scaling-factor"), both
// in the namespace org.gnome.desktop.interface.
//
// When created it asks the portal for both values (ReadOne, or Read on a portal that predates
// it) and from then on follows the portal's SettingChanged signal. Every call is asynchronous;
// nothing here blocks the thread. A missing bus or portal, an unset key or a value of the
// wrong type leaves that value unknown: none of these is an error and none is logged.
//
// Threading: lives on the thread that created it, which must run an event loop.
class QzDesktopSettings final : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Settings";
    static constexpr auto kNamespace = "org.gnome.desktop.interface";
    static constexpr auto kAnimationsKey = "enable-animations";
    static constexpr auto kTextScaleKey = "text-scaling-factor";
    // Text scales outside this range are taken as garbage from the desktop, not as a wish.
    static constexpr double kMinTextScale = 0.5;
    static constexpr double kMaxTextScale = 3.0;

    explicit QzDesktopSettings(const QDBusConnection &bus, QObject *parent = nullptr);

    std::optional<bool> animationsEnabled() const { return m_animations; }
    std::optional<double> textScale() const { return m_textScale; }
    // True once both first reads have answered (with a value or without).
    bool settled() const { return m_pending == 0; }

    // The value a setting's raw portal value stands for, or nothing when it is unusable.
    static std::optional<bool> animationsFrom(const QVariant &raw);
    static std::optional<double> textScaleFrom(const QVariant &raw);

Q_SIGNALS:
    void changed();
    void settledChanged();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &key, bool legacy);
    void onReadFinished(QDBusPendingCallWatcher *call, const QString &key, bool legacy);
    void apply(const QString &key, const QVariant &raw);
    void finishFirstRead();

    QDBusConnection m_bus;
    std::optional<bool> m_animations;
    std::optional<double> m_textScale;
    int m_pending = 0;
};

} // namespace quenmar::ui
