#include "core/session/terminal_session.h"

#include "core/session/session_errors.h"
#include "core/text/text_rules.h"
#include "core/wire/lenient_json.h"

#include "core/async/spawn.h"
#include "core/crypto/primitives.h"

#include <QRandomGenerator>

#include <algorithm>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;

namespace {

using wire::intOf;
using wire::stringOf;

// The value of the first "forPub" key of a control message's text, found without decoding
// the JSON: the quoted key, optional white space, a colon, optional white space and a quoted
// value running to the next double quote.
std::optional<QString> peekForPub(const QByteArray &payload)
{
    const QString text = QString::fromUtf8(payload); // malformed sequences are replaced
    const QString key = QStringLiteral("\"forPub\"");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(key, from);
        if (at < 0)
            return std::nullopt;
        qsizetype i = at + key.size();
        while (i < text.size() && text::isPatternSpace(text[i].unicode()))
            ++i;
        if (i < text.size() && text[i] == u':') {
            ++i;
            while (i < text.size() && text::isPatternSpace(text[i].unicode()))
                ++i;
            if (i < text.size() && text[i] == u'"') {
                const qsizetype end = text.indexOf(u'"', i + 1);
                if (end >= 0)
                    return text.mid(i + 1, end - i - 1);
            }
        }
        from = at + 1;
    }
}

// Takes a list out of its owner, leaving it empty.
template<typename T>
QList<T> takeAll(QList<T> &list)
{
    QList<T> out;
    out.swap(list);
    return out;
}

// Appends to a byte-capped queue, dropping the oldest entries beyond the cap.
void pushCapped(QList<QByteArray> &queue, qsizetype &bytes, QByteArray item, qsizetype cap)
{
    bytes += item.size();
    queue.append(std::move(item));
    while (bytes > cap && queue.size() > 1) {
        bytes -= queue.front().size();
        queue.removeFirst();
    }
    if (bytes > cap) { // a single item larger than the cap
        bytes -= queue.front().size();
        queue.removeFirst();
    }
}

} // namespace

// --- construction and end ----------------------------------------------------------------

TerminalSession::TerminalSession(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device,
                                 crypto::TofuStore pins, QObject *parent)
    : TerminalSession(std::move(relay), std::move(machineId), std::move(device), std::move(pins), Timings{}, parent)
{
}

TerminalSession::TerminalSession(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device,
                                 crypto::TofuStore pins, Timings timings, QObject *parent)
    : QObject(parent), m_relay(std::move(relay)), m_machineId(std::move(machineId)), m_device(std::move(device)),
      m_pins(std::move(pins)), m_timings(timings)
{
    m_files = std::make_unique<FilesTransport>(
        m_channels, [this](QString channel, OrderedJson body) { return cmd(std::move(channel), std::move(body)); },
        m_timings.keyed);
    AgentWatch::Engine watch;
    watch.disposed = [this] { return m_disposed; };
    watch.chatSupported = [this] { return m_chatSupported; };
    watch.views = [this]() -> const SessionMap & { return m_views; };
    watch.putView = [this](SessionViewPtr view) {
        SessionMap next = m_views;
        next.put(std::move(view));
        m_views = std::move(next);
        emitViews();
    };
    watch.sendInput = [this](const QString &sessionId, const QByteArray &bytes) { sendInput(sessionId, bytes); };
    watch.sendData = [this](const QString &channel, const QByteArray &payload) { m_relay->data(channel, payload); };
    watch.send = [this](QString channel, OrderedJson body) { return cmd(std::move(channel), std::move(body)); };
    watch.keyChanged = [this] { Q_EMIT security(crypto::MitmError(m_machineId)); };
    watch.chatChanged = [this](const QString &sessionId) { Q_EMIT chatChanged(sessionId); };
    watch.peekKeyArrived = [this](const QString &sessionId, const QByteArray &key) {
        m_uploads->peekKeyArrived(sessionId, key);
    };
    watch.failPeekWork = [this](const QString &text) { m_uploads->failPeekWork(text); };
    m_watch = std::make_unique<AgentWatch>(m_channels, m_pins, m_machineId, std::move(watch), m_timings.peekKey);

    SessionUploads::Engine uploads;
    uploads.disposed = [this] { return m_disposed; };
    uploads.lost = [this] { return isLost(); };
    uploads.blocked = [this] { return m_watch->blocked(); };
    uploads.peekPub = [this] { return m_watch->peekPub(); };
    uploads.peekPubB64 = [this] { return m_watch->peekPubB64(); };
    uploads.peekKey = [this](const QString &sessionId) { return m_watch->peekKey(sessionId); };
    uploads.requestPeek = [this](QString sessionId) { return m_watch->requestPeek(std::move(sessionId), true); };
    uploads.send = [this](QString channel, OrderedJson body) { return cmd(std::move(channel), std::move(body)); };
    m_uploads = std::make_unique<SessionUploads>(m_channels, std::move(uploads),
                                                 SessionUploads::Timings{m_timings.peekKey, m_timings.uploadAnswer});
    m_presenceTimer.setSingleShot(false);
    connect(&m_presenceTimer, &QTimer::timeout, this, [this] { m_relay->presence(true); });
    m_reading = true;
    async::spawn(readFrames(), async::ignoreError); // it ends on its own at the end of the link
    setPresence(true);
}

