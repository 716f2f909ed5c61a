#include "core/terminal/terminal_model.h"
#include "core/terminal/paste_filter.h"

#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quenmar::terminal {

namespace {

constexpr char kPasteEnd[] = "\x1b[201~";

// libvterm's colour as ours: a copy of its four bytes, with the default colours as 0.
inline TermColor packColor(const VTermColor &c)
{
    static_assert(sizeof(VTermColor) == 4);
    quint32 raw;
    std::memcpy(&raw, &c, 4);
    if (raw & VTERM_COLOR_DEFAULT_MASK)
        return TermColor::defaultColor();
    return TermColor{VTERM_COLOR_IS_INDEXED(&c) ? (TermColor::kSet | 1u | (quint32(c.indexed.idx) << 8))
                                                : (TermColor::kSet | (raw & 0xFFFFFF00u))};
}

// Our attribute bits for every value of libvterm's attribute bit-field (bold, underline,
// italic, blink, reverse, strike), looked up instead of decoded field by field per cell.
struct AttrTable
{
    quint32 mask = 0;
    std::vector<quint16> bits;

    AttrTable()
    {
        VTermScreenCellAttrs all{};
        all.bold = 1;
        all.underline = 3;
        all.italic = 1;
        all.blink = 1;
        all.reverse = 1;
        all.strike = 1;
        std::memcpy(&mask, &all, sizeof(quint32));
        // The fields used sit in the low bits; the table covers every combination of them.
        int top = 0;
        while ((mask >> top) != 0)
            ++top;
        bits.resize(size_t(1) << top);
        for (quint32 raw = 0; raw < bits.size(); ++raw) {
            if ((raw & ~mask) != 0)
                continue;
            VTermScreenCellAttrs a;
            std::memcpy(&a, &raw, sizeof(quint32));
            quint16 out = 0;
            if (a.bold)
                out |= TermCell::Bold;
            if (a.italic)
                out |= TermCell::Italic;
            if (a.blink)
                out |= TermCell::Blink;
            if (a.reverse)
                out |= TermCell::Reverse;
            if (a.strike)
                out |= TermCell::Strike;
            out |= quint16((a.underline & 3) << TermCell::kUnderlineShift);
            bits[raw] = out;
        }
    }
    quint16 lookup(const VTermScreenCellAttrs &attrs) const
    {
        quint32 raw;
        std::memcpy(&raw, &attrs, sizeof(quint32));
        return bits[raw & mask];
    }
};

const AttrTable &attrTable()
{
    static const AttrTable table;
    return table;
}

VTermColor unpackColor(TermColor c, const VTermColor &fallback)
{
    VTermColor out{}; // zeroed: an indexed colour leaves bytes that the scrollback compares
    switch (c.kind()) {
    case TermColor::Indexed:
        vterm_color_indexed(&out, quint8(c.index()));
        return out;
    case TermColor::Rgb:
        vterm_color_rgb(&out, quint8(c.rgbValue() >> 16), quint8(c.rgbValue() >> 8), quint8(c.rgbValue()));
        return out;
    default:
        return fallback;
    }
}

// Takes a libvterm cell's character, width and combining marks (which go into the line) and
// returns the attribute bits they add.
inline quint16 convertGlyph(const VTermScreenCell &src, int column, TermCell &dst, TermLine &line)
{
    const uint32_t first = src.chars[0];
    if (first == uint32_t(-1)) {
        dst.ch = 0;
        return TermCell::Continuation;
    }
    dst.ch = first;
    quint16 attrs = 0;
    if (src.width == 2)
        attrs |= TermCell::Wide;
    if (first != 0 && src.chars[1] != 0) {
        std::u32string marks;
        for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && src.chars[i] != 0; ++i)
            marks.push_back(src.chars[i]);
        line.combining.emplace_back(quint16(column), std::move(marks));
        attrs |= TermCell::Combining;
    }
    return attrs;
}

