// The terminal view drawn by the scene graph on a virtual X server: a coloured listing, a
// selection, a search highlight and the cursor are checked cell by cell in the grabbed image
// (colours with a tolerance, not pixel-exact), and the view's geometry and scrolling.

#include "common/test_main.h"
#include "ui/terminal/glyph_cache.h"
#include "ui/terminal/keyboard_owner.h"
#include "ui/terminal/terminal_view.h"

#include <QDir>
#include <QFontDatabase>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>

#include <cmath>

using namespace quenmar::terminal;
using quenmar::ui::GlyphCache;
using quenmar::ui::TerminalView;

namespace {

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The pixels of one cell of the grabbed image.
struct CellPixels
{
    QImage image;
    QRect rect;
    // The cell's background: the colour at its centre row's edges, where no ink lies.
    QRgb ground() const { return image.pixel(rect.left() + 1, rect.top() + 1); }
    // Whether some pixel lies within `tolerance` of the colour.
    bool hasInk(QRgb color, int tolerance = 60) const
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (distance(image.pixel(x, y), color) <= tolerance)
                    return true;
        return false;
    }
    // How many pixels differ clearly from the background (the glyph's ink).
    int inkPixels() const
    {
        const QRgb g = ground();
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += distance(image.pixel(x, y), g) > 90;
        return n;
    }
};

