// Per-frame cost of the session protocol's hot paths: sealing and opening output, framing,
// and signing a command. Each figure is printed with its ratio to copying the same bytes,
// measured in the same run; sealing is also set against opening the same box (the two do the
// same work, so the ratio should stay near 1), and signing with the device's kept key against
// deriving the key from the seed for every signature.

#include "core/crypto/device.h"
#include "core/crypto/primitives.h"
#include "core/relay/frame.h"
#include "core/session/channel_aad.h"

#include "common/nanos_per_call.h"

#include <cstdio>
#include <cstring>

using namespace quenmar;
using quenmar::bench::nanosPerCall;

namespace {

volatile std::size_t g_sink = 0;

} // namespace

int main()
{
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray associated = aad::output(QStringLiteral("s-ab12cd"), 1);
    std::printf("%-28s %12s %12s %10s\n", "operation", "ns/frame", "copy ns", "ratio");
    for (int size : {64, 4096, 65536}) {
        const QByteArray plain = crypto::randomBytes(size);
        QByteArray copy(size, Qt::Uninitialized);
        const double base = nanosPerCall([&] {
            std::memcpy(copy.data(), plain.constData(), std::size_t(size));
            g_sink = g_sink + std::size_t(copy.at(size / 2));
        });
        const QByteArray box = crypto::seal(key, plain, associated);
        const double sealNs =
            nanosPerCall([&] { g_sink = g_sink + std::size_t(crypto::seal(key, plain, associated).size()); });
        const double openNs =
            nanosPerCall([&] { g_sink = g_sink + std::size_t(crypto::open(key, box, associated)->size()); });
        const QByteArray frame = relay::encodeFrame(1, QStringLiteral("s-ab12cd"), box);
        const double frameNs = nanosPerCall([&] {
            g_sink = g_sink
                + std::size_t(
                         relay::decodeFrame(relay::encodeFrame(1, QStringLiteral("s-ab12cd"), box))->payload.size());
        });
        std::printf("%-28s %12.0f %12.1f %10.1f\n", qPrintable(QStringLiteral("seal %1 B").arg(size)), sealNs, base,
                    sealNs / base);
        std::printf("%-28s %12.0f %12.1f %10.1f\n", qPrintable(QStringLiteral("open %1 B").arg(size)), openNs, base,
                    openNs / base);
        std::printf("%-28s %12.0f %12.1f %10.1f\n", qPrintable(QStringLiteral("encode+decode frame %1 B").arg(size)),
                    frameNs, base, frameNs / base);
        std::printf("%-28s %12s %12s %10.2f\n", qPrintable(QStringLiteral("seal / open %1 B").arg(size)), "", "",
                    sealNs / openNs);
        (void)frame;
    }
    const auto device = crypto::Device::fromSeed(crypto::randomBytes(32));
    const QByteArray body = R"({"t":"resize","cols":120,"rows":40})";
    QByteArray copy(body.size(), Qt::Uninitialized);
    const double base = nanosPerCall([&] {
        std::memcpy(copy.data(), body.constData(), std::size_t(body.size()));
        g_sink = g_sink + std::size_t(copy.at(0));
    });
    const double signNs =
        nanosPerCall([&] { g_sink = g_sink + std::size_t(crypto::signCmd(device, "m", "s-ab12cd", body).size()); });
    std::printf("%-28s %12.0f %12.1f %10.1f\n", "signCmd (38 B body)", signNs, base, signNs / base);
    const QByteArray message = crypto::signedCommandMessage("m", "s-ab12cd", 1700000000000, QByteArray(16, 'n'), body);
    const double keptNs = nanosPerCall([&] { g_sink = g_sink + std::size_t(device.key->sign(message).size()); });
    const double seedNs =
        nanosPerCall([&] { g_sink = g_sink + std::size_t(crypto::ed25519Sign(device.seed, message).size()); });
    std::printf("%-28s %12.0f %12.1f %10.1f\n", "sign, kept key", keptNs, base, keptNs / base);
    std::printf("%-28s %12.0f %12.1f %10.1f\n", "sign, key from seed", seedNs, base, seedNs / base);
    std::printf("%-28s %12s %12s %10.2f\n", "kept / from seed", "", "", keptNs / seedNs);
    return 0;
}