TerminalSession::~TerminalSession()
{
    // The reader ends here, while the engine is still whole: left waiting, it would keep its
    // coroutines and the relay's message stream alive for good.
    m_reading = false;
    m_relay->stopReading();
    endKeyWaits();
    if (!m_disposed)
        async::spawn(m_relay->close(), async::ignoreError);
}

void TerminalSession::endKeyWaits()
{
    // Completed without a key: each waiter finds none (or the engine gone) and gives up now
    // instead of holding its coroutine until its own time runs out.
    for (const ChanPtr &chan : std::as_const(m_channels))
        chan->keyReady.complete();
}

QString TerminalSession::newSessionId()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id = QStringLiteral("s-");
    for (int i = 0; i < 6; ++i)
        id += QChar::fromLatin1(alphabet[QRandomGenerator::global()->bounded(36)]);
    return id;
}

void TerminalSession::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_watch->dispose();
    m_presenceTimer.stop();
    for (const ChanPtr &chan : std::as_const(m_channels)) {
        if (chan->holdTimer)
            chan->holdTimer->stop();
        SessionUploads::rejectPendingUploads(*chan, QStringLiteral("session closed"));
    }
    endKeyWaits();
    m_files->end();
    m_outputs.clear();
    m_reading = false;
    m_relay->stopReading(); // no frame is handled after this
    m_chain.clear();
    Q_EMIT closed();
    async::spawn(m_relay->close(), async::ignoreError);
}

// --- frame intake ------------------------------------------------------------------------

QCoro::Task<void> TerminalSession::readFrames()
{
    QPointer<TerminalSession> self(this);
    relay::Relay *relay = m_relay.get();
    while (true) {
        std::optional<relay::Frame> frame;
        try {
            frame = co_await relay->next();
        } catch (...) {
            if (self && m_reading)
                markLost();
            co_return;
        }
        if (!self || !m_reading)
            co_return;
        if (!frame) {
            markLost();
            co_return;
        }
        heard(*frame);
        if (!self || !m_reading)
            co_return;
    }
}

void TerminalSession::heard(const relay::Frame &frame)
{
    for (auto &probe : takeAll(m_probes))
        probe.complete(true);
    m_chain.post([this, frame]() { return onFrame(frame); });
}

void TerminalSession::markLost()
{
    m_reading = false;
    const bool first = m_lost.complete();
    for (auto &probe : takeAll(m_probes))
        probe.complete(false);
    if (!first)
        return;
    QPointer<TerminalSession> self(this);
    Q_EMIT linkLost();
    // A lost link takes every channel with it: uploads in flight cannot be answered.
    if (self)
        m_uploads->failAll(QStringLiteral("session closed"));
}

QCoro::Task<void> TerminalSession::lost() const
{
    co_await m_lost.future();
}