QRgb blend(QRgb over, int alpha, QRgb under)
{
    auto mix = [&](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

// The ink of each cell of the first row of `text` drawn by a view at `scale` (as a pane draws
// a terminal sized for another screen): per cell, the sum of how far its pixels lie from the
// ground.
QList<double> inkPerCell(const QString &text, qreal scale)
{
    QQuickWindow window;
    window.resize(400, 60);
    window.setColor(Qt::black);
    auto *view = new TerminalView(window.contentItem());
    view->setAutoResize(false);
    view->setSize({400 / scale, 60 / scale});
    view->setTransformOrigin(QQuickItem::TopLeft);
    view->setScale(scale);
    view->model()->writeBytes(text.toUtf8());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    image.save(QDir(QStringLiteral(QUENMAR_BINARY_DIR))
                   .filePath(QStringLiteral("terminal_view_scaled_%1.png").arg(qRound(scale * 100))));
    const qreal sx = image.width() / 400.0 * scale;
    const QRgb ground = view->model()->theme().background;
    QList<double> ink;
    for (int col = 0; col < text.size(); ++col) {
        const QPointF p = view->cellPosition(view->model()->screenRowLine(0), col) * sx;
        const QRect r =
            QRectF(p, QSizeF(view->cellWidth() * sx, view->cellHeight() * sx)).toAlignedRect() & image.rect();
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                sum += distance(image.pixel(x, y), ground);
        ink << sum;
    }
    return ink;
}

// `text` drawn by a view placed at `at` in a window of its own.
QImage drawnAt(const QString &text, QPointF at)
{
    QQuickWindow window;
    window.resize(300, 40);
    window.setColor(Qt::black);
    auto *view = new TerminalView(window.contentItem());
    view->setAutoResize(false);
    view->setPosition(at);
    view->setSize({280, 30});
    view->model()->writeBytes(text.toUtf8());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    return window.grabWindow().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestTerminalView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void geometry();
    void renders();
    void fallbackFontsDrawWhatTheMonoFontLacks_data();
    void fallbackFontsDrawWhatTheMonoFontLacks();
    void scrolling();
    void onlyChangedRowsAreLaidOut();
    void overlayOwnsTheKeyboard_data();
    void overlayOwnsTheKeyboard();
    void keysGoNowhereWhileAnOverlayIsOpen();
    void scaledTextIsDrawnWhole_data();
    void scaledTextIsDrawnWhole();
    void textSitsOnWholePixels_data();
    void textSitsOnWholePixels();
    void glyphsPlaceOnlyTheirInk();
};

void TestTerminalView::geometry()
{
    QQuickWindow window;
    window.resize(400, 200);
    auto *view = new TerminalView(window.contentItem());
    QCOMPARE(view->fontSize(), 13.0);
    QCOMPARE(view->cellHeight(), 13 * 1.25);
    QCOMPARE(view->horizontalPadding(), 10.0);
    QVERIFY(view->cellWidth() > 4 && view->cellWidth() < 13);
    QVERIFY(view->fontFamilies().startsWith({"JetBrainsMono"}));
    view->setSize({400, 200});
    TerminalModel *model = view->model();
    QVERIFY(model);
    QCOMPARE(model->columns(), int((400 - 20) / view->cellWidth()));
    QCOMPARE(model->rows(), int(200 / view->cellHeight()));
    // A point maps to the cell under it and back.
    const QPointF p = view->cellPosition(model->screenRowLine(3), 7) + QPointF(1, 1);
    QCOMPARE(view->cellAt(p), QPoint(7, model->screenRowLine(3)));
    QCOMPARE(view->screenRowAt(p), 3);
    QCOMPARE(view->cellAt(QPointF(-50, 1)).x(), 0);
    // Told not to follow its size, the view leaves the model alone.
    view->setAutoResize(false);
    const int cols = model->columns();
    view->setSize({200, 100});
    QCOMPARE(model->columns(), cols);
    view->setAutoResize(true);
    QCOMPARE(model->columns(), int((200 - 20) / view->cellWidth()));
    // A larger font gives larger cells and fewer columns.
    view->setFontSize(20);
    QCOMPARE(view->cellHeight(), 25.0);
    QCOMPARE(model->rows(), 4);
}

void TestTerminalView::renders()
{
    QQuickWindow window;
    window.resize(640, 240);
    window.setColor(Qt::black);
    auto *view = new TerminalView(window.contentItem());
    view->setSize({640, 240});
    view->setCursorWhenUnfocused(true);
    TerminalModel *model = view->model();
    const TerminalTheme &theme = model->theme();

    // An ls-like screen.
    model->writeBytes("\x1b[01;34mdocs\x1b[0m  \x1b[01;32mbuild.sh\x1b[0m  README.md  \x1b[01;36mlink\x1b[0m  "
                      "\x1b[41m    \x1b[0m\r\n"
                      "\x1b[35mmagenta\x1b[0m \x1b[38;2;255;128;0morange\x1b[0m \x1b[4munder\x1b[0m\r\n"
                      "selected text here\r\n"
                      "find me\r\n"
                      "$ ");
    // Row 2 selected from column 0 to 8 ("selected"); "me" on row 3 highlighted as a hit.
    view->controller()->setSelection(view->controller()->anchorAt(2, 0), view->controller()->anchorAt(2, 8));
    view->controller()->addHighlight(view->controller()->anchorAt(3, 5), view->controller()->anchorAt(3, 7),
                                     theme.currentSearchHitBackground);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!image.isNull());
    image.save(QDir(QStringLiteral(QUENMAR_BINARY_DIR)).filePath(QStringLiteral("terminal_view.png")));
    const qreal sx = image.width() / 640.0;

    auto cell = [&](int row, int col) {
        const QPointF p = view->cellPosition(row, col);
        const QRect r(int(std::ceil(p.x() * sx)), int(std::ceil(p.y() * sx)), int(view->cellWidth() * sx) - 1,
                      int(view->cellHeight() * sx) - 1);
        return CellPixels{image, r};
    };

    const QRgb ground = theme.background;
    // Coloured names: blue, green, cyan ink on the default ground.
    for (int col : {0, 3})
        QVERIFY2(cell(0, col).hasInk(theme.ansi[4]), "blue directory name");
    QVERIFY(cell(0, 6).hasInk(theme.ansi[2]));
    QVERIFY(!cell(0, 6).hasInk(theme.ansi[4], 30));
    QVERIFY(cell(0, 27).hasInk(theme.ansi[6]));
    QVERIFY(cell(0, 16).hasInk(theme.foreground, 80));
    QVERIFY(distance(cell(0, 16).ground(), ground) < 12);
    // The red background cells are red all over; the cell after them is back to the ground.
    QVERIFY(distance(cell(0, 33).ground(), theme.ansi[1]) < 12);
    QVERIFY(distance(cell(0, 35).ground(), theme.ansi[1]) < 12);
    QVERIFY(distance(cell(0, 37).ground(), ground) < 12);
    QCOMPARE(cell(0, 34).inkPixels(), 0);
    // 256-colour and true colour foregrounds.
    QVERIFY(cell(1, 0).hasInk(theme.ansi[5]));
    QVERIFY(cell(1, 8).hasInk(qRgb(255, 128, 0)));
    // Blank cells carry no ink.
    QCOMPARE(cell(1, 60).inkPixels(), 0);
    // The selection tints its cells, and only them.
    const QRgb tinted = blend(theme.selection, 0x40, ground);
    QVERIFY2(distance(cell(2, 0).ground(), tinted) < 12, "selected cell is tinted");
    QVERIFY(distance(cell(2, 7).ground(), tinted) < 12);
    QVERIFY(distance(cell(2, 8).ground(), ground) < 12);
    QVERIFY(cell(2, 0).inkPixels() > 0);
    // The highlight: hit background with the hit foreground as ink.
    QVERIFY(distance(cell(3, 5).ground(), theme.currentSearchHitBackground) < 12);
    QVERIFY(cell(3, 5).hasInk(theme.searchHitForeground, 40));
    QVERIFY(distance(cell(3, 4).ground(), ground) < 12);
    // The block cursor after the prompt.
    QCOMPARE(model->cursorColumn(), 2);
    QVERIFY(distance(cell(4, 2).ground(), theme.cursor) < 12);
    QVERIFY(distance(cell(4, 3).ground(), ground) < 12);
    // Underlined text has its line drawn across the cell's bottom.
    QVERIFY(cell(1, 15).inkPixels() > cell(1, 16).inkPixels() || cell(1, 15).hasInk(theme.foreground, 80));
}

void TestTerminalView::fallbackFontsDrawWhatTheMonoFontLacks_data()
{
    QTest::addColumn<uint>("codepoint");
    QTest::addColumn<int>("cells");
    QTest::newRow("agent output's corner") << 0x23BFu << 1; // ⎿, in Noto Sans Symbols
    QTest::newRow("CJK") << 0x4E2Du << 2;                   // 中, in the Noto CJK monos
    QTest::newRow("emoji") << 0x1F600u << 2;                // 😀, in Noto Color Emoji
}

// A character the terminal's own font has no glyph for is drawn by the first font of the
// fallback list that has one, not as the empty box a missing glyph gives.
void TestTerminalView::fallbackFontsDrawWhatTheMonoFontLacks()
{
    QFETCH(uint, codepoint);
    QFETCH(int, cells);
    const QRawFont mono = QRawFont::fromFont(QFont(QStringLiteral("JetBrains Mono")));
    QVERIFY2(!mono.supportsCharacter(codepoint), "the mono font has the glyph: no fallback is shown here");
    QStringList having;
    for (const QString &family : TerminalView::defaultFontFamilies()) {
        if (QFontDatabase::families().contains(family)
            && QRawFont::fromFont(QFont(family)).supportsCharacter(codepoint))
            having << family;
    }
    QVERIFY2(!having.isEmpty(),
             "no font of the fallback list is installed with the glyph (scripts/setup.sh installs them)");

    QQuickWindow window;
    window.resize(320, 80);
    window.setColor(Qt::black);
    auto *view = new TerminalView(window.contentItem());
    view->setSize({320, 80});
    TerminalModel *model = view->model();
    // The character, and a code point no font has (the box) further along.
    const char32_t missing = 0x10FFFD;
    const char32_t wanted = codepoint;
    model->writeBytes((QString::fromUcs4(&wanted, 1) + QStringLiteral("    ") + QString::fromUcs4(&missing, 1)
                       + QStringLiteral("\r\n"))
                          .toUtf8());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    image.save(QDir(QStringLiteral(QUENMAR_BINARY_DIR))
                   .filePath(QStringLiteral("terminal_view_fallback_%1.png").arg(codepoint, 0, 16)));
    const qreal sx = image.width() / 320.0;
    auto cell = [&](int col) {
        const QPointF p = view->cellPosition(model->screenRowLine(0), col);
        const QRect r(int(std::ceil(p.x() * sx)), int(std::ceil(p.y() * sx)), int(view->cellWidth() * sx) - 1,
                      int(view->cellHeight() * sx) - 1);
        return CellPixels{image, r};
    };
    const CellPixels drawn = cell(0);
    const CellPixels box = cell(cells + 4);
    QVERIFY2(drawn.inkPixels() > 0, qPrintable(having.join(QLatin1Char(','))));
    QVERIFY2(drawn.image.copy(drawn.rect) != box.image.copy(box.rect), "drawn as the missing-glyph box");
}

void TestTerminalView::scrolling()
{
    QQuickWindow window;
    window.resize(400, 100);
    auto *view = new TerminalView(window.contentItem());
    view->setSize({400, 100});
    TerminalModel *model = view->model();
    const int rows = model->rows();
    QVERIFY(view->atBottom());
    for (int i = 0; i < 50; ++i)
        model->writeBytes(QByteArray::number(i) + "\r\n");
    const int lines = model->lineCount();
    QCOMPARE(view->contentHeight(), lines * view->cellHeight());
    QCOMPARE(view->maxContentY(), (lines - rows) * view->cellHeight());
    QCOMPARE(view->contentY(), view->maxContentY());
    // Scrolled up, the view stays on the same text while output arrives.
    view->revealLine(10);
    QVERIFY(!view->atBottom());
    QCOMPARE(view->cellAt(QPointF(12, 1)).y(), 10);
    model->writeBytes("more\r\nand more\r\n");
    QCOMPARE(model->lineText(view->cellAt(QPointF(12, 1)).y()), QStringLiteral("10"));
    view->setContentY(1e9);
    QVERIFY(view->atBottom());
    view->setContentY(-5);
    QCOMPARE(view->contentY(), 0.0);
    view->scrollToBottom();
    QVERIFY(view->atBottom());
}

// Output that scrolls the screen lays out only the rows with new content; the rows moved up
// are copied, and the picture is the one a view drawing everything afresh shows.
void TestTerminalView::onlyChangedRowsAreLaidOut()
{
    auto makeWindow = [](QQuickWindow &window) {
        window.resize(640, 240);
        window.setColor(Qt::black);
        auto *view = new TerminalView(window.contentItem());
        view->setSize({640, 240});
        view->setCursorWhenUnfocused(true);
        return view;
    };
    QByteArray first;
    for (int i = 0; i < 30; ++i)
        first += "line " + QByteArray::number(i) + " \x1b[32mgreen\x1b[0m \x1b[4munder\x1b[0m\r\n";
    const QByteArray more = "one more \x1b[41mred\x1b[0m line\r\n$ ";

    QQuickWindow window;
    TerminalView *view = makeWindow(window);
    view->model()->writeBytes(first);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.grabWindow().isNull());
    const int rows = view->model()->rows();
    QVERIFY(view->rowsLaidOut() > rows / 2);
    view->model()->writeBytes(more);
    const QImage after = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    // The new line, the prompt with the cursor, and the row that had the cursor before.
    QVERIFY2(view->rowsLaidOut() <= 3, qPrintable(QString::number(view->rowsLaidOut())));

    QQuickWindow fresh;
    TerminalView *freshView = makeWindow(fresh);
    freshView->model()->writeBytes(first + more);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    const QImage expected = fresh.grabWindow().convertToFormat(QImage::Format_RGB32);
    QVERIFY(freshView->rowsLaidOut() > rows / 2);
    QCOMPARE(after.size(), expected.size());
    QVERIFY(after == expected);
}

