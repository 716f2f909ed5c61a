#include "core/sync/pinned.h"

#include "core/async/async_mutex.h"
#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/sync/sync_blob.h"
#include "core/sync/sync_errors.h"
#include "core/wire/strict_json.h"

#include <QHash>

#include <utility>

namespace quenmar {

using state::AsyncValue;

namespace {

const QByteArray &pinnedAad()
{
    static const QByteArray aad(crypto::kPinnedLabel);
    return aad;
}

std::optional<QString> pinPart(const wire::Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text.isEmpty() || text.contains(QLatin1Char('/')))
        return std::nullopt;
    return text;
}

} // namespace

size_t qHash(const Pin &pin, size_t seed)
{
    return qHashMulti(seed, pin.m, pin.s);
}

PinnedDoc PinnedDoc::parse(const wire::Json &json)
{
    PinnedDoc doc;
    if (!json.is_object())
        return doc;
    const auto pins = json.find("pins");
    if (pins == json.end() || !pins->is_array())
        return doc;
    for (const wire::Json &entry : *pins) {
        if (!entry.is_object())
            continue;
        const auto m = pinPart(entry, "m");
        const auto s = pinPart(entry, "s");
        if (!m || !s)
            continue;
        Pin pin{*m, *s};
        if (!doc.pins.contains(pin))
            doc.pins.append(std::move(pin));
    }
    return doc;
}

wire::OrderedJson PinnedDoc::toJson() const
{
    wire::OrderedJson out;
    out["v"] = 1;
    auto list = wire::OrderedJson::array();
    for (const Pin &pin : pins) {
        wire::OrderedJson entry;
        entry["m"] = wire::toStd(pin.m);
        entry["s"] = wire::toStd(pin.s);
        list.push_back(std::move(entry));
    }
    out["pins"] = std::move(list);
    return out;
}

bool PinnedDoc::has(const QString &machineId, const QString &sessionId) const
{
    return pins.contains(Pin{machineId, sessionId});
}

PinnedDoc PinnedDoc::pin(const QString &machineId, const QString &sessionId) const
{
    if (has(machineId, sessionId))
        return *this;
    PinnedDoc out = *this;
    out.pins.append(Pin{machineId, sessionId});
    return out;
}

PinnedDoc PinnedDoc::unpin(const QString &machineId, const QString &sessionId) const
{
    PinnedDoc out = *this;
    out.pins.removeAll(Pin{machineId, sessionId});
    return out;
}

PinnedDoc PinnedDoc::toggle(const QString &machineId, const QString &sessionId) const
{
    return has(machineId, sessionId) ? unpin(machineId, sessionId) : pin(machineId, sessionId);
}

PinnedDoc PinnedDoc::move(const Pin &pin, const Pin &target, Side side) const
{
    QStringList keys;
    QHash<QString, Pin> byKey;
    for (const Pin &p : pins) {
        keys.append(p.key());
        byKey.insert(p.key(), p);
    }
    PinnedDoc out;
    for (const QString &key : reorder(keys, pin.key(), target.key(), side))
        out.pins.append(byKey.value(key));
    return out;
}

QString encryptPinnedBlob(const QByteArray &dataKey, const PinnedDoc &doc)
{
    return syncblob::seal(dataKey, doc.toJson(), pinnedAad());
}

std::optional<PinnedDoc> decryptPinnedBlob(const QByteArray &dataKey, const QString &blob)
{
    if (!crypto::fromB64(blob))
        throw SyncFormatError(QStringLiteral("the stored blob is not base64"));
    std::optional<wire::Json> json;
    try {
        json = syncblob::open(dataKey, blob, pinnedAad());
    } catch (const SyncFormatError &) {
        // It opened with the key but holds no JSON: nothing to keep; the next change writes a
        // good list over it.
        return PinnedDoc{};
    }
    if (!json)
        return std::nullopt;
    return PinnedDoc::parse(*json);
}

// ---- PinnedSync -----------------------------------------------------------------------------

struct PinnedSync::Intent
{
    enum class Kind { pin, unpin, move };
    Kind kind = Kind::pin;
    Pin pin;
    Pin target;
    Side side = Side::after;

    PinnedDoc applyTo(const PinnedDoc &doc) const
    {
        switch (kind) {
        case Kind::pin:
            return doc.pin(pin.m, pin.s);
        case Kind::unpin:
            return doc.unpin(pin.m, pin.s);
        case Kind::move:
            return doc.move(pin, target, side);
        }
        return doc;
    }
};

struct PinnedSync::State
{
    State(SyncService &service, DataKeyReader dataKey) : service(service), dataKey(std::move(dataKey)) {}

    SyncService &service;
    DataKeyReader dataKey;
    std::function<void()> onChange;
    async::AsyncMutex lock{};

    // What the service held at the last read or write, and why it cannot be changed.
    AsyncValue<PinnedState> base;
    std::exception_ptr reason;
    QList<std::pair<quint64, Intent>> pending;
    quint64 nextIntent = 0;
    bool loaded = false;
    int loadsRunning = 0;
    // base with every pending intent applied.
    AsyncValue<PinnedState> shown;

    void publish()
    {
        shown = base;
        if (base.value() && base.value()->usable && !base.hasError()) {
            PinnedState state = *base.value();
            for (const auto &[id, intent] : std::as_const(pending))
                state.doc = intent.applyTo(state.doc);
            shown = AsyncValue<PinnedState>::data(state);
            if (base.isLoading())
                shown = shown.asLoading();
        }
        if (onChange)
            onChange();
    }

