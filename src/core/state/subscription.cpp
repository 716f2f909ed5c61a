#include "core/state/subscription.h"

#include "core/state/detail/graph.h"

#include <QObject>

namespace quenmar::state {

void Subscription::cancel()
{
    if (const auto record = std::exchange(m_record, {}))
        detail::cancel(*record);
}

bool Subscription::isActive() const
{
    return m_record && m_record->source;
}

void Subscriptions::clear()
{
    while (!m_items.empty()) {
        Subscription last = std::move(m_items.back());
        m_items.pop_back();
        last.cancel();
    }
}

namespace {
class SubscriptionHolder final : public QObject
{
public:
    SubscriptionHolder(QObject *owner, Subscription subscription)
        : QObject(owner), m_subscription(std::move(subscription))
    {
    }

private:
    Subscription m_subscription;
};
} // namespace

void tieToLifetime(QObject *owner, Subscription subscription)
{
    Q_ASSERT(owner);
    new SubscriptionHolder(owner, std::move(subscription));
}

} // namespace quenmar::state
