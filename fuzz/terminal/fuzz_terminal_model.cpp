// libFuzzer target over the terminal model: program output in pieces, resizes, selections,
// words, text of ranges, highlights, search, mouse, keys and pastes, driven by the input.

#include "core/terminal/term_search.h"
#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <cstddef>
#include <cstdint>

using namespace quenmar::terminal;

namespace {

struct Reader
{
    const uint8_t *p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    int16_t number() { return int16_t(byte() | (byte() << 8)); }
    QByteArrayView bytes(size_t max)
    {
        const size_t len = qMin<size_t>(byte() % (max + 1), n);
        QByteArrayView out(reinterpret_cast<const char *>(p), qsizetype(len));
        p += len;
        n -= len;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    TerminalModel model(10 + in.byte() % 90, 3 + in.byte() % 40, in.byte() % 64);
    TerminalController controller(&model);
    size_t outputBytes = 0;
    QObject::connect(&model, &TerminalModel::output,
                     [&](const QByteArray &b, TerminalModel::OutputKind) { outputBytes += size_t(b.size()); });
    QSet<char32_t> separators{0, U' ', U',', U'(', U')'};

    while (!in.empty()) {
        switch (in.byte() % 12) {
        case 0:
        case 1:
        case 2:
            model.writeBytes(in.bytes(255));
            break;
        case 3:
            model.resize(in.number() % 200, in.number() % 120); // negative sizes included
            break;
        case 4: {
            const int a = in.number(), b = in.number();
            controller.setSelection(controller.anchorAt(a, in.number()), controller.anchorAt(b, in.number()),
                                    in.byte() & 1 ? SelectionMode::Block : SelectionMode::Stream);
            (void)controller.selectedText();
            break;
        }
        case 5:
            controller.selectWord(in.number(), in.number(), separators);
            (void)controller.selectedText();
            break;
        case 6:
            controller.selectAll();
            (void)controller.selectedText();
            break;
        case 7: {
            std::vector<int> columns;
            const QString text = model.lineText(in.number(), &columns);
            if (size_t(text.size()) + 1 != columns.size())
                __builtin_trap();
            break;
        }
        case 8: {
            const QByteArrayView q = in.bytes(4);
            const QList<TermHit> hits = findHits(model.lines(), QString::fromUtf8(q));
            for (const TermHit &h : hits) {
                const int line = model.bufferLine(controller.anchorAt(h.line, 0).line);
                if (line != h.line || h.end < h.start)
                    __builtin_trap();
            }
            break;
        }
        case 9:
            model.mouseInput(TerminalModel::MouseButton(in.byte() % 5), TerminalModel::ButtonState(in.byte() & 1),
                             in.number(), in.number(), TerminalModel::Modifiers(in.byte() & 7));
            model.mouseMove(in.number(), in.number());
            break;
        case 10:
            model.sendKey(TerminalModel::Key(in.byte() % 26), TerminalModel::Modifiers(in.byte() & 7));
            model.sendChar(char32_t(in.number()) & 0x1FFFFF, TerminalModel::Modifiers(in.byte() & 7));
            break;
        case 11:
            if (in.byte() & 1) {
                model.paste(QString::fromUtf8(in.bytes(64)));
            } else {
                const int id = controller.addHighlight(controller.anchorAt(in.number(), in.number()),
                                                       controller.anchorAt(in.number(), in.number()), 0xFFF0B54F);
                if (in.byte() & 1)
                    controller.removeHighlight(id);
            }
            break;
        }
        if (model.columns() < 2 || model.rows() < 2 || model.cursorColumn() < 0 || model.cursorRow() < 0
            || model.cursorColumn() >= model.columns() || model.cursorRow() >= model.rows())
            __builtin_trap();
    }
    // Read every line back, cell by cell.
    for (int i = 0; i < model.lineCount(); ++i)
        (void)model.line(i);
    (void)outputBytes;
    return 0;
}
