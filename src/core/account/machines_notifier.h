#pragma once

#include "core/api/api_client.h"
#include "core/api/records.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/storage/key_value_store.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

// The machine list as last known.
struct MachinesState
{
    QList<Machine> machines;            // in the service's order
    bool stale = false;                 // from the cache, or the latest refresh failed
    std::optional<int64_t> at;          // when it was fetched, ms since the epoch
    std::optional<QString> latestBuild; // the newest daemon build the service knows

    bool operator==(const MachinesState &) const = default;
};

// "never connected", "online" (seen less than five minutes ago), or "last seen <n>m ago" /
// "<n>h ago" / "<n>d ago" in whole units.
QString lastSeenText(std::optional<int64_t> lastSeen, int64_t nowMs);
// An id of up to 24 characters unchanged; a longer one as its first 12 characters, "…" and
// its last 6.
QString shortId(const QString &id);

// Fetches the machine list, polls it every 15 s while signed in and in the foreground, retries
// a failed fetch after 5, 10, 20, 40 and then every 60 s (never after a 401, and only while
// signed in), keeps a list it could not refresh as stale, and caches it under
// "cache:machines" for the next start.
//
// Threading: UI thread only. Every timer goes through the given clock; at most one timer (poll
// or retry) is pending at any time, since every fetch cancels both first.
//
// Lifetime: destroying the notifier cancels its timers; a fetch or cache read still running
// then ends without touching anything. reset() (sign-out) does the same without destroying it:
// timers cancelled, state back to loading, and whatever was in flight is dropped by a
// generation count, so nothing of the old account is published or cached after it.
//
// It never throws to its callers: a failed fetch shows only as the error state or the stale
// flag; a failed cache read or write is ignored.
class MachinesNotifier final : public QObject
{
    Q_OBJECT

public:
    enum class Status { Loading, Data, Error };

    static constexpr std::chrono::milliseconds kPollInterval{15000};
    // The retry after the n-th failure in a row (0-based); the last step repeats.
    static std::chrono::milliseconds retryDelay(int failures);

    // `foreground` answers whether the application is in the foreground when called. The API
    // client, the store and the clock must outlive the notifier.
    MachinesNotifier(ApiClient &api, KeyValueStore &store, std::function<bool()> foreground,
                     Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~MachinesNotifier() override;

    // The console's start: the cached list's read and a refresh, begun together without either
    // waiting for the other (a fresh list that lands first is never replaced by the cache).
    void start();

    Status status() const { return m_status; }
    // The list, while the status is Data.
    const std::optional<MachinesState> &state() const { return m_state; }
    // The failure, while the status is Error.
    std::exception_ptr error() const { return m_error; }

    // Starts a fetch, or joins the one in flight; completes when it ends. Never fails.
    QCoro::Task<> refresh();
    // Applies the cached list, marked stale, when nothing has been loaded yet.
    QCoro::Task<> loadCache();
    // Back to the signed-out start: timers cancelled, loading, fetches and cache reads in
    // flight dropped, the failure count at 0.
    void reset();

    // The count of failed fetches in a row since the last success.
    int failures() const { return m_failures; }
    bool fetching() const { return m_inFlight.has_value(); }
    bool pollPending() const { return m_pollTimer && m_pollTimer->isActive(); }
    bool retryPending() const { return m_retryTimer && m_retryTimer->isActive(); }

Q_SIGNALS:
    // The status, the list or the failure changed.
    void changed();

private:
    QCoro::Task<> fetch(async::Completer<> done);
    void schedulePoll();
    void scheduleRetry();
    void cancelTimers();
    void publish(Status status, std::optional<MachinesState> state, std::exception_ptr error);
    QCoro::Task<> writeCache(MachinesState state);

    ApiClient &m_api;
    KeyValueStore &m_store;
    std::function<bool()> m_foreground;
    Clock &m_clock;
    TimerHandle m_pollTimer;
    TimerHandle m_retryTimer;
    std::optional<async::Completer<>> m_inFlight;
    int m_failures = 0;
    // Grows on every reset; work that started under an older value is dropped.
    uint64_t m_generation = 0;
    // Shared with running coroutines, which check it before touching the notifier.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Status m_status = Status::Loading;
    std::optional<MachinesState> m_state;
    std::exception_ptr m_error;
};

} // namespace quenmar