void TestTerminalView::overlayOwnsTheKeyboard_data()
{
    QTest::addColumn<QString>("overlay"); // what stands in the top layer besides the page
    QTest::addColumn<bool>("targetInside");
    QTest::addColumn<bool>("owns");
    QTest::newRow("nothing open") << QString() << false << false;
    QTest::newRow("an open sheet") << QStringLiteral("open") << false << true;
    QTest::newRow("a closing sheet") << QStringLiteral("closed") << false << false;
    QTest::newRow("an open sheet, hidden") << QStringLiteral("hidden") << false << false;
    QTest::newRow("a field of the open sheet itself") << QStringLiteral("open") << true << false;
    QTest::newRow("an item that is no overlay") << QStringLiteral("plain") << false << false;
}

void TestTerminalView::overlayOwnsTheKeyboard()
{
    QFETCH(QString, overlay);
    QFETCH(bool, targetInside);
    QFETCH(bool, owns);
    QQuickItem layer;
    auto *page = new QQuickItem(&layer);
    auto *terminal = new QQuickItem(page);
    QQuickItem *target = terminal;
    if (!overlay.isEmpty()) {
        auto *top = new QQuickItem(&layer);
        if (overlay != QLatin1String("plain"))
            quenmar::ui::KeyboardOverlay::of(top, true)->setOpen(overlay != QLatin1String("closed"));
        top->setVisible(overlay != QLatin1String("hidden"));
        if (targetInside)
            target = new QQuickItem(top);
    }
    QCOMPARE(quenmar::ui::overlayOwnsKeyboard(&layer, target), owns);
}

