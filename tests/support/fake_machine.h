#pragma once

// The world outside a machine's connection, scripted: a connector whose ticket and device steps
// succeed, fail or wait as planned, and relay links whose far end logs what the engine sends
// (presence changes, commands by type, pings, the close) and sends what the test asks (session
// maps, any frame, the end of the link). Engines are real TerminalSessions over those links.
// Everything that happens goes to one log, numbered by link: "relay 2", "engine 2", "list 2",
// "closed 2".

#include "core/appstate/machine_connection.h"
#include "core/crypto/primitives.h"
#include "core/errors/errors.h"
#include "core/relay/frame.h"
#include "core/relay/message_stream.h"
#include "core/storage/key_value_store.h"

#include "support/state_test_support.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quenmar::testing {

using Log = std::function<void(const QString &)>;

// One relay link's far end.
class ScriptedLink final
{
public:
    ScriptedLink(int number, Log log) : m_number(number), m_log(std::move(log)) {}

    std::unique_ptr<relay::Relay> makeRelay()
    {
        m_incoming = std::make_shared<relay::MessageStream>();
        auto ready = std::make_shared<relay::ReadySignal>();
        auto relay = relay::Relay::fromParts(
            m_incoming, [this](const QByteArray &message) { onSent(message); },
            [this]() -> QCoro::Task<void> {
                if (!m_closed) {
                    m_closed = true;
                    m_log(QStringLiteral("closed %1").arg(m_number));
                }
                m_incoming->end();
                co_return;
            },
            ready);
        ready->complete();
        return relay;
    }

    int number() const { return m_number; }
    bool isClosed() const { return m_closed; }
    int count(const QString &what) const { return m_counts.value(what); }

    // The daemon's session list: sessions of these ids.
    void sendSessions(const QStringList &ids)
    {
        QJsonArray sessions;
        for (const QString &id : ids)
            sessions.append(QJsonObject{{QStringLiteral("id"), id}});
        sendControl({{QStringLiteral("t"), QStringLiteral("sessions")}, {QStringLiteral("sessions"), sessions}});
    }
    // A control message of the daemon.
    void sendControl(const QJsonObject &message)
    {
        send(relay::FrameType::control, QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
    // Any frame: it answers a probe.
    void sendPong() { send(34, QByteArray()); }
    // The link ends, as a dropped socket's does.
    void lose() { m_incoming->end(); }

private:
    void send(uint8_t type, const QByteArray &payload)
    {
        if (!m_incoming->hasEnded())
            m_incoming->addBinary(relay::encodeFrame(type, QString(), payload));
    }

    void onSent(const QByteArray &message)
    {
        const auto frame = relay::decodeFrame(message);
        if (!frame)
            return;
        QString what;
        if (frame->type == relay::FrameType::presence) {
            const bool on = QJsonDocument::fromJson(frame->payload).object().value(QStringLiteral("active")).toBool();
            if (m_presence && *m_presence == on)
                return; // only changes are worth a line
            m_presence = on;
            what = on ? QStringLiteral("presence %1 on") : QStringLiteral("presence %1 off");
        } else if (frame->type == relay::FrameType::ping) {
            what = QStringLiteral("ping %1");
        } else if (frame->type == relay::FrameType::command) {
            const QJsonObject envelope = QJsonDocument::fromJson(frame->payload).object();
            const QByteArray body =
                QByteArray::fromBase64(envelope.value(QStringLiteral("body")).toString().toLatin1());
            what = QJsonDocument::fromJson(body).object().value(QStringLiteral("t")).toString() + QStringLiteral(" %1");
        } else {
            return;
        }
        const QString line = what.arg(m_number);
        ++m_counts[line.section(u' ', 0, 0)];
        m_log(line);
    }

    int m_number;
    Log m_log;
    std::shared_ptr<relay::MessageStream> m_incoming;
    std::optional<bool> m_presence;
    QHash<QString, int> m_counts;
    bool m_closed = false;
};

class FakeConnector final : public appstate::MachineConnector
{
public:
    enum class Step { ok, fail, hold };

    explicit FakeConnector(Log log) : m_log(std::move(log)), m_device(crypto::Device::fromSeed(crypto::randomBytes(32)))
    {
        timings.probe = std::chrono::milliseconds(50);
    }

    // The outcomes of the next calls, in order; every call after them succeeds.
    QList<Step> ticketPlan;
    QList<Step> devicePlan;
    TerminalSession::Timings timings;

    // Lets the oldest waiting step go on.
    void release()
    {
        for (Gate &gate : m_holds) {
            if (!gate.isOpen()) {
                gate.open();
                return;
            }
        }
    }

    ScriptedLink &link(int number) { return *m_links.at(std::size_t(number - 1)); }
    int linkCount() const { return int(m_links.size()); }
    int engineNumber(const TerminalSession *engine) const { return m_engines.value(engine, 0); }
    int tickets() const { return m_tickets; }

    QCoro::Task<QString> ticket(QString) override
    {
        ++m_tickets;
        const Step step = next(ticketPlan, QStringLiteral("ticket"));
        if (step == Step::hold)
            co_await m_holds.emplace_back().wait();
        if (step == Step::fail) {
            m_log(QStringLiteral("ticket failed"));
            throw ApiError(500, QStringLiteral("boom"));
        }
        m_log(QStringLiteral("ticket"));
        co_return QStringLiteral("ticket-%1").arg(m_tickets);
    }

    std::unique_ptr<relay::Relay> openRelay(QString, QString) override
    {
        const int number = int(m_links.size()) + 1;
        m_links.push_back(std::make_unique<ScriptedLink>(number, m_log));
        auto relay = m_links.back()->makeRelay();
        m_relays.insert(relay.get(), number);
        m_log(QStringLiteral("relay %1").arg(number));
        return relay;
    }

    QCoro::Task<crypto::Device> loadDevice() override
    {
        const Step step = next(devicePlan, QStringLiteral("device"));
        if (step == Step::hold)
            co_await m_holds.emplace_back().wait();
        if (step == Step::fail) {
            m_log(QStringLiteral("device failed"));
            throw std::runtime_error("the device key cannot be read");
        }
        co_return crypto::Device(m_device); // a copy: co_return would move a member out
    }

    appstate::EnginePtr makeEngine(std::unique_ptr<relay::Relay> relay, QString machineId,
                                   crypto::Device device) override
    {
        const int number = m_relays.value(relay.get());
        m_log(QStringLiteral("engine %1").arg(number));
        auto engine = std::make_shared<TerminalSession>(std::move(relay), std::move(machineId), std::move(device),
                                                        crypto::TofuStore(m_pins), timings);
        m_engines.insert(engine.get(), number);
        return engine;
    }

private:
    Step next(QList<Step> &plan, const QString &what)
    {
        const Step step = plan.isEmpty() ? Step::ok : plan.takeFirst();
        if (step == Step::hold)
            m_log(what + QStringLiteral(" waits"));
        return step;
    }

    Log m_log;
    crypto::Device m_device;
    InMemoryKeyValueStore m_pins;
    std::vector<std::unique_ptr<ScriptedLink>> m_links;
    QHash<const relay::Relay *, int> m_relays;
    QHash<const TerminalSession *, int> m_engines;
    std::deque<Gate> m_holds;
    int m_tickets = 0;
};

} // namespace quenmar::testing