// Converts a libvterm cell into ours; marks go into the line.
inline void convertCell(const VTermScreenCell &src, int column, TermCell &dst, TermLine &line, const AttrTable &table)
{
    static_assert(sizeof(VTermScreenCellAttrs) == sizeof(quint32));
    dst.attrs = table.lookup(src.attrs) | convertGlyph(src, column, dst, line);
    dst.fg = packColor(src.fg);
    dst.bg = packColor(src.bg);
}

VTermModifier vtermModifiers(TerminalModel::Modifiers m)
{
    int out = VTERM_MOD_NONE;
    if (m & TerminalModel::Shift)
        out |= VTERM_MOD_SHIFT;
    if (m & TerminalModel::Alt)
        out |= VTERM_MOD_ALT;
    if (m & TerminalModel::Ctrl)
        out |= VTERM_MOD_CTRL;
    return VTermModifier(out);
}

QByteArray utf8Of(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    return QString::fromUcs4(&c, 1).toUtf8();
}

} // namespace

std::optional<char> ctrlChord(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return char(c - 96);
    if (c >= 64 && c <= 95)
        return char(c - 64);
    if (c == ' ')
        return char(0);
    if (c == '?')
        return char(127);
    return std::nullopt;
}

struct TerminalModel::Callbacks
{
    static TerminalModel *self(void *user) { return static_cast<TerminalModel *>(user); }

    static int settermprop(VTermProp prop, VTermValue *val, void *user)
    {
        auto *m = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            m->m_cursorVisible = val->boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            m->m_cursorBlink = val->boolean;
            break;
        case VTERM_PROP_ALTSCREEN:
            if (m->m_altScreen != bool(val->boolean)) {
                m->m_altScreen = val->boolean;
                m->m_pending |= PendingAltScreen;
            }
            break;
        case VTERM_PROP_TITLE: {
            const QString title = val->string ? QString::fromUtf8(val->string) : QString();
            if (title != m->m_title) {
                m->m_title = title;
                m->m_pending |= PendingTitle;
            }
            break;
        }
        case VTERM_PROP_MOUSE: {
            MouseMode mode = MouseMode::None;
            switch (val->number) {
            case VTERM_PROP_MOUSE_CLICK:
                mode = MouseMode::Click;
                break;
            case VTERM_PROP_MOUSE_DRAG:
                mode = MouseMode::Drag;
                break;
            case VTERM_PROP_MOUSE_MOVE:
                mode = MouseMode::Move;
                break;
            default:
                break;
            }
            if (mode != m->m_mouseMode) {
                m->m_mouseMode = mode;
                m->m_pending |= PendingMouse;
            }
            break;
        }
        default:
            break;
        }
        m->m_dirty = true;
        return 1;
    }
    static int bell(void *user)
    {
        self(user)->m_pending |= PendingBell;
        return 1;
    }
    static int resize(int, int, void *) { return 1; }
    static int pushline(int cols, const VTermScreenCell *cells, void *user)
    {
        self(user)->pushLine(cols, cells);
        return 1;
    }
    static int popline(int cols, VTermScreenCell *cells, void *user)
    {
        return self(user)->popLine(cols, cells) ? 1 : 0;
    }
    static void output(const char *s, size_t len, void *user)
    {
        auto *m = self(user);
        if (m->m_capturing)
            m->m_captured.append(s, qsizetype(len));
        else
            m->m_replies.append(s, qsizetype(len));
    }
};

namespace {
// No damage, moverect or movecursor callbacks: with them libvterm does per-glyph bookkeeping
// that costs a good part of its throughput. Every write counts as a change, and the cursor
// is read once at the end of each write.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,
    nullptr,
    nullptr,
    &TerminalModel::Callbacks::settermprop,
    &TerminalModel::Callbacks::bell,
    &TerminalModel::Callbacks::resize,
    &TerminalModel::Callbacks::pushline,
    &TerminalModel::Callbacks::popline,
};
} // namespace

TerminalModel::TerminalModel(int columns, int rows, int scrollbackLimit, QObject *parent)
    : QObject(parent), m_scrollback(scrollbackLimit), m_columns(qBound(kMinColumns, columns, kMaxColumns)),
      m_rows(qBound(kMinRows, rows, kMaxRows))
{
    m_guard.setRepeatLimit(m_columns);
    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &Callbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);
    vterm_screen_set_callbacks(m_screen, &kScreenCallbacks, this);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    m_cursorRow = pos.row;
    m_cursorCol = pos.col;
    m_dirty = false;
    m_pending = 0;
}