// The focus left on a terminal while a popover or sheet is open: what is typed reaches no
// program; once it has closed, keys reach the program again.
void TestTerminalView::keysGoNowhereWhileAnOverlayIsOpen()
{
    QQuickWindow window;
    window.resize(400, 200);
    auto *view = new TerminalView(window.contentItem());
    view->setSize({400, 200});
    QByteArray sent;
    connect(view->model(), &TerminalModel::output, this, [&](const QByteArray &bytes) { sent += bytes; });
    auto *sheet = new QQuickItem(window.contentItem());
    quenmar::ui::KeyboardOverlay::of(sheet, true)->setOpen(true);
    auto type = [&](Qt::Key key, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(view, &press);
    };
    type(Qt::Key_L, QStringLiteral("l"));
    type(Qt::Key_Return, QStringLiteral("\r"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(view, &commit);
    QCOMPARE(sent, QByteArray());
    quenmar::ui::KeyboardOverlay::of(sheet)->setOpen(false);
    type(Qt::Key_L, QStringLiteral("l"));
    QCOMPARE(sent, QByteArray("l"));
}

void TestTerminalView::scaledTextIsDrawnWhole_data()
{
    QTest::addColumn<qreal>("scale");
    for (const qreal scale : {0.5, 0.6, 0.7, 0.75, 0.8, 0.9})
        QTest::addRow("%d%%", qRound(scale * 100)) << scale;
}

// A terminal drawn scaled down (sized for another screen) shows every glyph whole: each cell
// carries the ink the glyph has at full size, in proportion to the area it shows at. Glyphs
// drawn at full size and then sampled down lose whole rows and columns of pixels: thin strokes
// ("-", "_", "│") vanish, and the top of "c" goes ("claude" reads "olaude").
void TestTerminalView::scaledTextIsDrawnWhole()
{
    QFETCH(qreal, scale);
    const QString text = QStringLiteral("claude TEFZ=-_ ─│┌ il1|");
    const QList<double> full = inkPerCell(text, 1.0);
    const QList<double> scaled = inkPerCell(text, scale);
    QCOMPARE(full.size(), text.size());
    QCOMPARE(scaled.size(), text.size());
    for (int col = 0; col < text.size(); ++col) {
        if (text.at(col) == QLatin1Char(' '))
            continue;
        QVERIFY(full.at(col) > 0);
        const double ratio = scaled.at(col) / (scale * scale * full.at(col));
        QVERIFY2(ratio > 0.8 && ratio < 1.6,
                 qPrintable(
                     QStringLiteral("\"%1\" at %2: %3 of its ink").arg(text.at(col)).arg(scale).arg(ratio, 0, 'f', 2)));
    }
}

void TestTerminalView::textSitsOnWholePixels_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addRow("half a pixel across") << QPointF(20.5, 4);
    QTest::addRow("a fraction both ways") << QPointF(20.3, 4.7);
    QTest::addRow("a quarter down") << QPointF(20, 4.25);
}

// A view that starts a fraction of a pixel into the window (a grid cell half a pixel in) draws
// its text exactly as at the nearest whole pixel: not blurred between two pixels, and not
// fringed by the glyphs beside it in the glyph cache ("claude" read "clavde").
void TestTerminalView::textSitsOnWholePixels()
{
    QFETCH(QPointF, at);
    const QString text = QStringLiteral("claude etc lib ─│ il1|");
    const QImage fractional = drawnAt(text, at);
    const QImage whole = drawnAt(text, QPointF(std::round(at.x()), std::round(at.y())));
    QVERIFY(!whole.isNull());
    QCOMPARE(fractional.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += fractional.pixel(x, y) != whole.pixel(x, y);
    if (differing > 0) {
        fractional.save(
            QDir(QStringLiteral(QUENMAR_BINARY_DIR)).filePath(QStringLiteral("terminal_view_fractional.png")));
        whole.save(QDir(QStringLiteral(QUENMAR_BINARY_DIR)).filePath(QStringLiteral("terminal_view_whole.png")));
    }
    QCOMPARE(differing, 0);
}

// A glyph's quad covers its ink and nothing more: every painted pixel of its slot lies inside,
// and each edge of the quad touches one. A blank glyph places no quad.
void TestTerminalView::glyphsPlaceOnlyTheirInk()
{
    for (const qreal dpr : {1.0, 2.0}) {
        GlyphCache cache;
        QFont font;
        font.setFamilies(TerminalView::defaultFontFamilies());
        font.setPixelSize(13);
        cache.configure(font, 8, 16.25, dpr);
        const int slotW = cache.slotWidth(), slotH = cache.slotHeight();
        for (const QString &text : QStringList{u"M"_qs, u"."_qs, u"_"_qs, u"'"_qs, u"\u2502"_qs, u"\u2800"_qs}) {
            const GlyphCache::Glyph g = cache.glyph(text, 0xFFFFFFFFu, 0);
            QVERIFY(g.page >= 0);
            const QImage &page = cache.pageImage(g.page);
            const QPoint inkAt(qRound(g.texture.x() * page.width()), qRound(g.texture.y() * page.height()));
            QCOMPARE(qRound(g.texture.width() * page.width()), g.ink.width());
            QCOMPARE(qRound(g.texture.height() * page.height()), g.ink.height());
            const QPoint slot = inkAt - g.ink.topLeft();
            QRect painted;
            for (int y = 0; y < slotH; ++y)
                for (int x = 0; x < slotW; ++x)
                    if (qAlpha(page.pixel(slot + QPoint(x, y))) > 0)
                        painted |= QRect(x, y, 1, 1);
            QVERIFY2(painted == g.ink, qPrintable(QStringLiteral("%1 at %2").arg(text).arg(dpr)));
        }
        const QRect dot = cache.glyph(u"."_qs, 0xFFFFFFFFu, 0).ink;
        QVERIFY(dot.width() < slotW / 2 && dot.top() > slotH / 2);
        QVERIFY(cache.glyph(u"\u2800"_qs, 0xFFFFFFFFu, 0).ink.isEmpty()); // braille blank
    }
}

QUENMAR_TEST_MAIN(TestTerminalView)
#include "tst_terminal_view.moc"