    void unusable(std::exception_ptr why)
    {
        base = AsyncValue<PinnedState>::data(PinnedState{PinnedDoc{}, false});
        reason = std::move(why);
    }

    void usable(PinnedDoc doc)
    {
        base = AsyncValue<PinnedState>::data(PinnedState{std::move(doc), true});
        reason = nullptr;
    }

    // The list on the service now; sets base to it, or to the reason it cannot be used.
    // nullopt when it is not usable.
    QCoro::Task<std::optional<std::pair<QByteArray, PinnedDoc>>> readFresh()
    {
        const std::optional<QByteArray> key = co_await dataKey();
        if (!key) {
            unusable(std::make_exception_ptr(WorkspaceLockedException()));
            co_return std::nullopt;
        }
        const std::optional<QString> blob = co_await service.pinnedBlob();
        PinnedDoc doc;
        if (blob) {
            // A blob that is not base64 throws: the load's error, or the write's.
            std::optional<PinnedDoc> opened = decryptPinnedBlob(*key, *blob);
            if (!opened) {
                unusable(std::make_exception_ptr(WorkspacesUnreadableException()));
                co_return std::nullopt;
            }
            doc = std::move(*opened);
        }
        usable(doc);
        co_return std::make_pair(*key, std::move(doc));
    }
};

PinnedSync::PinnedSync(SyncService &service, DataKeyReader dataKey)
    : m_state(std::make_shared<State>(service, std::move(dataKey)))
{
}

void PinnedSync::setOnChange(std::function<void()> onChange)
{
    m_state->onChange = std::move(onChange);
}

const AsyncValue<PinnedState> &PinnedSync::value() const
{
    return m_state->shown;
}

std::exception_ptr PinnedSync::unusableReason() const
{
    return m_state->reason;
}

QCoro::Task<> PinnedSync::load()
{
    return loadWith(m_state);
}

QCoro::Task<> PinnedSync::loadWith(std::shared_ptr<State> s)
{
    s->base = s->base.asLoading();
    ++s->loadsRunning;
    s->publish();
    const auto held = co_await s->lock.lock();
    --s->loadsRunning;
    try {
        co_await s->readFresh();
    } catch (...) {
        s->base = AsyncValue<PinnedState>::error(std::current_exception());
        s->reason = nullptr;
    }
    s->loaded = true;
    s->publish();
}

QCoro::Task<> PinnedSync::writeWith(std::shared_ptr<State> s, Intent intent)
{
    const quint64 id = ++s->nextIntent;
    s->pending.append({id, intent});
    s->publish();
    auto settle = [&] {
        s->pending.removeIf([id](const auto &p) { return p.first == id; });
        s->publish();
    };
    try {
        const auto held = co_await s->lock.lock();
        const auto fresh = co_await s->readFresh();
        if (!fresh)
            std::rethrow_exception(s->reason);
        const auto &[key, doc] = *fresh;
        const PinnedDoc next = intent.applyTo(doc);
        if (intent.kind == Intent::Kind::move || next != doc) {
            co_await s->service.putPinnedBlob(encryptPinnedBlob(key, next));
            s->usable(next);
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

QCoro::Task<> PinnedSync::changeWith(std::shared_ptr<State> s, Decide decide, bool silent)
{
    // Bring the state up to date: wait for a load that runs (the lock passes in order), or load.
    if (s->loadsRunning > 0)
        (void)co_await s->lock.lock();
    else if (!s->loaded)
        co_await loadWith(s);
    const AsyncValue<PinnedState> &shown = s->shown;
    if (shown.hasError() || !shown.value() || !shown.value()->usable) {
        if (silent)
            co_return;
        if (shown.hasError())
            std::rethrow_exception(shown.error());
        std::rethrow_exception(s->reason ? s->reason : std::make_exception_ptr(WorkspaceLockedException()));
    }
    const std::optional<Intent> intent = decide(shown.value()->doc);
    if (!intent)
        co_return;
    if (!silent) {
        co_await writeWith(s, *intent);
        co_return;
    }
    try {
        co_await writeWith(s, *intent);
    } catch (...) {
    }
}

QCoro::Task<> PinnedSync::toggle(QString machineId, QString sessionId)
{
    return changeWith(
        m_state,
        [=](const PinnedDoc &doc) -> std::optional<Intent> {
            const Pin pin{machineId, sessionId};
            const auto kind = doc.has(machineId, sessionId) ? Intent::Kind::unpin : Intent::Kind::pin;
            return Intent{kind, pin, {}, Side::after};
        },
        false);
}

QCoro::Task<> PinnedSync::forget(QString machineId, QString sessionId)
{
    return changeWith(
        m_state,
        [=](const PinnedDoc &doc) -> std::optional<Intent> {
            if (!doc.has(machineId, sessionId))
                return std::nullopt;
            return Intent{Intent::Kind::unpin, Pin{machineId, sessionId}, {}, Side::after};
        },
        true);
}

QCoro::Task<> PinnedSync::move(Pin pin, Pin target, Side side)
{
    return changeWith(
        m_state,
        [=](const PinnedDoc &) -> std::optional<Intent> {
            return Intent{Intent::Kind::move, pin, target, side};
        },
        false);
}

} // namespace quenmar