TerminalModel::~TerminalModel()
{
    vterm_free(m_vt);
}

struct TerminalModel::GuardSink final : SequenceGuard::Sink
{
    TerminalModel *model;
    explicit GuardSink(TerminalModel *m) : model(m) {}
    void piece(const char *data, std::size_t size, SequenceGuard::Piece kind) override
    {
        model->takePiece(data, size, kind);
    }
};

namespace {
// libvterm 0.1.4 keeps a buffer on the stack sized by the length of one write, so a large
// write overflows the stack: it is handed bounded slices.
constexpr size_t kSlice = 4096;
} // namespace

void TerminalModel::feed(const char *data, size_t size)
{
    GuardSink sink(this);
    m_guard.filter(data, size, sink);
    // Between beginWrites() and endWrites() the output of many small writes (a program's lines
    // as the relay delivers them, often one to a message) is gathered up to a slice, so that
    // lines following each other reach libvterm together and scroll as one.
    if (m_writeDepth <= 1)
        flushOut();
}

void TerminalModel::takePiece(const char *data, size_t size, SequenceGuard::Piece kind)
{
    m_dirty = true;
    if (kind == SequenceGuard::Piece::Text) {
        // Text may be cut anywhere: long runs go straight to libvterm, short ones are gathered.
        if (m_out.size() + size <= kSlice) {
            m_out.append(data, size);
            return;
        }
        flushOut();
        if (size <= kSlice)
            m_out.append(data, size);
        else
            feedBounded(data, size);
        return;
    }
    // A sequence is written whole, in one piece.
    if (m_out.size() + size > kSlice)
        flushOut();
    noteMargins(data, size);
    m_out.append(data, size);
    if (kind == SequenceGuard::Piece::CursorRestore) {
        // A cursor saved before the screen shrank comes back outside it.
        flushOut();
        readCursor();
    } else if (kind == SequenceGuard::Piece::ClearScrollback) {
        // libvterm takes ESC [ 3 J without telling us: our scrollback is emptied right after
        // it has seen it, so lines that scroll off later in the same write are kept.
        flushOut();
        if (m_scrollback.count() > 0) {
            m_scrollback.clear();
            m_pending |= PendingScrollbackCleared;
        }
    }
}

void TerminalModel::flushOut()
{
    if (m_out.empty())
        return;
    writeVterm(m_out.data(), m_out.size());
    m_out.clear();
}

void TerminalModel::feedBounded(const char *data, size_t size)
{
    while (size > kSlice) {
        writeVterm(data, kSlice);
        data += kSlice;
        size -= kSlice;
    }
    writeVterm(data, size);
}

namespace {
// The end of the line of plain text starting at `p` (printable ASCII, then CR LF) and the
// rows it takes on a screen `columns` wide that wraps lines; nullptr when there is none.
const char *plainLine(const char *p, const char *end, int columns, int &rows)
{
    const char *q = p;
    while (q < end && static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) < 0x7f)
        ++q;
    if (end - q < 2 || q[0] != '\r' || q[1] != '\n')
        return nullptr;
    rows = q == p ? 1 : int(((q - p) + columns - 1) / columns);
    return q + 2;
}
} // namespace

