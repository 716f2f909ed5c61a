#include "core/terminal/sequence_guard.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace quenmar::terminal {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kDel = 0x7f;
constexpr int kMaxLeaders = 4;
constexpr int kMaxIntermediates = 2;
constexpr int kMaxMarks = 8;

bool isMark(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The code point of the well-formed UTF-8 sequence [s, e), or -1.
long decodeOne(const unsigned char *s, const unsigned char *e)
{
    const long n = e - s;
    const unsigned char c = *s;
    if (c < 0x80)
        return n == 1 ? c : -1;
    if ((c & 0xE0) == 0xC0 && n == 2)
        return ((c & 0x1F) << 6) | (s[1] & 0x3F);
    if ((c & 0xF0) == 0xE0 && n == 3)
        return ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if ((c & 0xF8) == 0xF0 && n == 4)
        return ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    return -1;
}

} // namespace

void SequenceGuard::filter(const char *data, std::size_t size, Sink &sink)
{
    std::size_t i = 0;
    if (m_heldC2 && size > 0) {
        // The previous chunk ended in the middle of a two-byte character starting 0xC2.
        m_heldC2 = false;
        const unsigned char next = static_cast<unsigned char>(data[0]);
        if (next >= 0x80 && next <= 0x9F) {
            i = 1; // a C1 code point: dropped
        } else if ((next & 0xC0) == 0x80) {
            const char pair[2] = {'\xC2', data[0]};
            text(pair, pair + 2, sink);
            i = 1;
        } else {
            sink.piece("\xC2", 1, Piece::Text);
        }
    }
    while (i < size) {
        if (m_state == State::Ground) {
            i += ground(data + i, size - i, sink);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(data[i]);
        bool consumed = true;
        switch (m_state) {
        case State::Escape:
            consumed = escape(c, sink);
            break;
        case State::Csi:
            consumed = csi(c, sink);
            break;
        default:
            consumed = string(c, sink);
            break;
        }
        if (consumed)
            ++i;
    }
}

std::size_t SequenceGuard::ground(const char *data, std::size_t size, Sink &sink)
{
    const char *end = data + size;
    const void *esc = std::memchr(data, kEsc, size);
    const char *stop = esc ? static_cast<const char *>(esc) : end;
    const char *run = data;
    const char *from = data;
    // C1 code points are 0xC2 0x80..0x9F; other characters starting 0xC2 stay in the run.
    while (const void *hit = std::memchr(from, 0xC2, std::size_t(stop - from))) {
        const char *c2 = static_cast<const char *>(hit);
        if (c2 + 1 == end) {
            text(run, c2, sink);
            m_heldC2 = true;
            return size;
        }
        const unsigned char next = static_cast<unsigned char>(c2[1]);
        if (next >= 0x80 && next <= 0x9F) {
            text(run, c2, sink);
            run = from = c2 + 2;
        } else {
            from = c2 + 1;
        }
    }
    text(run, stop, sink);
    if (stop == end)
        return size;
    if (const std::size_t n = plainCsi(stop, end)) {
        sink.piece(stop, n, Piece::Sequence);
        return std::size_t(stop - data) + n;
    }
    startEscape();
    return std::size_t(stop - data) + 1;
}

std::size_t SequenceGuard::plainCsi(const char *esc, const char *end)
{
    // Most sequences are short and plain (ESC [ 1;31m, ESC [ ?25h, ESC [ 12;1H); one that is
    // whole in this chunk, with a leader of at most one byte, no intermediates and at most
    // sixteen parameters of at most four digits passes as it is, just as the byte-by-byte path
    // would hand it on. Everything else, and the finals b, J, u and l, which need a closer look,
    // take that path.
    const char *p = esc + 1;
    if (p == end || *p != '[')
        return 0;
    ++p;
    if (p < end && *p >= 0x3c && *p <= 0x3f)
        ++p;
    int parameters = 1;
    int digits = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 4)
                return 0;
        } else if (c == ';') {
            if (++parameters > kMaxParameters)
                return 0;
            digits = 0;
        } else {
            break;
        }
    }
    if (p == end || *p < 0x40 || *p > 0x7e || *p == 'b' || *p == 'J' || *p == 'u' || *p == 'l')
        return 0;
    return std::size_t(p - esc) + 1;
}

