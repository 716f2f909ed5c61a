#include "ui/kit/qz_desktop_settings.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cmath>

namespace quenmar::ui {

namespace {

// Portal values arrive wrapped in one variant (ReadOne) or two (Read).
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

QzDesktopSettings::QzDesktopSettings(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(latin(kService), latin(kPath), latin(kInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    m_pending = 2;
    read(latin(kAnimationsKey), false);
    read(latin(kTextScaleKey), false);
}

std::optional<bool> QzDesktopSettings::animationsFrom(const QVariant &raw)
{
    const QVariant v = unwrap(raw);
    if (v.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> QzDesktopSettings::textScaleFrom(const QVariant &raw)
{
    const QVariant v = unwrap(raw);
    if (v.metaType() != QMetaType::fromType<double>())
        return std::nullopt;
    const double factor = v.toDouble();
    if (!std::isfinite(factor) || factor < kMinTextScale || factor > kMaxTextScale)
        return std::nullopt;
    return factor;
}

void QzDesktopSettings::read(const QString &key, bool legacy)
{
    QDBusMessage call = QDBusMessage::createMethodCall(latin(kService), latin(kPath), latin(kInterface),
                                                       legacy ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << latin(kNamespace) << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, legacy](QDBusPendingCallWatcher *w) { onReadFinished(w, key, legacy); });
}

// The portal sends its answers and its change signals in order, so an answer never carries
// a value older than a change that arrived before it.
void QzDesktopSettings::onReadFinished(QDBusPendingCallWatcher *call, const QString &key, bool legacy)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        // A portal older than ReadOne answers that it has no such method; ask it the old way.
        if (!legacy && reply.error().type() == QDBusError::UnknownMethod) {
            read(key, true);
            return;
        }
        finishFirstRead();
        return;
    }
    apply(key, reply.argumentAt<0>().variant());
    finishFirstRead();
}

void QzDesktopSettings::finishFirstRead()
{
    if (m_pending == 0)
        return;
    if (--m_pending == 0)
        Q_EMIT settledChanged();
}

void QzDesktopSettings::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != latin(kNamespace) || (key != latin(kAnimationsKey) && key != latin(kTextScaleKey)))
        return;
    apply(key, value.variant());
}

void QzDesktopSettings::apply(const QString &key, const QVariant &raw)
{
    if (key == latin(kAnimationsKey)) {
        const std::optional<bool> animations = animationsFrom(raw);
        if (animations == m_animations)
            return;
        m_animations = animations;
    } else {
        const std::optional<double> scale = textScaleFrom(raw);
        if (scale == m_textScale)
            return;
        m_textScale = scale;
    }
    Q_EMIT changed();
}

} // namespace quenmar::ui
