#pragma once

#include "core/terminal/scrollback.h"
#include "core/terminal/sequence_guard.h"
#include "core/terminal/terminal_types.h"
#include "core/terminal/utf8_decoder.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace quenmar::terminal {

// The byte of a Ctrl chord of one typed character: a-z give 1-26, '@', A-Z, '[', '\', ']',
// '^' and '_' give 0-31, space gives 0 and '?' gives 127; anything else has no chord.
std::optional<char> ctrlChord(char32_t c);

// A terminal screen model: libvterm behind a UTF-8 decoder that accepts malformed input, with
// our own scrollback, main and alternate screens, mouse reporting only when the program asked
// for it, bracketed paste, named keys, selection-ready line access and colours resolved from a
// theme.
//
// Buffer lines: on the main screen the scrollback (oldest first) followed by the screen rows;
// on the alternate screen only its rows. Every buffer line also has an absolute number that
// stays with its text (see Scrollback).
//
// Everything the model sends to the program leaves through output(): what the user typed,
// pasted or clicked (kind Input) and libvterm's own answers to the program's queries such as
// device attributes or the cursor position (kind Reply). A caller replaying old output drops
// the replies, so stale answers are never typed into the live program.
class TerminalModel : public QObject
{
    Q_OBJECT
public:
    enum class MouseMode { None, Click, Drag, Move };
    Q_ENUM(MouseMode)
    enum class MouseButton { Left, Middle, Right, WheelUp, WheelDown };
    Q_ENUM(MouseButton)
    enum class ButtonState { Down, Up };
    Q_ENUM(ButtonState)
    enum class Key {
        Enter,
        Tab,
        Backspace,
        Escape,
        Up,
        Down,
        Left,
        Right,
        Insert,
        Delete,
        Home,
        End,
        PageUp,
        PageDown,
        F1,
        F2,
        F3,
        F4,
        F5,
        F6,
        F7,
        F8,
        F9,
        F10,
        F11,
        F12,
    };
    Q_ENUM(Key)
    enum Modifier { NoModifier = 0, Shift = 1, Alt = 2, Ctrl = 4 };
    Q_DECLARE_FLAGS(Modifiers, Modifier)
    Q_FLAG(Modifiers)
    enum class OutputKind { Input, Reply };
    Q_ENUM(OutputKind)

    static constexpr int kMinColumns = 2;
    static constexpr int kMinRows = 2;
    static constexpr int kMaxColumns = 1000;
    static constexpr int kMaxRows = 500;

    explicit TerminalModel(int columns = 80, int rows = 24, int scrollbackLimit = 1000, QObject *parent = nullptr);
    ~TerminalModel() override;

    // --- Output of the program ---------------------------------------------------------
    // Bytes as they come from the program, decoded as UTF-8; a character split between two
    // calls is decoded whole, malformed bytes show as U+FFFD. One changed() per call at most.
    void writeBytes(QByteArrayView bytes);
    // Text already decoded.
    void write(const QString &text);
    // Whether lines of plain text that scroll the screen go into libvterm as one scroll (the
    // default; the screen and the scrollback end up the same either way).
    void setBatchedScrolling(bool on) { m_batchScrolls = on; }
    // The writes between beginWrites() and endWrites() count as one: changed() and the replies
    // to the program's queries come once, at endWrites(). Pairs nest. Meanwhile the output may
    // be gathered rather than on the screen yet: what reads the screen waits for endWrites().
    void beginWrites();
    void endWrites();

    // --- Size ---------------------------------------------------------------------------
    Q_INVOKABLE int columns() const { return m_columns; }
    Q_INVOKABLE int rows() const { return m_rows; }
    // Resizes the screen, kept within 2..kMaxColumns by 2..kMaxRows. Lines pushed off the
    // top go to the scrollback and come back when the screen grows again. A resize to the
    // current size does nothing. Returns whether the size changed.
    bool resize(int columns, int rows);

