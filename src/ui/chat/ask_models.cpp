#include "ui/chat/ask_models.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

double askWipeAt(int64_t elapsedMs)
{
    const double p = std::clamp(double(elapsedMs) / kAskWipeMs, 0.0, 1.0);
    return 1.0 - std::pow(1.0 - p, 3.0);
}

ReplyFieldKey replyFieldKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return ReplyFieldKey::Type;
    // The keypad's Enter carries the keypad flag; it counts as Return.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::NoModifier)
        return ReplyFieldKey::Send;
    if (held == Qt::ShiftModifier)
        return ReplyFieldKey::Newline;
    return ReplyFieldKey::Type;
}

double askWipeRadius(QPointF tap, double width, double height, double t)
{
    double d = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(width, 0), QPointF(0, height), QPointF(width, height)})
        d = std::max(d, std::hypot(corner.x() - tap.x(), corner.y() - tap.y()));
    return d * t + 0.5;
}

AskBlockModel::AskBlockModel(QString key, Clock &clock, std::shared_ptr<SessionInputQueue> queue, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_clock(clock), m_queue(std::move(queue))
{
}

void AskBlockModel::setAsk(const QString &machineId, const QString &sessionId, const QString &title, const Ask &ask)
{
    const bool fresh = m_hasAsk && (ask != m_ask || sessionId != m_sessionId || machineId != m_machineId);
    const bool changed = !m_hasAsk || fresh || title != m_title;
    m_machineId = machineId;
    m_sessionId = sessionId;
    m_title = title;
    m_ask = ask;
    m_hasAsk = true;
    if (fresh)
        reset();
    if (changed)
        Q_EMIT askChanged();
    refreshAge();
}

void AskBlockModel::refreshAge()
{
    const QString age = m_hasAsk && m_ask.at > 0 ? askAge(m_ask.at, m_clock.nowMs()) : QString();
    if (age == m_age)
        return;
    m_age = age;
    Q_EMIT ageChanged();
}

void AskBlockModel::reset()
{
    m_wipeTimer.reset();
    m_sentLabel.clear();
    setWipe(0);
    setState(Idle);
}

QString AskBlockModel::heading() const
{
    return m_ask.kind == AskKind::done ? QString() : askHeading(m_ask);
}

QString AskBlockModel::answeredLine() const
{
    return m_state == Sent ? m_sentLabel + QLatin1Char('.') : QStringLiteral("Sending\u2026");
}

QList<AskChoice> AskBlockModel::buttons(bool canReply) const
{
    QList<AskChoice> out;
    for (const AskButton &b : askButtons(m_ask, canReply))
        out.append(AskChoice{b.text, b.key, b.primary});
    return out;
}

bool AskBlockModel::press(const QString &key)
{
    for (const AskButton &b : askButtons(m_ask, false)) {
        if (b.key == key)
            return answer(*askButtonReply(b.action), b.sentLabel);
    }
    return false;
}

bool AskBlockModel::reply(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    return answer(AskText{text}, QStringLiteral("Sent"));
}

void AskBlockModel::setTapPoint(double x, double y)
{
    const QPointF p(x, y);
    if (p == m_tap)
        return;
    m_tap = p;
    Q_EMIT tapPointChanged();
}

bool AskBlockModel::answer(const AskReply &reply, const QString &label)
{
    QList<QByteArray> chunks = replyChunks(m_ask, reply);
    if (chunks.isEmpty() || !m_hasAsk || answering())
        return false;
    m_sentLabel = label;
    setState(Sending);
    if (m_reducedMotion) {
        setWipe(1);
    } else {
        setWipe(0);
        m_wipeStart = m_clock.nowMs();
        m_wipeTimer = m_clock.repeating(std::chrono::milliseconds(16), [this] {
            const double w = askWipeAt(m_clock.nowMs() - m_wipeStart);
            setWipe(w);
            if (w >= 1)
                m_wipeTimer.reset();
        });
    }
    // The answer belongs to this question: a later question must not see its outcome.
    const Ask asked = m_ask;
    const QString session = m_sessionId;
    QPointer<AskBlockModel> self(this);
    m_queue->push(m_machineId, m_sessionId, std::move(chunks), [self, asked, session](std::exception_ptr failure) {
        if (!self || self->m_ask != asked || self->m_sessionId != session || self->m_state != Sending)
            return;
        if (!failure) {
            self->setState(Sent);
            return;
        }
        self->m_wipeTimer.reset();
        self->setWipe(0);
        self->setState(Failed);
    });
    return true;
}

void AskBlockModel::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged();
}