// libvterm scrolls the whole screen buffer in memory for every line feed on the bottom line:
// for a program printing lines, nearly all of its time. When lines of plain text taking K
// rows (at most a screen less one) follow each other with the cursor at the start of the
// bottom line, lines wrapping, the margins the screen's and no double-width line where they
// go, they are written as one scroll by K (SU), the cursor up by K (CUU), then the lines,
// which now move down over blank rows. The screen, the scrollback (the same K rows go to it,
// in the same order), the cursor and the pen end up as the lines alone would leave them: the
// lines hold no control but their CR LF and nothing that changes the pen, and the blank rows
// are made with the same pen either way.
void TerminalModel::writeVterm(const char *data, size_t size)
{
    const char *end = data + size;
    const char *written = data; // what lies before went to libvterm
    const int most = m_rows - 1;
    if (m_batchScrolls && !m_marginsSet && !m_sideMargins && !m_noWrap && most >= 2) {
        // A write may start inside a character cut by feedBounded(), but then with the rest of
        // that character, which no line of plain text starts with.
        const char *p = data;
        while (p < end) {
            const char *runEnd = p;
            int scrolled = 0; // rows the run scrolls
            for (int rows = 0; const char *next = plainLine(runEnd, end, m_columns, rows);) {
                if (scrolled + rows > most)
                    break;
                runEnd = next;
                scrolled += rows;
            }
            if (scrolled >= 2) {
                if (p > written)
                    vterm_input_write(m_vt, written, size_t(p - written));
                written = p;
                VTermPos pos;
                vterm_state_get_cursorpos(m_state, &pos);
                if (pos.row == m_rows - 1 && pos.col == 0 && singleWidthRows(m_rows - 1 - scrolled, m_rows)) {
                    char scroll[24];
                    const int n = std::snprintf(scroll, sizeof scroll, "\x1b[%dS\x1b[%dA", scrolled, scrolled);
                    vterm_input_write(m_vt, scroll, size_t(n));
                    vterm_input_write(m_vt, p, size_t(runEnd - p));
                    written = runEnd;
                }
                p = runEnd;
                continue;
            }
            const void *nl = std::memchr(p, '\n', size_t(end - p));
            if (!nl)
                break;
            p = static_cast<const char *>(nl) + 1;
        }
    }
    if (end > written)
        vterm_input_write(m_vt, written, size_t(end - written));
}

bool TerminalModel::singleWidthRows(int from, int to) const
{
    for (int row = from; row < to; ++row) {
        const VTermLineInfo *info = vterm_state_get_lineinfo(m_state, row);
        if (info && (info->doublewidth || info->doubleheight))
            return false;
    }
    return true;
}

void TerminalModel::noteMargins(const char *data, size_t size)
{
    if (size < 2 || data[0] != '\x1b')
        return;
    if (size == 2 && data[1] == 'c') { // a full reset
        flushOut();
        m_marginsSet = m_sideMargins = m_noWrap = false;
        return;
    }
    if (size < 3 || data[1] != '[')
        return;
    const char final = data[size - 1];
    const std::string_view body(data + 2, size - 3);
    auto parameters = [](std::string_view text) {
        std::vector<long> values;
        long value = 0;
        for (char c : text) {
            if (c == ';') {
                values.push_back(value);
                value = 0;
            } else {
                value = std::min(value * 10 + (c - '0'), 1000000L);
            }
        }
        values.push_back(value);
        return values;
    };
    const bool numbers = body.find_first_not_of("0123456789;") == std::string_view::npos;
    if (final == 'r') {
        flushOut();
        if (numbers) { // top and bottom margins; none or 0 for the screen's
            const std::vector<long> p = parameters(body);
            const long top = p[0];
            const long bottom = p.size() > 1 ? p[1] : 0;
            m_marginsSet = !(top <= 1 && (bottom == 0 || bottom == m_rows));
        } else if (body.starts_with('?')) { // restores private modes, the margins' perhaps
            m_sideMargins = m_noWrap = true;
        } else { // sub-parameters, or a sequence that may set margins some other way
            m_marginsSet = true;
        }
    } else if ((final == 'h' || final == 'l') && body.starts_with('?')) {
        // Only the modes that matter end the gathered output (showing and hiding the cursor
        // come with every redraw of a full-screen program).
        if (body.substr(1).find_first_not_of("0123456789;") != std::string_view::npos) {
            flushOut();
            m_sideMargins = m_noWrap = true; // sub-parameters: which modes is not known
            return;
        }
        const std::vector<long> p = parameters(body.substr(1));
        const bool margins = std::find(p.begin(), p.end(), 69) != p.end();
        const bool wrap = std::find(p.begin(), p.end(), 7) != p.end();
        if (margins || wrap)
            flushOut();
        if (margins) // left and right margins
            m_sideMargins = final == 'h';
        if (wrap) // lines wrap
            m_noWrap = final == 'l';
    }
}