QCoro::Task<void> TerminalSession::onFrame(relay::Frame frame)
{
    if (frame.type == relay::FrameType::data) {
        onData(frame);
        co_return;
    }
    if (frame.type != relay::FrameType::control)
        co_return;

    if (frame.payload.size() > kLargeMessage) {
        const auto forPub = peekForPub(frame.payload);
        if (forPub && !isOwnForPub(*forPub))
            co_return;
    }
    if (!relay::isStrictUtf8(frame.payload.constData(), frame.payload.size()))
        co_return;
    const Json msg = wire::parseObject(frame.payload); // anything else loses this frame
    const QString t = stringOf(msg, "t").value_or(QString());
    const QString &channel = frame.channel;
    const QString target = stringOf(msg, "session").value_or(channel);

    if (t == QLatin1String("keys")) {
        co_await onKeys(msg);
    } else if (t == QLatin1String("replay")) {
        onReplay(msg);
    } else if (t == QLatin1String("size")) {
        onSize(target, msg);
    } else if (t == QLatin1String("ports")) {
        onPorts(msg);
    } else if (t == QLatin1String("uploaded") || t == QLatin1String("upload-error")) {
        m_uploads->onUploadEvent(channel, msg);
    } else if (t == QLatin1String("limits") || t == QLatin1String("stats") || t == QLatin1String("agents")) {
        onVitals(msg);
    } else if (t == QLatin1String("error")) {
        onRefusal(channel, msg);
    } else if (t == QLatin1String("chat")) {
        co_await m_watch->onChat(target, msg);
    } else if (t == QLatin1String("ask")) {
        co_await m_watch->onAsk(target, stringOf(msg, "data").value_or(QString()));
    } else if (t == QLatin1String("exited") && m_stopping.contains(channel)) {
        onStoppedExit(channel);
    } else {
        co_await onSessionEvent(channel, msg);
    }
}

bool TerminalSession::isOwnForPub(const QString &forPub) const
{
    return m_watch->isOwnForPub(forPub);
}

void TerminalSession::onData(const relay::Frame &frame)
{
    const ChanPtr chan = m_channels.value(frame.channel);
    if (!chan || chan->failed)
        return;
    if (!chan->crypto.hasKey()) {
        // Bounded: the oldest frames go first; the replay covers them.
        pushCapped(chan->pendingOutput, chan->pendingOutputBytes, frame.payload, kQueueLimit);
        return;
    }
    if (chan->holding) {
        hold(frame.channel, chan, HeldItem{frame.payload, std::nullopt});
        return;
    }
    openOutput(frame.channel, chan, frame.payload);
}

// --- channels ----------------------------------------------------------------------------

TerminalSession::ChanPtr TerminalSession::channelFor(const QString &sessionId)
{
    ChanPtr &chan = m_channels[sessionId];
    if (!chan)
        chan = std::make_shared<Chan>();
    return chan;
}

QCoro::Task<void> TerminalSession::attach(QString sessionId)
{
    QPointer<TerminalSession> self(this);
    const ChanPtr chan = channelFor(sessionId);
    chan->crypto.newPair();
    m_relay->sub(sessionId);
    OrderedJson hello;
    hello["t"] = "hello";
    hello["pub"] = wire::toStd(chan->crypto.pubB64());
    co_await cmd(sessionId, std::move(hello));
    if (!self)
        co_return;
    if (chan->pendingCols && chan->pendingRows) {
        OrderedJson body;
        body["t"] = "resize";
        body["cols"] = *chan->pendingCols;
        body["rows"] = *chan->pendingRows;
        body["pub"] = wire::toStd(chan->crypto.pubB64());
        chan->pendingCols.reset();
        chan->pendingRows.reset();
        cmdDetached(sessionId, std::move(body));
    }
}

QCoro::Task<void> TerminalSession::detach(QString sessionId)
{
    QPointer<TerminalSession> self(this);
    const ChanPtr chan = m_channels.take(sessionId);
    if (chan) {
        if (chan->holdTimer)
            chan->holdTimer->stop();
        chan->holding = false;
        SessionUploads::rejectPendingUploads(*chan, QStringLiteral("session closed"));
        // A key wait on it ends now, without a key: the channel is gone, and its waiter would
        // otherwise hold its coroutines until its own time runs out.
        chan->keyReady.complete();
        if (chan->crypto.hasPair()) {
            OrderedJson body;
            body["t"] = "detach";
            body["pub"] = wire::toStd(chan->crypto.pubB64());
            co_await cmd(sessionId, std::move(body));
            if (!self)
                co_return;
        }
    }
    m_relay->unsub(sessionId);
}

void TerminalSession::resize(const QString &sessionId, int cols, int rows)
{
    const ChanPtr chan = m_channels.value(sessionId);
    if (!chan)
        return;
    if (!chan->crypto.hasPair()) {
        chan->pendingCols = cols;
        chan->pendingRows = rows;
        return;
    }
    OrderedJson body;
    body["t"] = "resize";
    body["cols"] = cols;
    body["rows"] = rows;
    body["pub"] = wire::toStd(chan->crypto.pubB64());
    cmdDetached(sessionId, std::move(body));
}

