#pragma once

// Holds on a container member from outside the container (a view model, a controller).
//
// A Subscription keeps the member it listens to alive and delivers its changes until it is
// cancelled or destroyed. It is move-only; destroying or reassigning it cancels it, and
// cancelling twice, or after the container was disposed, does nothing. A view model keeps
// its subscriptions as members (a `Subscriptions` set, or single `Subscription`s), so they
// end with it, before its other members go; `tieToLifetime` hands one to a QObject instead.

#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace quenmar::state {

namespace detail {
struct ListenerRecord;
} // namespace detail

class [[nodiscard]] Subscription final
{
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::ListenerRecord> record) : m_record(std::move(record)) {}
    Subscription(Subscription &&other) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_record = std::move(other.m_record);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    // Stops the deliveries and lets the member go (released at the end of the turn when it
    // is released when unwatched and nothing else holds it).
    void cancel();
    // Whether it still delivers: false after cancel, and once the member or the container
    // is gone.
    bool isActive() const;

private:
    std::shared_ptr<detail::ListenerRecord> m_record;
};

// A set of subscriptions that end together (when it is cleared or destroyed).
class Subscriptions final
{
public:
    Subscriptions() = default;
    Subscriptions(Subscriptions &&) noexcept = default;
    Subscriptions &operator=(Subscriptions &&) noexcept = default;
    Subscriptions(const Subscriptions &) = delete;
    Subscriptions &operator=(const Subscriptions &) = delete;
    ~Subscriptions() { clear(); }

    void add(Subscription subscription) { m_items.push_back(std::move(subscription)); }
    Subscriptions &operator+=(Subscription subscription)
    {
        add(std::move(subscription));
        return *this;
    }
    // Cancels every subscription, newest first.
    void clear();
    std::size_t size() const { return m_items.size(); }

private:
    std::vector<Subscription> m_items;
};

// Keeps `subscription` until `owner` is destroyed. The subscription ends while QObject's own
// destructor runs, after the owner's subclass destructors: a callback that touches the
// subclass must not be able to run from inside those destructors (prefer a member
// `Subscriptions` there).
void tieToLifetime(QObject *owner, Subscription subscription);

} // namespace quenmar::state