void TerminalModel::writeBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    ++m_writeDepth;
    m_decoder.decode(bytes, [this](const char *d, std::size_t n) { feed(d, n); });
    --m_writeDepth;
    if (m_writeDepth == 0)
        endWrite();
}

void TerminalModel::beginWrites()
{
    ++m_writeDepth;
}

void TerminalModel::endWrites()
{
    Q_ASSERT(m_writeDepth > 0);
    if (m_writeDepth > 0 && --m_writeDepth == 0)
        endWrite();
}

void TerminalModel::write(const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    ++m_writeDepth;
    feed(utf8.constData(), size_t(utf8.size()));
    --m_writeDepth;
    if (m_writeDepth == 0)
        endWrite();
}

void TerminalModel::placeCursor(int row, int column)
{
    // The guard leaves libvterm's parser between sequences, so a sequence of ours can go in.
    const std::string move = "\x1b[" + std::to_string(qBound(0, row, m_rows - 1) + 1) + ';'
        + std::to_string(qBound(0, column, m_columns - 1) + 1) + 'H';
    vterm_input_write(m_vt, move.data(), move.size());
}

void TerminalModel::readCursor()
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row < 0 || pos.col < 0 || pos.row >= m_rows || pos.col >= m_columns) {
        // libvterm 0.1.4 moves the cursor up by the lines a shrinking resize pushes into the
        // scrollback without stopping at the top, and restores a cursor saved before a resize
        // as it was, leaving it outside the screen where later output would be written. Put
        // it back on the screen.
        placeCursor(pos.row, pos.col);
        vterm_state_get_cursorpos(m_state, &pos);
    }
    m_cursorRow = pos.row;
    m_cursorCol = pos.col;
}

void TerminalModel::endWrite()
{
    flushOut();
    vterm_screen_flush_damage(m_screen);
    readCursor();
    const int pending = m_pending;
    m_pending = 0;
    if (!m_replies.isEmpty()) {
        const QByteArray replies = std::exchange(m_replies, {});
        Q_EMIT output(replies, OutputKind::Reply);
    }
    if (pending & PendingScrollbackCleared)
        Q_EMIT scrollbackCleared();
    if (pending & PendingAltScreen)
        Q_EMIT altScreenChanged(m_altScreen);
    if (pending & PendingMouse)
        Q_EMIT mouseModeChanged(m_mouseMode);
    if (pending & PendingTitle)
        Q_EMIT titleChanged(m_title);
    if (pending & PendingBell)
        Q_EMIT bell();
    if (m_dirty) {
        m_dirty = false;
        Q_EMIT changed();
    }
}

bool TerminalModel::resize(int columns, int rows)
{
    columns = qBound(kMinColumns, columns, kMaxColumns);
    rows = qBound(kMinRows, rows, kMaxRows);
    if (columns == m_columns && rows == m_rows)
        return false;
    // Output gathered before the resize is laid out at the old size.
    flushOut();
    ++m_writeDepth;
    vterm_set_size(m_vt, rows, columns);
    m_columns = columns;
    m_rows = rows;
    m_guard.setRepeatLimit(columns);
    // libvterm 0.1.4 keeps the scrolling region across a resize, so a region below a shrunken
    // screen makes its next scroll move memory by a negative length. Reset it, as xterm does
    // on a resize, and keep the cursor where it was (the reset homes it).
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    vterm_input_write(m_vt, "\x1b[r", 3);
    m_marginsSet = false;
    placeCursor(pos.row, pos.col);
    readCursor();
    m_dirty = true;
    --m_writeDepth;
    Q_EMIT resized(columns, rows);
    if (m_writeDepth == 0)
        endWrite();
    return true;
}

template<typename F>
bool TerminalModel::captureInput(F &&action)
{
    if (m_readOnly)
        return false;
    // Keys are encoded in the modes the output so far has set.
    flushOut();
    m_capturing = true;
    m_captured.clear();
    action();
    m_capturing = false;
    if (m_captured.isEmpty())
        return false;
    const QByteArray bytes = std::exchange(m_captured, {});
    Q_EMIT output(bytes, OutputKind::Input);
    return true;
}