void TerminalSession::focus(const QString &sessionId, int cols, int rows)
{
    const ChanPtr chan = m_channels.value(sessionId);
    if (!chan || !chan->crypto.hasPair())
        return;
    OrderedJson body;
    body["t"] = "focus";
    body["cols"] = cols;
    body["rows"] = rows;
    body["pub"] = wire::toStd(chan->crypto.pubB64());
    cmdDetached(sessionId, std::move(body));
}

// --- key exchange ------------------------------------------------------------------------

QCoro::Task<void> TerminalSession::onKeys(Json msg)
{
    QPointer<TerminalSession> self(this);
    const auto sessionId = stringOf(msg, "session");
    const auto forPub = stringOf(msg, "forPub");
    if (!sessionId || !forPub)
        co_return;
    if (m_watch->isPeekPub(*forPub)) {
        co_await m_watch->onPeekKeys(msg);
        co_return;
    }
    const ChanPtr chan = m_channels.value(*sessionId);
    if (!chan || chan->failed || !chan->crypto.isOwnPub(*forPub))
        co_return;
    const QByteArray priv = chan->crypto.priv(); // the pair the key was wrapped to

    // A daemon key that is not a 32-byte key is never compared, pinned or used.
    const auto daemonPub = crypto::fromB64(stringOf(msg, "daemonPub").value_or(QString()));
    const auto wrap = crypto::fromB64(stringOf(msg, "wrap").value_or(QString()));
    if (!daemonPub || daemonPub->size() != crypto::kKeySize || !wrap)
        co_return;
    const QString fp = crypto::fingerprint(*daemonPub);

    // With a pin present the comparison comes first.
    const std::optional<QString> pinned = co_await m_pins.pinned(m_machineId);
    if (!self || m_channels.value(*sessionId) != chan || chan->failed)
        co_return;
    if (pinned && *pinned != fp) {
        failChannel(chan);
        Q_EMIT security(crypto::MitmError(m_machineId));
        co_return;
    }

    const std::optional<QByteArray> sessionKey = unwrapSessionKey(priv, *daemonPub, *wrap, *sessionId);
    if (!sessionKey)
        co_return; // left without a key; never pinned on a key that did not open

    if (!pinned) {
        bool changed = false;
        try {
            co_await m_pins.verifyOrPin(m_machineId, fp);
        } catch (const crypto::MitmError &) {
            changed = true; // another first contact pinned a different key meanwhile
        }
        if (!self || m_channels.value(*sessionId) != chan || chan->failed)
            co_return;
        if (changed) {
            failChannel(chan);
            Q_EMIT security(crypto::MitmError(m_machineId));
            co_return;
        }
    }

    chan->crypto.setKey(*sessionKey);
    chan->keyReady.complete();

    if (const auto size = sizeOf(chan, msg))
        applySize(*sessionId, *size);

    const QList<PendingReplay> replays = takeAll(chan->pendingReplays);
    for (const PendingReplay &replay : replays)
        decryptReplay(*sessionId, chan, replay);

    const QList<QByteArray> early = takeAll(chan->pendingOutput);
    chan->pendingOutputBytes = 0;
    const bool replayDue = msg.value("replay", Json()) == Json(true);
    if (!replayDue || !replays.isEmpty()) {
        for (const QByteArray &payload : early)
            openOutput(*sessionId, chan, payload);
    } else {
        chan->holding = true;
        for (const QByteArray &payload : early)
            hold(*sessionId, chan, HeldItem{payload, std::nullopt});
        if (!chan->holdTimer) {
            chan->holdTimer = std::make_unique<QTimer>();
            chan->holdTimer->setSingleShot(true);
            std::weak_ptr<Chan> weak = chan;
            const QString id = *sessionId;
            connect(chan->holdTimer.get(), &QTimer::timeout, this, [this, weak, id] {
                const ChanPtr c = weak.lock();
                if (c && c->holding)
                    postRelease(id, c);
            });
        }
        chan->holdTimer->start(m_timings.hold);
    }

    const QList<QByteArray> input = takeAll(chan->pendingInput);
    chan->pendingInputBytes = 0;
    for (const QByteArray &bytes : input)
        sealInput(*sessionId, chan, bytes);

    co_await m_watch->openPendingForKey(*sessionId);
}