void AskBlockModel::setWipe(double w)
{
    if (m_wipe == w)
        return;
    m_wipe = w;
    Q_EMIT wipeChanged();
}

AskStore::AskStore(Clock &clock, std::shared_ptr<SessionInputQueue> queue, QObject *parent)
    : QObject(parent), m_clock(clock), m_queue(std::move(queue))
{
}

void AskStore::followAges()
{
    // The clock runs for the ages only while some block shows one.
    const bool shown = std::any_of(m_blocks.cbegin(), m_blocks.cend(),
                                   [](const QPointer<AskBlockModel> &b) { return b && !b->age().isEmpty(); });
    if (!shown) {
        m_ageTimer.reset();
    } else if (!m_ageTimer) {
        m_ageTimer = m_clock.repeating(kAgeRefresh, [this] {
            for (const auto &b : std::as_const(m_blocks)) {
                if (b)
                    b->refreshAge();
            }
            followAges();
        });
    }
}

AskBlockModel *AskStore::block(const QString &key)
{
    QPointer<AskBlockModel> &slot = m_blocks[key];
    if (!slot) {
        slot = new AskBlockModel(key, m_clock, m_queue, this);
        slot->setReducedMotion(m_reducedMotion);
        connect(slot, &AskBlockModel::ageChanged, this, &AskStore::followAges);
    }
    return slot;
}

void AskStore::retain(const QString &prefix, const QSet<QString> &keep)
{
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it.key().startsWith(prefix) && !keep.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
    followAges();
}

void AskStore::setReducedMotion(bool reduced)
{
    m_reducedMotion = reduced;
    for (const auto &b : std::as_const(m_blocks)) {
        if (b)
            b->setReducedMotion(reduced);
    }
}

AskFieldModel::AskFieldModel(std::shared_ptr<AskStore> store, bool showMachine, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_showMachine(showMachine),
      m_entries(new KeyedListModel({QByteArrayLiteral("machineId"), QByteArrayLiteral("sessionId"),
                                    QByteArrayLiteral("title"), QByteArrayLiteral("machineLabel"),
                                    QByteArrayLiteral("block")},
                                   this))
{
    m_entries->setPace(KeyedListModel::PageRowsPerTurn);
}

void AskFieldModel::setRows(const QList<FleetRow> &rows)
{
    m_rows = rows;
    QSet<QString> keys;
    for (const FleetRow &r : m_rows) {
        if (!r.view)
            continue;
        const QString key = AskStore::fieldKey(r.machineId, r.view->id());
        if (r.view->ask()) {
            keys.insert(key);
            m_store->block(key)->setAsk(r.machineId, r.view->id(), r.view->displayName(), *r.view->ask());
        }
    }
    QList<KeyedListModel::Row> entries;
    entries.reserve(m_rows.size());
    for (const FleetRow &r : std::as_const(m_rows)) {
        if (!r.view)
            continue;
        const QString key = AskStore::fieldKey(r.machineId, r.view->id());
        QObject *block = keys.contains(key) ? m_store->block(key) : nullptr;
        entries.append({key,
                        {r.machineId, r.view->id(), r.view->displayName(), m_showMachine ? r.label : QString(),
                         QVariant::fromValue(block)}});
    }
    // The rows go before their blocks do, so that no delegate is left with a block that is gone.
    m_entryRows = entries;
    m_entries->setRows(std::move(entries));
    // A block whose row left (the session no longer waits) goes with its state.
    m_store->retain(QStringLiteral("ask-"), keys);
    Q_EMIT rowsChanged();
}

QVariantList AskFieldModel::rows() const
{
    QVariantList out;
    for (const FleetRow &r : m_rows) {
        if (!r.view)
            continue;
        const QString key = AskStore::fieldKey(r.machineId, r.view->id());
        QObject *block = r.view->ask() ? m_store->block(key) : nullptr;
        out << QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("machineId"), r.machineId},
                           {QStringLiteral("sessionId"), r.view->id()},
                           {QStringLiteral("title"), r.view->displayName()},
                           {QStringLiteral("machineLabel"), m_showMachine ? r.label : QString()},
                           {QStringLiteral("block"), QVariant::fromValue(block)}};
    }
    return out;
}

} // namespace quenmar::ui