bool TerminalModel::sendText(const QString &text)
{
    if (m_readOnly || text.isEmpty())
        return false;
    Q_EMIT output(text.toUtf8(), OutputKind::Input);
    return true;
}

bool TerminalModel::sendChar(char32_t c, Modifiers modifiers)
{
    if (m_readOnly)
        return false;
    QByteArray bytes;
    if (modifiers & Alt)
        bytes.append('\x1b');
    std::optional<char> chord;
    if (modifiers & Ctrl)
        chord = ctrlChord(c);
    if (chord)
        bytes.append(*chord);
    else
        bytes.append(utf8Of(c));
    Q_EMIT output(bytes, OutputKind::Input);
    return true;
}

bool TerminalModel::sendKey(Key key, Modifiers modifiers)
{
    VTermKey k = VTERM_KEY_NONE;
    switch (key) {
    case Key::Enter:
        k = VTERM_KEY_ENTER;
        break;
    case Key::Tab:
        k = VTERM_KEY_TAB;
        break;
    case Key::Backspace:
        k = VTERM_KEY_BACKSPACE;
        break;
    case Key::Escape:
        k = VTERM_KEY_ESCAPE;
        break;
    case Key::Up:
        k = VTERM_KEY_UP;
        break;
    case Key::Down:
        k = VTERM_KEY_DOWN;
        break;
    case Key::Left:
        k = VTERM_KEY_LEFT;
        break;
    case Key::Right:
        k = VTERM_KEY_RIGHT;
        break;
    case Key::Insert:
        k = VTERM_KEY_INS;
        break;
    case Key::Delete:
        k = VTERM_KEY_DEL;
        break;
    case Key::Home:
        k = VTERM_KEY_HOME;
        break;
    case Key::End:
        k = VTERM_KEY_END;
        break;
    case Key::PageUp:
        k = VTERM_KEY_PAGEUP;
        break;
    case Key::PageDown:
        k = VTERM_KEY_PAGEDOWN;
        break;
    default:
        k = VTermKey(VTERM_KEY_FUNCTION(int(key) - int(Key::F1) + 1));
        break;
    }
    return captureInput([&] { vterm_keyboard_key(m_vt, k, vtermModifiers(modifiers)); });
}

bool TerminalModel::bracketedPaste() const
{
    auto *self = const_cast<TerminalModel *>(this);
    const bool wasCapturing = self->m_capturing;
    QByteArray saved = std::exchange(self->m_captured, {});
    self->m_capturing = true;
    vterm_keyboard_start_paste(m_vt);
    const bool on = !self->m_captured.isEmpty();
    self->m_captured = std::move(saved);
    self->m_capturing = wasCapturing;
    return on;
}

bool TerminalModel::paste(const QString &text)
{
    const QString clean = filterPaste(text);
    if (clean.isEmpty())
        return false;
    QByteArray bytes = clean.toUtf8();
    return captureInput([&] {
        vterm_keyboard_start_paste(m_vt);
        if (!m_captured.isEmpty()) {
            // Bracketed: the program must see the whole text as one paste.
            qsizetype at;
            while ((at = bytes.indexOf(kPasteEnd)) >= 0)
                bytes.remove(at, qsizetype(sizeof(kPasteEnd) - 1));
        }
        m_captured.append(bytes);
        vterm_keyboard_end_paste(m_vt);
    });
}

bool TerminalModel::mouseInput(MouseButton button, ButtonState state, int column, int row, Modifiers modifiers)
{
    if (m_readOnly || m_mouseMode == MouseMode::None)
        return false;
    const bool wheel = button == MouseButton::WheelUp || button == MouseButton::WheelDown;
    if (wheel && state == ButtonState::Up)
        return false; // wheels have no release
    column = qBound(0, column, m_columns - 1);
    row = qBound(0, row, m_rows - 1);
    int vtButton = 1;
    switch (button) {
    case MouseButton::Left:
        vtButton = 1;
        break;
    case MouseButton::Middle:
        vtButton = 2;
        break;
    case MouseButton::Right:
        vtButton = 3;
        break;
    case MouseButton::WheelUp:
        vtButton = 4;
        break;
    case MouseButton::WheelDown:
        vtButton = 5;
        break;
    }
    const VTermModifier mod = vtermModifiers(modifiers);
    return captureInput([&] {
        vterm_mouse_move(m_vt, row, column, mod);
        vterm_mouse_button(m_vt, vtButton, state == ButtonState::Down, mod);
    });
}