void TerminalSession::failChannel(const ChanPtr &chan)
{
    chan->failed = true;
    chan->pendingOutput.clear();
    chan->pendingOutputBytes = 0;
    chan->pendingInput.clear();
    chan->pendingInputBytes = 0;
    chan->pendingReplays.clear();
    chan->held.clear();
    chan->heldBytes = 0;
    chan->holding = false;
    if (chan->holdTimer)
        chan->holdTimer->stop();
    SessionUploads::rejectPendingUploads(*chan, QStringLiteral("session closed"));
    // A dead channel never gets its key: a wait for it ends now, and the waiter finds it failed.
    chan->keyReady.complete();
}

// --- output, replay and sizes ------------------------------------------------------------

void TerminalSession::openOutput(const QString &sessionId, const ChanPtr &chan, const QByteArray &payload)
{
    if (m_channels.value(sessionId) != chan)
        return;
    const std::optional<QByteArray> plain = chan->crypto.openOutput(sessionId, payload);
    if (!plain)
        return;
    deliverOutput(OutputEvent{*plain, sessionId, std::nullopt});
}

void TerminalSession::onReplay(const Json &msg)
{
    const auto sessionId = stringOf(msg, "session");
    const auto forPub = stringOf(msg, "forPub");
    if (!sessionId || !forPub)
        return;
    const ChanPtr chan = m_channels.value(*sessionId);
    if (!chan || !chan->crypto.isOwnPub(*forPub))
        return;
    PendingReplay replay;
    const auto box = crypto::fromB64(stringOf(msg, "data").value_or(QString()));
    if (!box)
        return;
    replay.box = *box;
    const auto upto = msg.find("upto");
    if (upto != msg.end() && !upto->is_null()) {
        // A counter: a non-negative integer within the 64-bit range; anything else is malformed.
        const auto v = intOf(msg, "upto");
        if (!v || *v < 0)
            return;
        replay.upto = uint64_t(*v);
    }
    if (!chan->crypto.hasKey()) {
        chan->pendingReplays.append(std::move(replay));
        return;
    }
    decryptReplay(*sessionId, chan, replay);
    if (chan->holding)
        release(*sessionId, chan);
}

void TerminalSession::decryptReplay(const QString &sessionId, const ChanPtr &chan, const PendingReplay &replay)
{
    const std::optional<QByteArray> plain = chan->crypto.openReplay(sessionId, replay.box, replay.upto);
    if (!plain)
        return;
    deliverOutput(OutputEvent{*plain, sessionId, std::nullopt, true});
    if (replay.upto && m_channels.value(sessionId) == chan)
        chan->crypto.raiseFloor(*replay.upto);
}

void TerminalSession::hold(const QString &sessionId, const ChanPtr &chan, HeldItem item)
{
    chan->heldBytes += item.payload.size();
    chan->held.append(std::move(item));
    if (chan->heldBytes > kQueueLimit)
        postRelease(sessionId, chan);
}

void TerminalSession::postRelease(const QString &sessionId, const ChanPtr &chan)
{
    std::weak_ptr<Chan> weak = chan;
    m_chain.post([this, sessionId, weak]() -> QCoro::Task<void> {
        if (const ChanPtr c = weak.lock())
            release(sessionId, c);
        co_return;
    });
}

void TerminalSession::release(const QString &sessionId, const ChanPtr &chan)
{
    chan->holding = false;
    if (chan->holdTimer)
        chan->holdTimer->stop();
    const QList<HeldItem> items = takeAll(chan->held);
    chan->heldBytes = 0;
    if (!chan->crypto.hasKey())
        return;
    for (const HeldItem &item : items) {
        if (item.size)
            applySize(sessionId, *item.size);
        else
            openOutput(sessionId, chan, item.payload);
    }
}

std::optional<PtySize> TerminalSession::sizeOf(const ChanPtr &chan, const Json &msg) const
{
    const auto cols = intOf(msg, "cols");
    const auto rows = intOf(msg, "rows");
    if (!cols || !rows || *cols < 2 || *rows < 2 || *cols > INT_MAX || *rows > INT_MAX || !chan->crypto.hasPair())
        return std::nullopt;
    const auto owner = stringOf(msg, "owner");
    return PtySize{int(*cols), int(*rows), owner && chan->crypto.isOwnPub(*owner)};
}

