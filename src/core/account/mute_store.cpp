#include "core/account/mute_store.h"

#include "core/account/needs_you.h"
#include "core/wire/strict_json.h"

namespace quenmar {

const QString MuteStore::kKey = QStringLiteral("notify:muted");

namespace {

// The stored list, or empty when the value is not a JSON list of texts.
QStringList readList(const QString &text)
{
    try {
        const wire::Json doc = wire::parse(text.toUtf8());
        if (!doc.is_array())
            return {};
        QStringList out;
        for (const wire::Json &item : doc) {
            if (!item.is_string())
                return {};
            const QString id = wire::asString(item, "muted id");
            if (!out.contains(id))
                out << id;
        }
        return out;
    } catch (const wire::JsonShapeError &) {
        return {};
    }
}

} // namespace

QCoro::Task<> MuteStore::load()
{
    const async::AsyncMutex::Guard guard = co_await m_lock.lock();
    const std::optional<QString> text = co_await m_store.read(kKey);
    m_muted = text ? readList(*text) : QStringList();
}

bool MuteStore::isMuted(const QString &machineId, const QString &sessionId) const
{
    return m_muted.contains(joinedSessionId(machineId, sessionId));
}

QCoro::Task<> MuteStore::set(QString machineId, QString sessionId, bool muted)
{
    const async::AsyncMutex::Guard guard = co_await m_lock.lock();
    const QString id = joinedSessionId(machineId, sessionId);
    const QStringList previous = m_muted;
    if (muted && !m_muted.contains(id))
        m_muted << id;
    else if (!muted)
        m_muted.removeAll(id);
    wire::OrderedJson list = wire::OrderedJson::array();
    for (const QString &entry : m_muted)
        list.push_back(wire::toStd(entry));
    try {
        co_await m_store.write(kKey, QString::fromUtf8(wire::dump(list)));
    } catch (...) {
        m_muted = previous;
        throw;
    }
}

} // namespace quenmar
