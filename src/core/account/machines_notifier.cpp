#include "core/account/machines_notifier.h"

#include "core/api/records_list.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/wire/strict_json.h"

#include <array>

namespace quenmar {

using std::chrono::milliseconds;
using wire::Json;
using wire::OrderedJson;
using wire::toStd;

namespace {

const QString kCacheKey = QStringLiteral("cache:machines");

OrderedJson optionalText(const std::optional<QString> &text)
{
    return text ? OrderedJson(toStd(*text)) : OrderedJson(nullptr);
}

bool isUnauthorizedStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.status() == 401;
    } catch (...) {
        return false;
    }
}

} // namespace

QString lastSeenText(std::optional<int64_t> lastSeen, int64_t nowMs)
{
    if (!lastSeen || *lastSeen == 0)
        return QStringLiteral("never connected");
    const int64_t d = nowMs - *lastSeen;
    if (d < 300000)
        return QStringLiteral("online");
    const int64_t minutes = d / 60000;
    if (minutes < 60)
        return QStringLiteral("last seen %1m ago").arg(minutes);
    const int64_t hours = d / 3600000;
    if (hours < 24)
        return QStringLiteral("last seen %1h ago").arg(hours);
    return QStringLiteral("last seen %1d ago").arg(d / 86400000);
}

QString shortId(const QString &id)
{
    if (id.size() <= 24)
        return id;
    return id.left(12) + QChar(0x2026) + id.right(6);
}

milliseconds MachinesNotifier::retryDelay(int failures)
{
    static constexpr std::array<milliseconds, 5> kLadder{milliseconds(5000), milliseconds(10000), milliseconds(20000),
                                                         milliseconds(40000), milliseconds(60000)};
    return kLadder[size_t(std::clamp(failures, 0, int(kLadder.size()) - 1))];
}

MachinesNotifier::MachinesNotifier(ApiClient &api, KeyValueStore &store, std::function<bool()> foreground, Clock &clock,
                                   QObject *parent)
    : QObject(parent), m_api(api), m_store(store), m_foreground(std::move(foreground)), m_clock(clock)
{
}

MachinesNotifier::~MachinesNotifier()
{
    *m_alive = false;
}

void MachinesNotifier::start()
{
    async::spawn(loadCache(), async::ignoreError);
    async::spawn(refresh(), async::ignoreError);
}

QCoro::Task<> MachinesNotifier::refresh()
{
    if (!m_inFlight) {
        const async::Completer<> done;
        m_inFlight = done;
        // Runs on by itself; it completes `done` however it ends.
        async::spawn(fetch(done), async::ignoreError);
    }
    const async::Completer<> done = *m_inFlight;
    co_await done.future();
}

QCoro::Task<> MachinesNotifier::fetch(async::Completer<> done)
{
    const std::shared_ptr<bool> alive = m_alive;
    const uint64_t generation = m_generation;
    cancelTimers();

    std::optional<FleetListing> listing;
    std::exception_ptr failure;
    try {
        listing = co_await m_api.fleet();
    } catch (...) {
        failure = std::current_exception();
    }

    if (*alive && generation == m_generation) {
        if (m_inFlight && m_inFlight->sameAs(done))
            m_inFlight.reset();
        if (listing) {
            m_failures = 0;
            schedulePoll();
            MachinesState state{listing->machines, false, m_clock.nowMs(), listing->latestBuild};
            publish(Status::Data, state, nullptr);
            // Not awaited; a failed write is ignored.
            async::spawn(writeCache(std::move(state)), async::ignoreError);
        } else {
            if (!isUnauthorizedStatus(failure)) {
                scheduleRetry();
                ++m_failures;
            }
            if (m_state) {
                MachinesState state = *m_state;
                state.stale = true;
                publish(Status::Data, std::move(state), nullptr);
            } else {
                publish(Status::Error, std::nullopt, failure);
            }
        }
    }
    done.complete();
}

void MachinesNotifier::schedulePoll()
{
    m_pollTimer = m_clock.singleShot(kPollInterval, [this] {
        // In the background or signed out the poll rests until the next refresh from elsewhere.
        if (m_api.token() && m_foreground && m_foreground())
            async::spawn(refresh(), async::ignoreError); // the state shows its own failure
    });
}

void MachinesNotifier::scheduleRetry()
{
    m_retryTimer = m_clock.singleShot(retryDelay(m_failures), [this] {
        if (m_api.token())
            async::spawn(refresh(), async::ignoreError);
    });
}

void MachinesNotifier::cancelTimers()
{
    m_pollTimer.reset();
    m_retryTimer.reset();
}

void MachinesNotifier::publish(Status status, std::optional<MachinesState> state, std::exception_ptr error)
{
    m_status = status;
    m_state = std::move(state);
    m_error = std::move(error);
    Q_EMIT changed();
}

QCoro::Task<> MachinesNotifier::writeCache(MachinesState state)
{
    OrderedJson doc;
    doc["at"] = state.at ? OrderedJson(*state.at) : OrderedJson(nullptr);
    doc["latest_build"] = optionalText(state.latestBuild);
    OrderedJson machines = OrderedJson::array();
    for (const Machine &m : state.machines) {
        OrderedJson item;
        item["id"] = toStd(m.id);
        item["label"] = toStd(m.label);
        item["last_seen"] = m.lastSeen ? OrderedJson(*m.lastSeen) : OrderedJson(nullptr);
        item["build"] = optionalText(m.build);
        machines.push_back(std::move(item));
    }
    doc["machines"] = std::move(machines);
    try {
        co_await m_store.write(kCacheKey, QString::fromUtf8(wire::dump(doc)));
    } catch (...) {
        // The next successful fetch writes it again.
    }
}

QCoro::Task<> MachinesNotifier::loadCache()
{
    const std::shared_ptr<bool> alive = m_alive;
    const uint64_t generation = m_generation;
    std::optional<QString> text;
    try {
        text = co_await m_store.read(kCacheKey);
    } catch (...) {
        co_return;
    }
    if (!*alive || generation != m_generation || !text || m_state)
        co_return;
    MachinesState state;
    try {
        const Json doc = wire::parseObject(text->toUtf8());
        state.machines = records::readList<Machine>(doc, "machines", &Machine::fromJson);
        state.at = wire::optionalInt(doc, "at");
        state.latestBuild = wire::optionalString(doc, "latest_build");
        state.stale = true;
    } catch (...) {
        // A value that does not read as the cache changes nothing.
        co_return;
    }
    publish(Status::Data, std::move(state), nullptr);
}

void MachinesNotifier::reset()
{
    ++m_generation;
    cancelTimers();
    m_inFlight.reset();
    m_failures = 0;
    publish(Status::Loading, std::nullopt, nullptr);
}

} // namespace quenmar