void TerminalSession::onSize(const QString &sessionId, const Json &msg)
{
    const ChanPtr chan = m_channels.value(sessionId);
    if (!chan || chan->failed || !chan->crypto.hasKey())
        return;
    const auto size = sizeOf(chan, msg);
    if (!size)
        return;
    if (chan->holding)
        hold(sessionId, chan, HeldItem{QByteArray(), size});
    else
        applySize(sessionId, *size);
}

void TerminalSession::applySize(const QString &sessionId, const PtySize &size)
{
    deliverOutput(OutputEvent{QByteArray(), sessionId, size});
}

void TerminalSession::deliverOutput(const OutputEvent &event)
{
    QPointer<TerminalSession> self(this);
    Q_EMIT output(event);
    if (self)
        m_outputs.deliver(event);
}

StreamSubscription TerminalSession::watchOutput(QObject *context, const QString &channel,
                                                std::function<void(const OutputEvent &)> onEvent)
{
    if (m_disposed)
        return {};
    return m_outputs.add(context, channel, std::move(onEvent));
}

// --- input -------------------------------------------------------------------------------

void TerminalSession::sendInput(const QString &sessionId, const QByteArray &bytes)
{
    const ChanPtr chan = channelFor(sessionId);
    if (chan->failed)
        return;
    if (!chan->crypto.hasKey()) {
        // Bounded like early output: beyond the cap the oldest input is dropped.
        pushCapped(chan->pendingInput, chan->pendingInputBytes, bytes, kQueueLimit);
        return;
    }
    sealInput(sessionId, chan, bytes);
}

void TerminalSession::sealInput(const QString &sessionId, const ChanPtr &chan, const QByteArray &bytes)
{
    if (m_channels.value(sessionId) != chan || !chan->crypto.hasPair())
        return;
    try {
        m_relay->data(sessionId, chan->crypto.sealInput(sessionId, bytes));
    } catch (const std::exception &) {
        // Input is never raised to the caller; a frame that cannot be sealed is lost.
    }
}

// --- commands ----------------------------------------------------------------------------

QCoro::Task<void> TerminalSession::cmd(QString channel, OrderedJson body)
{
    const QByteArray text = wire::dump(body);
    const QByteArray envelope = crypto::signCmd(m_device, m_machineId, channel, text);
    m_relay->send(relay::FrameType::command, channel, envelope);
    co_return;
}

void TerminalSession::cmdDetached(const QString &channel, OrderedJson body)
{
    // A failure (signing) is the command's own and nobody waits for it.
    async::spawn(cmd(channel, std::move(body)), async::ignoreError);
}

QCoro::Task<void> TerminalSession::list()
{
    OrderedJson body;
    body["t"] = "list";
    return cmd(QString(), std::move(body));
}

QCoro::Task<void> TerminalSession::start(QString sessionId, QString command, QString cwd)
{
    OrderedJson body;
    body["t"] = "start";
    body["cmd"] = wire::toStd(command);
    body["args"] = OrderedJson::array();
    body["cwd"] = wire::toStd(cwd);
    return cmd(sessionId, std::move(body));
}

QCoro::Task<void> TerminalSession::stop(QString sessionId)
{
    m_stopping.insert(sessionId);
    OrderedJson body;
    body["t"] = "stop";
    return cmd(sessionId, std::move(body));
}

QCoro::Task<void> TerminalSession::rename(QString sessionId, QString name)
{
    OrderedJson body;
    body["t"] = "rename";
    body["name"] = wire::toStd(name);
    return cmd(sessionId, std::move(body));
}

void TerminalSession::dismiss(const QString &sessionId)
{
    const SessionViewPtr view = m_views.value(sessionId);
    if (!view || (view->status() != SessionStatus::done && view->status() != SessionStatus::crashed))
        return;
    SessionMap next = m_views;
    next.remove(sessionId);
    m_views = std::move(next);
    emitViews();
}

QCoro::Task<void> TerminalSession::expose(int64_t port)
{
    OrderedJson body;
    body["t"] = "expose";
    body["port"] = port;
    return cmd(QString(), std::move(body));
}

QCoro::Task<void> TerminalSession::unexpose(int64_t port)
{
    OrderedJson body;
    body["t"] = "unexpose";
    body["port"] = port;
    return cmd(QString(), std::move(body));
}

// --- control messages --------------------------------------------------------------------

void TerminalSession::emitViews()
{
    Q_EMIT sessionsChanged(m_views);
}