void SequenceGuard::text(const char *begin, const char *end, Sink &sink)
{
    if (begin == end)
        return;
    keepTail(begin, end);
    sink.piece(begin, std::size_t(end - begin), Piece::Text);
}

void SequenceGuard::keepTail(const char *begin, const char *end)
{
    // The run's last bytes up to its last printable one, enough for a character and its marks;
    // a run of controls alone changes nothing.
    const char *p = end;
    while (p > begin && (static_cast<unsigned char>(p[-1]) < 0x20 || p[-1] == char(kDel)))
        --p;
    if (p == begin)
        return;
    const char *from = p - begin > std::ptrdiff_t(kTail) ? p - kTail : begin;
    m_tail.append(from, std::size_t(p - from));
    if (m_tail.size() > 4 * kTail)
        m_tail.erase(0, m_tail.size() - kTail);
}

std::string SequenceGuard::lastGlyph() const
{
    const auto *b = reinterpret_cast<const unsigned char *>(m_tail.data());
    const auto *p = b + m_tail.size();
    const unsigned char *glyphEnd = nullptr;
    int marks = 0;
    while (p > b) {
        if (p[-1] < 0x20 || p[-1] == kDel) {
            --p; // controls between a character and its marks
            continue;
        }
        const unsigned char *s = p - 1;
        while (s > b && (*s & 0xC0) == 0x80 && p - s < 4)
            --s;
        const long cp = decodeOne(s, p);
        if (cp < 0)
            return {}; // cut where the tail starts
        if (!glyphEnd)
            glyphEnd = p;
        if (isMark(char32_t(cp))) {
            if (++marks > kMaxMarks)
                return {};
            p = s;
            continue;
        }
        // The character and its marks, without the controls between them.
        std::string glyph;
        for (const unsigned char *q = s; q < glyphEnd; ++q) {
            if (*q >= 0x20 && *q != kDel)
                glyph += char(*q);
        }
        return glyph;
    }
    return {};
}

void SequenceGuard::startEscape()
{
    m_state = State::Escape;
    m_seq.assign(1, char(kEsc));
    m_drop = false;
    m_intermediates = 0;
}

bool SequenceGuard::controlInSequence(unsigned char c, Sink &sink)
{
    if (c >= 0x20)
        return false;
    if (c == 0) {
        // NUL does nothing
    } else if (c == kCan || c == kSub) {
        m_state = State::Ground; // cancelled
    } else if (c == kEsc) {
        startEscape(); // starts over
    } else {
        // Executed as if it came before the sequence, which has not taken effect yet.
        const char control = char(c);
        sink.piece(&control, 1, Piece::Text);
    }
    return true;
}

bool SequenceGuard::escape(unsigned char c, Sink &sink)
{
    if (controlInSequence(c, sink) || c == kDel)
        return true;
    if (c >= 0x80) {
        m_state = State::Ground; // not a sequence: the byte is text again
        return false;
    }
    if (m_intermediates == 0) {
        switch (c) {
        case '[':
            m_state = State::Csi;
            m_seq += '[';
            m_csiPart = CsiPart::Leader;
            m_hasLeader = false;
            m_parameters = 0;
            m_value = 0;
            m_digits = 0;
            m_firstParameter = -1;
            return true;
        case ']':
        case 'P':
        case 'X':
        case '^':
        case '_':
            m_state = State::String;
            m_stringKind = c == ']' ? StringKind::Osc : c == 'P' ? StringKind::Dcs : StringKind::Ignored;
            m_seq += char(c);
            return true;
        default:
            break;
        }
    }
    if (c < 0x30) {
        if (++m_intermediates > kMaxIntermediates)
            m_drop = true;
        else
            m_seq += char(c);
        return true;
    }
    // The final byte. libvterm starts a control sequence or a string on [, ] and P even after
    // intermediates, so those are never handed on.
    if (m_intermediates > 0 && (c == '[' || c == ']' || c == 'P'))
        m_drop = true;
    m_state = State::Ground;
    if (!m_drop) {
        m_seq += char(c);
        const bool restore = m_intermediates == 0 && c == '8';
        sink.piece(m_seq.data(), m_seq.size(), restore ? Piece::CursorRestore : Piece::Sequence);
    }
    return true;
}

