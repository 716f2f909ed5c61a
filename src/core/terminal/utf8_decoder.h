#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenmar::terminal {

// A chunked UTF-8 decoder that accepts malformed input. Every maximal ill-formed subsequence
// becomes one U+FFFD; a sequence cut between two chunks is held back and completed by the
// next chunk. Valid input is handed on in place, in the largest runs possible, so the decoder
// costs one scan and no copy.
class Utf8Decoder final
{
public:
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";

    // Feeds a chunk; calls sink(const char *data, std::size_t size) with well-formed UTF-8.
    template<typename Sink>
    void decode(QByteArrayView chunk, Sink &&sink)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(chunk.data());
        const auto *end = p + chunk.size();
        if (m_held > 0) {
            // Finish the sequence left over from the previous chunk byte by byte.
            while (p < end && m_held > 0) {
                const unsigned char c = *p;
                if (c >= m_lower && c <= m_upper) {
                    m_buf[m_held++] = static_cast<char>(c);
                    m_lower = 0x80;
                    m_upper = 0xBF;
                    ++p;
                    if (m_held == m_need) {
                        sink(m_buf, static_cast<std::size_t>(m_held));
                        m_held = 0;
                    }
                } else {
                    // The held bytes are a maximal ill-formed subpart; c starts afresh.
                    sink(kReplacement, 3);
                    m_held = 0;
                }
            }
        }
        const unsigned char *run = p;
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                ++p;
                // Most output is ASCII: step over it eight bytes at a time.
                while (end - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, 8);
                    if (word & 0x8080808080808080ull)
                        break;
                    p += 8;
                }
                continue;
            }
            int need = 0;
            unsigned char lower = 0x80, upper = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                need = 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 3;
                if (c == 0xE0)
                    lower = 0xA0;
                else if (c == 0xED)
                    upper = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                need = 4;
                if (c == 0xF0)
                    lower = 0x90;
                else if (c == 0xF4)
                    upper = 0x8F;
            }
            if (need == 0) {
                flush(run, p, sink);
                sink(kReplacement, 3);
                ++p;
                run = p;
                continue;
            }
            int got = 1;
            const unsigned char *q = p + 1;
            bool bad = false;
            while (got < need) {
                if (q == end)
                    break;
                if (*q < lower || *q > upper) {
                    bad = true;
                    break;
                }
                lower = 0x80;
                upper = 0xBF;
                ++q;
                ++got;
            }
            if (got == need) {
                p = q;
                continue;
            }
            flush(run, p, sink);
            if (bad) {
                sink(kReplacement, 3);
                p = q;
                run = p;
                continue;
            }
            // Cut at the end of the chunk: keep the bytes for the next one.
            m_need = need;
            m_held = 0;
            for (const unsigned char *h = p; h < q; ++h)
                m_buf[m_held++] = static_cast<char>(*h);
            m_lower = lower;
            m_upper = upper;
            p = end;
            run = end;
        }
        flush(run, end, sink);
    }

    // Ends the stream: an incomplete sequence still held becomes U+FFFD.
    template<typename Sink>
    void finish(Sink &&sink)
    {
        if (m_held > 0) {
            sink(kReplacement, 3);
            m_held = 0;
        }
    }

    // Convenience forms that collect the result.
    QByteArray decodeToUtf8(QByteArrayView chunk)
    {
        QByteArray out;
        out.reserve(chunk.size());
        decode(chunk, [&out](const char *d, std::size_t n) { out.append(d, static_cast<qsizetype>(n)); });
        return out;
    }
    QString decodeToString(QByteArrayView chunk) { return QString::fromUtf8(decodeToUtf8(chunk)); }
    QString finishToString()
    {
        QString out;
        finish([&out](const char *, std::size_t) { out.append(QChar(0xFFFD)); });
        return out;
    }

    bool holdsPartial() const { return m_held > 0; }
    void reset() { m_held = 0; }

private:
    template<typename Sink>
    static void flush(const unsigned char *from, const unsigned char *to, Sink &sink)
    {
        if (to > from)
            sink(reinterpret_cast<const char *>(from), static_cast<std::size_t>(to - from));
    }

    char m_buf[4] = {};
    int m_held = 0;
    int m_need = 0;
    unsigned char m_lower = 0x80;
    unsigned char m_upper = 0xBF;
};

} // namespace quenmar::terminal