    // --- Input from the user (all refused while read-only) ------------------------------
    // Typed text, sent as UTF-8.
    bool sendText(const QString &text);
    // One typed character with modifiers: Ctrl chords go through ctrlChord(), Alt prefixes ESC.
    bool sendChar(char32_t c, Modifiers modifiers = NoModifier);
    // A named key, encoded for the program's cursor-key and keypad modes.
    bool sendKey(Key key, Modifiers modifiers = NoModifier);
    // Pasted text (through filterPaste), as one output: wrapped in ESC [ 200 ~ ... ESC [ 201 ~ when the program
    // turned bracketed paste on (an end marker inside the text is removed so it cannot end
    // the paste early), otherwise as plain text.
    bool paste(const QString &text);
    // A mouse button or wheel at a screen cell (clamped to the screen). Reported only when the
    // program turned mouse reporting on; a wheel is reported on Down only. Returns whether
    // the program took it.
    bool mouseInput(MouseButton button, ButtonState state, int column, int row, Modifiers modifiers = NoModifier);
    // Pointer motion to a cell, reported when the program asked for motion.
    bool mouseMove(int column, int row, Modifiers modifiers = NoModifier);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // --- State ---------------------------------------------------------------------------
    MouseMode mouseMode() const { return m_mouseMode; }
    // The program's mouse mode reports wheel events.
    bool mouseReportsWheel() const { return m_mouseMode != MouseMode::None; }
    bool altScreen() const { return m_altScreen; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinks() const { return m_cursorBlink; }
    int cursorColumn() const { return m_cursorCol; }
    int cursorRow() const { return m_cursorRow; }
    QString title() const { return m_title; }
    // Whether the program turned bracketed paste on.
    bool bracketedPaste() const;

    // --- Buffer --------------------------------------------------------------------------
    int scrollbackLimit() const { return m_scrollback.limit(); }
    // Lines in the scrollback (kept while the alternate screen shows).
    int scrollbackCount() const { return m_scrollback.count(); }
    // Lines of the current buffer.
    int lineCount() const { return (m_altScreen ? 0 : m_scrollback.count()) + m_rows; }
    // The absolute number of a buffer line, and back (-1 when no longer in the buffer).
    qint64 lineNumber(int bufferLine) const;
    int bufferLine(qint64 lineNumber) const;
    // The buffer line of a screen row.
    int screenRowLine(int row) const { return lineCount() - m_rows + row; }
    // The cells of a buffer line (exactly columns() cells for screen rows; scrollback lines
    // hold what they were stored with, without trailing blanks).
    void readLine(int bufferLine, TermLine &out) const;
    TermLine line(int bufferLine) const;
    // The text of a line: its characters up to the last non-empty cell, an empty cell inside
    // as a space, a wide character once. columnsOut (optional) gets, for every UTF-16
    // position of the text and one past its end, the screen column it starts at.
    QString lineText(int bufferLine, std::vector<int> *columnsOut = nullptr) const;
    // Every line of the buffer as text, top to bottom.
    Q_INVOKABLE QStringList lines() const;
    // Drops the scrollback (what ESC [ 3 J does).
    void clearScrollback();
    size_t scrollbackMemoryUse() const { return m_scrollback.memoryUse(); }
    // A view took what the model holds for a frame (called by the view, on this thread).
    void notifyDrawn() { Q_EMIT drawn(); }

    // --- Colours -------------------------------------------------------------------------
    const TerminalTheme &theme() const { return m_theme; }
    void setTheme(const TerminalTheme &theme);

    // Internal: libvterm callbacks.
    struct Callbacks;

Q_SIGNALS:
    // The screen, the scrollback or the cursor changed; at most once per write.
    void changed();
    // Bytes for the program.
    void output(const QByteArray &bytes, quenmar::terminal::TerminalModel::OutputKind kind);
    // The size changed (by resize()).
    void resized(int columns, int rows);
    void bell();
    void altScreenChanged(bool altScreen);
    void mouseModeChanged(quenmar::terminal::TerminalModel::MouseMode mode);
    void titleChanged(const QString &title);
    // The scrollback was emptied (ESC [ 3 J or clearScrollback()).
    void scrollbackCleared();
    // See notifyDrawn().
    void drawn();

private:
    void feed(const char *data, size_t size);
    void endWrite();
    void readCursor();
    // Moves libvterm's cursor to a cell, clamped to the screen.
    void placeCursor(int row, int column);
    // Runs an input action, collecting what libvterm emits, and sends it as one output.
    template<typename F>
    bool captureInput(F &&action);
    void pushLine(int cols, const void *cells);
    bool popLine(int cols, void *cells);
    void readScreenRow(int row, TermLine &out) const;

    VTerm *m_vt = nullptr;
    VTermScreen *m_screen = nullptr;
    VTermState *m_state = nullptr;
    Utf8Decoder m_decoder;
    Scrollback m_scrollback;
    TerminalTheme m_theme = TerminalTheme::standard();
    TermLine m_popped;

    int m_columns;
    int m_rows;
    int m_cursorCol = 0;
    int m_cursorRow = 0;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    bool m_altScreen = false;
    MouseMode m_mouseMode = MouseMode::None;
    QString m_title;
    bool m_readOnly = false;

    enum Pending {
        PendingAltScreen = 1,
        PendingMouse = 2,
        PendingTitle = 4,
        PendingBell = 8,
        PendingScrollbackCleared = 16
    };
    int m_pending = 0;
    // Every byte of output passes the guard; what it hands on is gathered in m_out and written
    // to libvterm in slices of at most kSlice bytes, never splitting a sequence.
    SequenceGuard m_guard;
    std::string m_out;
    struct GuardSink;
    void takePiece(const char *data, size_t size, SequenceGuard::Piece kind);
    void flushOut();
    void feedBounded(const char *data, size_t size);
    // Hands bytes to libvterm, lines that scroll the screen as one scroll: see writeVterm().
    void writeVterm(const char *data, size_t size);
    // Whether the screen rows [from, to) are of single width and height.
    bool singleWidthRows(int from, int to) const;
    // Follows the sequences that set the scroll margins (`data` is one whole sequence).
    void noteMargins(const char *data, size_t size);
    bool m_batchScrolls = true;
    bool m_marginsSet = false;  // top and bottom margins other than the screen's, maybe
    bool m_sideMargins = false; // left and right margins in force, maybe
    bool m_noWrap = false;      // lines do not wrap at the right edge
    bool m_dirty = false;
    int m_writeDepth = 0;
    bool m_capturing = false;
    QByteArray m_replies;
    QByteArray m_captured;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TerminalModel::Modifiers)

} // namespace quenmar::terminal