bool TerminalModel::mouseMove(int column, int row, Modifiers modifiers)
{
    if (m_readOnly || m_mouseMode == MouseMode::None)
        return false;
    column = qBound(0, column, m_columns - 1);
    row = qBound(0, row, m_rows - 1);
    return captureInput([&] { vterm_mouse_move(m_vt, row, column, vtermModifiers(modifiers)); });
}

void TerminalModel::pushLine(int cols, const void *data)
{
    if (m_altScreen)
        return;
    const auto *cells = static_cast<const VTermScreenCell *>(data);
    TermLine &line = m_scrollback.beginPush();
    // Keep the cells up to the last one that is not blank.
    int used = cols;
    while (used > 0) {
        const VTermScreenCell &c = cells[used - 1];
        const bool blank = (c.chars[0] == 0 || c.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&c.bg)
            && !c.attrs.reverse && !c.attrs.underline && !c.attrs.strike;
        if (!blank)
            break;
        --used;
    }
    line.cells.resize(size_t(used));
    const AttrTable &table = attrTable();
    TermCell *out = line.cells.data();
    // Neighbouring cells mostly share their pen: convert the attributes and colours only when
    // libvterm's bytes for them (attrs, fg and bg lie side by side) differ from the last cell's.
    static_assert(offsetof(VTermScreenCell, fg) == offsetof(VTermScreenCell, attrs) + 4
                  && offsetof(VTermScreenCell, bg) == offsetof(VTermScreenCell, attrs) + 8);
    unsigned char pen[12];
    quint16 penAttrs = 0;
    TermColor penFg, penBg;
    for (int col = 0; col < used; ++col) {
        const VTermScreenCell &src = cells[col];
        const auto *raw = reinterpret_cast<const unsigned char *>(&src.attrs);
        if (col == 0 || std::memcmp(pen, raw, sizeof pen) != 0) {
            std::memcpy(pen, raw, sizeof pen);
            penAttrs = table.lookup(src.attrs);
            penFg = packColor(src.fg);
            penBg = packColor(src.bg);
        }
        TermCell &dst = out[col];
        dst.fg = penFg;
        dst.bg = penBg;
        const uint32_t first = src.chars[0];
        if (first < 0x80 && src.width == 1 && (first == 0 || src.chars[1] == 0)) {
            dst.ch = first;
            dst.attrs = penAttrs;
            continue;
        }
        dst.attrs = penAttrs | convertGlyph(src, col, dst, line);
    }
    m_scrollback.commitPush();
    m_dirty = true;
}

bool TerminalModel::popLine(int cols, void *data)
{
    if (!m_scrollback.popNewest(m_popped))
        return false;
    auto *cells = static_cast<VTermScreenCell *>(data);
    VTermColor defaultFg{}, defaultBg{};
    vterm_state_get_default_colors(m_state, &defaultFg, &defaultBg);
    for (int col = 0; col < cols; ++col) {
        VTermScreenCell &dst = cells[col];
        std::memset(&dst, 0, sizeof dst);
        dst.width = 1;
        dst.fg = defaultFg;
        dst.bg = defaultBg;
        if (col >= int(m_popped.cells.size()))
            continue;
        const TermCell &src = m_popped.cells[size_t(col)];
        if (src.attrs & TermCell::Continuation) {
            dst.chars[0] = uint32_t(-1);
        } else {
            dst.chars[0] = src.ch;
            if (src.attrs & TermCell::Combining) {
                if (const auto *marks = m_popped.marksAt(col)) {
                    // libvterm reads up to a terminating zero: keep one slot free.
                    for (size_t i = 0; i < marks->size() && i + 2 < VTERM_MAX_CHARS_PER_CELL; ++i)
                        dst.chars[i + 1] = (*marks)[i];
                }
            }
            if ((src.attrs & TermCell::Wide) && col + 1 < cols)
                dst.width = 2;
        }
        dst.attrs.bold = (src.attrs & TermCell::Bold) ? 1 : 0;
        dst.attrs.italic = (src.attrs & TermCell::Italic) ? 1 : 0;
        dst.attrs.blink = (src.attrs & TermCell::Blink) ? 1 : 0;
        dst.attrs.reverse = (src.attrs & TermCell::Reverse) ? 1 : 0;
        dst.attrs.strike = (src.attrs & TermCell::Strike) ? 1 : 0;
        dst.attrs.underline = unsigned(src.underline());
        dst.fg = unpackColor(src.fg, defaultFg);
        dst.bg = unpackColor(src.bg, defaultBg);
    }
    m_dirty = true;
    return true;
}