QCoro::Task<void> TerminalSession::onSessionEvent(const QString &channel, const Json &msg)
{
    const QString t = stringOf(msg, "t").value_or(QString());
    if (t == QLatin1String("sessions")) {
        bool chat = false;
        const auto caps = msg.find("caps");
        if (caps != msg.end() && caps->is_array())
            chat = std::find(caps->begin(), caps->end(), Json("chat")) != caps->end();
        if (chat != m_chatSupported) {
            m_chatSupported = chat;
            Q_EMIT chatChanged(QString());
        }
    }
    m_views = reduceEvent(m_views, channel, msg); // a wrong type loses the whole message
    m_viewsKnown = true;
    emitViews();

    if (t == QLatin1String("exited")
        || (t == QLatin1String("status") && stringOf(msg, "status") == QStringLiteral("running")))
        m_watch->forgetAsk(channel);

    if (t == QLatin1String("sessions")) {
        QPointer<TerminalSession> self(this);
        m_watch->requestChatsForWatchers();
        const auto list = msg.find("sessions");
        if (list == msg.end() || !list->is_array())
            co_return;
        const Json entries = *list;
        for (const Json &entry : entries) {
            if (!entry.is_object())
                continue;
            const auto id = stringOf(entry, "id");
            if (!id)
                continue;
            const auto ask = stringOf(entry, "ask");
            if (ask && !ask->isEmpty()) {
                co_await m_watch->onAsk(*id, *ask);
                if (!self)
                    co_return;
            }
            const auto last = stringOf(entry, "last");
            if (last && !last->isEmpty()) {
                co_await m_watch->onLast(*id, *last);
                if (!self)
                    co_return;
            }
        }
    }
}

void TerminalSession::onStoppedExit(const QString &channel)
{
    m_stopping.remove(channel);
    m_watch->forgetAsk(channel);
    SessionMap next = m_views;
    next.remove(channel);
    m_views = std::move(next);
    emitViews();
}

void TerminalSession::onPorts(const Json &msg)
{
    QList<PortInfo> ports;
    const auto list = msg.find("ports");
    if (list != msg.end() && !list->is_null()) {
        if (!list->is_array())
            throw wire::JsonShapeError("ports: not an array");
        for (const Json &entry : *list)
            ports.append(PortInfo::fromJson(entry)); // a bad entry loses the whole message
    }
    m_portList = std::move(ports);
    Q_EMIT portsChanged(m_portList);
}

void TerminalSession::onVitals(const Json &msg)
{
    MachineVitals next = m_currentVitals.apply(msg);
    if (next.sameReading(m_currentVitals))
        return;
    m_currentVitals = std::move(next);
    Q_EMIT vitalsChanged(m_currentVitals);
}

void TerminalSession::onRefusal(const QString &channel, const Json &msg)
{
    // A refused stop leaves the session running: its later exit shows as finished, as any
    // exit nobody asked for, instead of removing it.
    m_stopping.remove(channel);
    const auto message = stringOf(msg, "message");
    QString text;
    if (message && !message->isEmpty())
        text = channel.isEmpty() ? *message : channel + QStringLiteral(": ") + *message;
    else
        text = QStringLiteral("The machine refused a command.");
    Q_EMIT refusal(text);
}

// --- presence and probe ------------------------------------------------------------------

void TerminalSession::setPresence(bool active)
{
    m_presenceTimer.stop();
    m_relay->presence(active);
    if (active)
        m_presenceTimer.start(m_timings.presence);
}

QCoro::Task<bool> TerminalSession::probe()
{
    if (m_disposed || m_lost.isCompleted())
        co_return false;
    QPointer<TerminalSession> self(this);
    async::Completer<bool> answer;
    m_probes.append(answer);
    m_relay->ping();
    const std::optional<bool> result = co_await answer.waitFor(m_timings.probe);
    if (!result) {
        if (self)
            m_probes.removeIf([&](const async::Completer<bool> &c) { return c.sameAs(answer); });
        co_return false;
    }
    co_return *result;
}

// --- file-exchange transport -------------------------------------------------------------

QCoro::Task<void> TerminalSession::command(OrderedJson body)
{
    return m_files->command(std::move(body));
}

QCoro::Task<bool> TerminalSession::keyed()
{
    return m_files->keyed();
}

