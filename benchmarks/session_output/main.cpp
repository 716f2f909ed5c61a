// Client-side cost of a session's output path and of one keystroke.
//
// Output: 16 KiB output frames go through the whole engine (frame decoding, the serial chain,
// opening, ordering and emission) and, as the baseline measured in the same run, through
// AES-256-GCM opening alone. The figure that matters is the ratio of the two throughputs.
// Keystroke: the time of one sendInput (seal, frame, hand to the socket) in microseconds.

#include "core/crypto/primitives.h"
#include "core/relay/frame.h"
#include "core/relay/relay.h"
#include "core/session/terminal_session.h"
#include "core/storage/key_value_store.h"
#include "core/wire/strict_json.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

using namespace quenmar;

namespace {

constexpr int kFrameBytes = 16 * 1024;
constexpr int kFrames = 2048; // 32 MiB per round
constexpr int kRounds = 5;
constexpr int kKeystrokes = 20000;

const QString kSession = QStringLiteral("s-bench1");

QByteArray u64(uint64_t v)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint64>(v, out.data());
    return out;
}

struct Daemon
{
    std::shared_ptr<relay::MessageStream> incoming = std::make_shared<relay::MessageStream>();
    std::shared_ptr<relay::ReadySignal> ready = std::make_shared<relay::ReadySignal>();
    crypto::EphemeralKeyPair identity = crypto::generateEphemeral();
    QByteArray sessionKey = crypto::randomBytes(32);
    QByteArray helloPub;
    qint64 sentBytes = 0;

    std::unique_ptr<relay::Relay> relay()
    {
        auto r = relay::Relay::fromParts(
            incoming,
            [this](const QByteArray &message) {
                sentBytes += message.size();
                const auto frame = relay::decodeFrame(message);
                if (!frame || frame->type != relay::FrameType::command)
                    return;
                const auto env = wire::parseObject(frame->payload);
                const auto body =
                    wire::parseObject(*crypto::fromB64(QString::fromStdString(env["body"].get<std::string>())));
                if (body["t"] == "hello")
                    helloPub = *crypto::fromB64(QString::fromStdString(body["pub"].get<std::string>()));
            },
            [this]() -> QCoro::Task<void> {
                incoming->end();
                co_return;
            },
            ready);
        ready->complete();
        return r;
    }

    void sendKeys()
    {
        wire::OrderedJson m;
        m["t"] = "keys";
        m["session"] = kSession.toStdString();
        m["forPub"] = crypto::b64(helloPub).toStdString();
        m["daemonPub"] = crypto::b64(identity.pub).toStdString();
        const QByteArray wrapKey = crypto::deriveWrapKey(identity.priv, helloPub, kSession);
        m["wrap"] = crypto::b64(crypto::seal(wrapKey, sessionKey, QByteArray())).toStdString();
        incoming->addBinary(relay::encodeFrame(relay::FrameType::control, kSession, wire::dump(m)));
    }

    // Sealed output frames (payloads) with counters from `first`.
    QList<QByteArray> outputPayloads(uint64_t first, int count) const
    {
        QList<QByteArray> out;
        const QByteArray plain = crypto::randomBytes(kFrameBytes);
        for (int i = 0; i < count; ++i) {
            const QByteArray c = u64(first + uint64_t(i));
            out << c + crypto::seal(sessionKey, plain, kSession.toUtf8() + "|o|" + c);
        }
        return out;
    }
};

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    Daemon daemon;
    InMemoryKeyValueStore store;
    TerminalSession session(daemon.relay(), QStringLiteral("m-bench"),
                            crypto::Device::fromSeed(crypto::randomBytes(32)), crypto::TofuStore(store));
    qint64 emitted = 0;
    qint64 emittedBytes = 0;
    QObject::connect(&session, &TerminalSession::output, [&](const OutputEvent &e) {
        ++emitted;
        emittedBytes += e.bytes.size();
    });
    QCoro::waitFor(session.attach(kSession));
    daemon.sendKeys();
    // Once one frame comes out, the key is in place.
    for (const QByteArray &p : daemon.outputPayloads(0, 1))
        daemon.incoming->addBinary(relay::encodeFrame(relay::FrameType::data, kSession, p));
    QElapsedTimer patience;
    patience.start();
    while (emitted < 1) {
        if (patience.elapsed() > 10000) {
            std::fprintf(stderr, "the session never became keyed\n");
            return 1;
        }
        QCoreApplication::processEvents();
    }

    // Output through the engine, and AES-GCM alone on the same frames.
    double bestEngine = 0, bestBaseline = 0;
    uint64_t counter = 1;
    for (int round = 0; round < kRounds; ++round) {
        const QList<QByteArray> payloads = daemon.outputPayloads(counter, kFrames);
        counter += kFrames;
        QList<QByteArray> messages;
        for (const QByteArray &p : payloads)
            messages << relay::encodeFrame(relay::FrameType::data, kSession, p);

        QElapsedTimer base;
        base.start();
        qint64 opened = 0;
        for (const QByteArray &p : payloads) {
            const QByteArray c = p.left(8);
            const auto plain = crypto::open(daemon.sessionKey, p.sliced(8), kSession.toUtf8() + "|o|" + c);
            opened += plain ? plain->size() : 0;
        }
        const double baseRate = double(opened) / seconds(base);

        const qint64 before = emittedBytes;
        QElapsedTimer engine;
        engine.start();
        for (const QByteArray &m : messages)
            daemon.incoming->addBinary(m);
        while (emittedBytes - before < qint64(kFrames) * kFrameBytes)
            QCoreApplication::processEvents();
        const double engineRate = double(emittedBytes - before) / seconds(engine);

        if (opened != qint64(kFrames) * kFrameBytes) {
            std::fprintf(stderr, "baseline failed to open frames\n");
            return 1;
        }
        bestEngine = std::max(bestEngine, engineRate);
        bestBaseline = std::max(bestBaseline, baseRate);
    }

    // One keystroke: seal, frame and hand to the socket.
    const qint64 sentBefore = daemon.sentBytes;
    QElapsedTimer keys;
    keys.start();
    for (int i = 0; i < kKeystrokes; ++i)
        session.sendInput(kSession, QByteArray(1, char('a' + i % 26)));
    const double perKeyUs = seconds(keys) * 1e6 / kKeystrokes;
    const bool keystrokesSent = daemon.sentBytes > sentBefore;

    std::printf("session output path, %d-byte frames, best of %d rounds of %d frames\n", kFrameBytes, kRounds, kFrames);
    std::printf("  AES-256-GCM open alone:          %10.1f MiB/s\n", bestBaseline / (1024.0 * 1024.0));
    std::printf("  open + order + Q_EMIT (engine):    %10.1f MiB/s\n", bestEngine / (1024.0 * 1024.0));
    std::printf("  ratio engine / AES-GCM alone:    %10.3f\n", bestEngine / bestBaseline);
    std::printf("keystroke (seal, frame, send):     %10.2f us each over %d keystrokes%s\n", perKeyUs, kKeystrokes,
                keystrokesSent ? "" : " (NOT SENT)");
    std::printf("frames emitted: %lld\n", static_cast<long long>(emitted));
    session.dispose();
    return keystrokesSent ? 0 : 1;
}