void SequenceGuard::endParameter()
{
    if (m_parameters < kMaxParameters) {
        // Digits pass as written unless there are too many of them or the value is too large.
        if (m_digits > kMaxDigits || m_value > kMaxParameter) {
            m_seq.resize(m_parameterStart);
            m_seq += std::to_string(std::min(m_value, kMaxParameter));
        }
        if (m_parameters == 0)
            m_firstParameter = m_digits > 0 ? std::min(m_value, kMaxParameter) : -1;
    }
    ++m_parameters;
    m_value = 0;
    m_digits = 0;
}

bool SequenceGuard::csi(unsigned char c, Sink &sink)
{
    if (controlInSequence(c, sink) || c == kDel)
        return true;
    if (c >= 0x80) {
        m_state = State::Ground;
        return false;
    }
    if (c >= '0' && c <= ';') { // digits, ':' and ';'
        if (m_csiPart == CsiPart::Intermediates) {
            m_drop = true;
            return true;
        }
        m_csiPart = CsiPart::Parameters;
        if (c <= '9') {
            // Kept below overflow: anything above the cap is capped when the parameter ends.
            m_value = std::min(m_value * 10 + (c - '0'), kMaxParameter + 1);
            if (m_digits == 0)
                m_parameterStart = m_seq.size();
            if (++m_digits <= kMaxDigits && m_parameters < kMaxParameters)
                m_seq += char(c);
            return true;
        }
        endParameter();
        // Parameters beyond the sixteenth are dropped with their separators.
        if (m_parameters < kMaxParameters)
            m_seq += char(c);
        return true;
    }
    if (c >= 0x3c && c <= 0x3f) { // leader: only before the parameters
        if (m_csiPart != CsiPart::Leader || m_seq.size() >= 2 + std::size_t(kMaxLeaders))
            m_drop = true;
        else
            m_seq += char(c);
        m_hasLeader = true;
        return true;
    }
    if (c < 0x30) { // intermediate
        if (m_csiPart == CsiPart::Parameters)
            endParameter();
        m_csiPart = CsiPart::Intermediates;
        if (++m_intermediates > kMaxIntermediates)
            m_drop = true;
        else
            m_seq += char(c);
        return true;
    }
    finishCsi(c, sink);
    return true;
}

void SequenceGuard::finishCsi(unsigned char final, Sink &sink)
{
    if (m_csiPart == CsiPart::Parameters)
        endParameter();
    m_state = State::Ground;
    if (m_drop)
        return;
    const bool plain = !m_hasLeader && m_intermediates == 0;
    if (plain && final == 'b') {
        // REP: the last printed character again, as text.
        const std::string glyph = lastGlyph();
        if (glyph.empty())
            return;
        const long count = std::min<long>(m_firstParameter > 0 ? m_firstParameter : 1, m_repeatLimit);
        m_scratch.clear();
        m_scratch.reserve(glyph.size() * std::size_t(count));
        for (long n = 0; n < count; ++n)
            m_scratch += glyph;
        sink.piece(m_scratch.data(), m_scratch.size(), Piece::Text);
        return;
    }
    m_seq += char(final);
    Piece kind = Piece::Sequence;
    if (plain && final == 'J' && m_firstParameter == 3)
        kind = Piece::ClearScrollback;
    else if ((plain && final == 'u') || (m_seq[2] == '?' && final == 'l' && m_intermediates == 0))
        kind = Piece::CursorRestore;
    sink.piece(m_seq.data(), m_seq.size(), kind);
}

bool SequenceGuard::string(unsigned char c, Sink &sink)
{
    if (m_state == State::StringEscape) {
        if (c == '\\') {
            finishString(sink);
            return true;
        }
        // The string is cut short; its ESC starts whatever comes next.
        startEscape();
        return false;
    }
    if (c == kBel) {
        finishString(sink);
    } else if (c == kEsc) {
        m_state = State::StringEscape;
    } else if (c == kCan || c == kSub) {
        m_state = State::Ground;
    } else if (c < 0x20 || c == kDel) {
        // controls inside a string are ignored
    } else if (m_stringKind != StringKind::Ignored && !m_drop) {
        if (m_seq.size() - 2 >= kMaxString)
            m_drop = true;
        else
            m_seq += char(c);
    }
    return true;
}

void SequenceGuard::finishString(Sink &sink)
{
    m_state = State::Ground;
    if (m_stringKind == StringKind::Ignored || m_drop)
        return;
    m_seq += char(kBel);
    sink.piece(m_seq.data(), m_seq.size(), Piece::Sequence);
}

} // namespace quenmar::terminal