void TerminalModel::readScreenRow(int row, TermLine &out) const
{
    out.clear();
    out.cells.resize(size_t(m_columns));
    VTermScreenCell cell;
    const AttrTable &table = attrTable();
    for (int col = 0; col < m_columns; ++col) {
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
        convertCell(cell, col, out.cells[size_t(col)], out, table);
    }
}

qint64 TerminalModel::lineNumber(int bufferLine) const
{
    const qint64 first = m_scrollback.firstLineNumber();
    return m_altScreen ? first + m_scrollback.count() + bufferLine : first + bufferLine;
}

int TerminalModel::bufferLine(qint64 lineNumber) const
{
    const qint64 index = lineNumber - this->lineNumber(0);
    if (index < 0 || index >= lineCount())
        return -1;
    return int(index);
}

void TerminalModel::readLine(int bufferLine, TermLine &out) const
{
    const int sb = m_altScreen ? 0 : m_scrollback.count();
    if (bufferLine < 0 || bufferLine >= sb + m_rows) {
        out.clear();
        return;
    }
    if (bufferLine < sb) {
        const TermLine &line = m_scrollback.at(bufferLine);
        out.cells = line.cells;
        out.combining = line.combining;
        return;
    }
    readScreenRow(bufferLine - sb, out);
}

TermLine TerminalModel::line(int bufferLine) const
{
    TermLine out;
    readLine(bufferLine, out);
    return out;
}

QString TerminalModel::lineText(int bufferLine, std::vector<int> *columnsOut) const
{
    TermLine l;
    readLine(bufferLine, l);
    int last = int(l.cells.size()) - 1;
    while (last >= 0 && (l.cells[size_t(last)].ch == 0 || (l.cells[size_t(last)].attrs & TermCell::Continuation)))
        --last;
    QString text;
    text.reserve(last + 1);
    if (columnsOut)
        columnsOut->clear();
    int endColumn = 0;
    for (int col = 0; col <= last; ++col) {
        const TermCell &cell = l.cells[size_t(col)];
        if (cell.attrs & TermCell::Continuation)
            continue;
        const qsizetype before = text.size();
        if (cell.ch == 0)
            text.append(QLatin1Char(' '));
        else
            text.append(l.cellText(col));
        if (columnsOut) {
            for (qsizetype i = before; i < text.size(); ++i)
                columnsOut->push_back(col);
        }
        endColumn = col + ((cell.attrs & TermCell::Wide) ? 2 : 1);
    }
    if (columnsOut)
        columnsOut->push_back(endColumn);
    return text;
}

QStringList TerminalModel::lines() const
{
    QStringList out;
    const int n = lineCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(lineText(i));
    return out;
}

void TerminalModel::clearScrollback()
{
    flushOut(); // lines gathered before go where the clearing takes them
    if (m_scrollback.count() == 0)
        return;
    m_scrollback.clear();
    Q_EMIT scrollbackCleared();
    Q_EMIT changed();
}

void TerminalModel::setTheme(const TerminalTheme &theme)
{
    m_theme = theme;
    Q_EMIT changed();
}

} // namespace quenmar::terminal
