#pragma once

#include <cstddef>
#include <string>

namespace quenmar::terminal {

// Stands between a program's output and libvterm 0.1.4, whose parser mishandles hostile or
// merely unlucky input: a string split between writes right after its ESC, or with a control
// between the ESC and the backslash, makes it read before its buffer; REP with no printable
// character before it never returns; more than 16 parameters are written past its array;
// huge parameters overflow; C1 code points printed as text move the cursor left of column 0.
//
// The guard parses the output itself and hands libvterm only text and whole, well-formed
// sequences, so libvterm's parser is back in its ground state after every piece:
// - text passes unchanged, less the C1 code points U+0080..U+009F (which print nothing);
// - escape and control sequences pass whole, with at most 16 parameters, each at most
//   kMaxParameter; a control inside one is passed on before it, CAN and SUB cancel it, and a
//   malformed one is dropped;
// - OSC and DCS strings pass whole, ended with BEL, without the controls inside them; a string
//   over kMaxString bytes is dropped; SOS, PM and APC strings are dropped;
// - REP (CSI Pn b) is replaced by the last printed character, repeated (at most the repeat
//   limit, the screen's width), and dropped when nothing has been printed yet;
// - ESC [ 3 J is reported as its own piece, so the caller can clear its scrollback after it,
//   and so are sequences that restore a saved cursor, so it can keep the cursor on the screen.
// A partial sequence at the end of a chunk is held until the next one.
class SequenceGuard final
{
public:
    static constexpr int kMaxParameters = 16;
    static constexpr long kMaxParameter = 65535;
    static constexpr std::size_t kMaxString = 4096;

    enum class Piece : unsigned char {
        Text,            // may be split anywhere between characters
        Sequence,        // one whole sequence: hand it to libvterm in one write
        ClearScrollback, // ESC [ 3 J, as a whole sequence
        CursorRestore,   // a whole sequence that may restore a saved cursor (ESC 8, CSI u,
                         // CSI ? Pm l): libvterm does not keep saved cursors on a shrunken screen
    };

    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void piece(const char *data, std::size_t size, Piece kind) = 0;
    };

    void setRepeatLimit(int characters) { m_repeatLimit = characters > 0 ? characters : 1; }
    void filter(const char *data, std::size_t size, Sink &sink);

private:
    enum class State : unsigned char { Ground, Escape, Csi, String, StringEscape };
    enum class StringKind : unsigned char { Osc, Dcs, Ignored };
    enum class CsiPart : unsigned char { Leader, Parameters, Intermediates };

    void text(const char *begin, const char *end, Sink &sink);
    void keepTail(const char *begin, const char *end);
    std::string lastGlyph() const;
    static std::size_t plainCsi(const char *esc, const char *end);
    std::size_t ground(const char *data, std::size_t size, Sink &sink);
    // Each takes one byte of a sequence; false when the byte ended it and is to be read again
    // as text.
    bool escape(unsigned char c, Sink &sink);
    bool csi(unsigned char c, Sink &sink);
    bool string(unsigned char c, Sink &sink);
    void endParameter();
    void finishCsi(unsigned char final, Sink &sink);
    void finishString(Sink &sink);
    void startEscape();
    // A C0 control inside a sequence: true when it was handled (the caller moves on).
    bool controlInSequence(unsigned char c, Sink &sink);

    State m_state = State::Ground;
    StringKind m_stringKind = StringKind::Osc;
    CsiPart m_csiPart = CsiPart::Leader;
    std::string m_seq;   // the sequence so far, as it will be handed on
    bool m_drop = false; // malformed or too long: dropped when it ends
    int m_intermediates = 0;
    bool m_hasLeader = false;
    int m_parameters = 0; // parameters ended so far
    static constexpr int kMaxDigits = 9;
    long m_value = 0; // the parameter being read
    int m_digits = 0;
    std::size_t m_parameterStart = 0; // where its digits start in m_seq
    long m_firstParameter = -1;
    bool m_heldC2 = false; // a chunk ended with 0xC2: a C1 code point may follow
    static constexpr std::size_t kTail = 40;
    std::string m_tail; // the last text up to its last printable byte, for REP
    std::string m_scratch;
    int m_repeatLimit = 80;
};

} // namespace quenmar::terminal