QCoro::Task<void> TerminalSession::putChunks(QString uploadId, UploadSource source, OrderedJson header,
                                             std::function<bool()> cancelled, std::function<void(double)> progress)
{
    return m_files->putChunks(std::move(uploadId), std::move(source), std::move(header), std::move(cancelled),
                              std::move(progress));
}

// --- replies and chat logs -----------------------------------------------------------------

QCoro::Task<void> TerminalSession::reply(QString sessionId, QByteArray bytes)
{
    return m_watch->reply(std::move(sessionId), std::move(bytes));
}

StreamSubscription TerminalSession::watchChat(QObject *context, const QString &sessionId,
                                              std::function<void(const ChatState &)> onEvent,
                                              std::function<void()> onEnd)
{
    if (m_disposed) {
        if (onEnd)
            onEnd();
        return {};
    }
    m_watch->addChatListener(sessionId);
    onEvent(m_watch->chatState(sessionId));
    QObject *ctx = context ? context : this;
    const auto changes =
        connect(this, &TerminalSession::chatChanged, ctx, [this, sessionId, onEvent](const QString &changed) {
            if (changed.isEmpty() || changed == sessionId)
                onEvent(m_watch->chatState(sessionId));
        });
    QMetaObject::Connection end;
    if (onEnd)
        end = connect(this, &TerminalSession::closed, ctx, std::move(onEnd));
    async::spawn(m_watch->requestChat(sessionId), async::ignoreError);
    QPointer<AgentWatch> watch(m_watch.get());
    return StreamSubscription([watch, sessionId, changes, end] {
        QObject::disconnect(changes);
        QObject::disconnect(end);
        if (watch)
            watch->removeChatListener(sessionId);
    });
}

// --- uploads -------------------------------------------------------------------------------

QString TerminalSession::newUploadId()
{
    return SessionUploads::newUploadId();
}

bool TerminalSession::plausibleUploadPath(const QString &path)
{
    return SessionUploads::plausibleUploadPath(path);
}

QCoro::Task<QString> TerminalSession::uploadFile(QString sessionId, QByteArray bytes,
                                                 std::function<void(double)> onProgress, QString ext)
{
    return m_uploads->uploadFile(std::move(sessionId), std::move(bytes), std::move(onProgress), std::move(ext));
}

// --- streams with a first value ----------------------------------------------------------

namespace {

template<typename Signal, typename Fn>
StreamSubscription subscribe(TerminalSession *session, QObject *context, Signal signal, Fn onEvent,
                             std::function<void()> onEnd)
{
    QObject *ctx = context ? context : session;
    auto events = QObject::connect(session, signal, ctx, std::move(onEvent));
    QMetaObject::Connection end;
    if (onEnd)
        end = QObject::connect(session, &TerminalSession::closed, ctx, std::move(onEnd));
    return StreamSubscription([events, end] {
        QObject::disconnect(events);
        QObject::disconnect(end);
    });
}

} // namespace

StreamSubscription TerminalSession::watchSessions(QObject *context, std::function<void(const SessionMap &)> onEvent,
                                                  std::function<void()> onEnd)
{
    if (m_disposed) {
        if (onEnd)
            onEnd();
        return {};
    }
    if (m_viewsKnown)
        onEvent(m_views);
    return subscribe(this, context, &TerminalSession::sessionsChanged, std::move(onEvent), std::move(onEnd));
}

StreamSubscription TerminalSession::watchPorts(QObject *context, std::function<void(const QList<PortInfo> &)> onEvent,
                                               std::function<void()> onEnd)
{
    if (m_disposed) {
        if (onEnd)
            onEnd();
        return {};
    }
    if (!m_portList.isEmpty())
        onEvent(m_portList);
    return subscribe(this, context, &TerminalSession::portsChanged, std::move(onEvent), std::move(onEnd));
}

StreamSubscription TerminalSession::watchVitals(QObject *context, std::function<void(const MachineVitals &)> onEvent,
                                                std::function<void()> onEnd)
{
    if (!m_limitsAsked) {
        m_limitsAsked = true;
        OrderedJson body;
        body["t"] = "limits";
        cmdDetached(QString(), std::move(body));
    }
    if (m_disposed) {
        if (onEnd)
            onEnd();
        return {};
    }
    onEvent(m_currentVitals);
    return subscribe(this, context, &TerminalSession::vitalsChanged, std::move(onEvent), std::move(onEnd));
}

} // namespace quenmar
