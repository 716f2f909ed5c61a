#include "common/test_main.h"
#include "ui/kit/qz_kit.h"
#include "ui/kit/qz_models.h"
#include "ui/kit/qz_paint.h"
#include "ui/kit/qz_tips.h"
#include "ui/kit/qz_tokens.h"
#include "ui/ui_module.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <map>
#include <memory>

using namespace quenmar::ui;

namespace {

class FakeRouter final : public quenmar::Navigator
{
public:
    QStringList went;
    void go(const QString &location) override { went.append(location); }
};

} // namespace

class TestQzModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQmlModules(nullptr); }

    void hover_data()
    {
        QTest::addColumn<bool>("tappable");
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("enter") << true << "enter" << true << false;
        QTest::newRow("enter without action") << false << "enter" << false << false;
        QTest::newRow("press without action") << false << "enter press" << false << false;
        QTest::newRow("press") << true << "enter press" << true << true;
        QTest::newRow("leaving keeps the press") << true << "enter press exit" << false << true;
        QTest::newRow("release ends it") << true << "enter press exit release" << false << false;
        QTest::newRow("cancel ends it") << true << "enter press cancel" << true << false;
    }
    void hover()
    {
        QFETCH(bool, tappable);
        QFETCH(QString, events);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QzHoverModel m;
        m.setTappable(tappable);
        for (const QString &e : events.split(' '))
            QMetaObject::invokeMethod(&m, e.toLatin1().constData());
        QCOMPARE(m.hovered(), hovered);
        QCOMPARE(m.pressed(), pressed);
        QCOMPARE(m.property("handCursor").toBool(), tappable);
    }

    void buttonLooks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<double>("opacity");
        const QzTokens &t = *QzTokens::light();
        const QColor none(Qt::transparent);
        using L = QzButtonLook;
        QTest::newRow("normal rest") << int(L::Normal) << false << false << true << none << t.fg() << t.ruleStrong()
                                     << 1.0;
        QTest::newRow("normal hovered") << int(L::Normal) << true << false << true << none << t.fg() << t.fg() << 1.0;
        QTest::newRow("normal pressed is not special")
            << int(L::Normal) << false << true << true << none << t.fg() << t.ruleStrong() << 1.0;
        QTest::newRow("primary rest") << int(L::Primary) << false << false << true << t.fg() << t.onFg() << t.fg()
                                      << 1.0;
        QTest::newRow("primary hovered") << int(L::Primary) << true << false << true << QzTokens::at(t.fg(), 86)
                                         << t.onFg() << none << 1.0;
        QTest::newRow("primary pressed wins")
            << int(L::Primary) << true << true << true << t.alert() << QColor::fromRgba(0xFFFAFAF8) << t.alert() << 1.0;
        QTest::newRow("primary disabled")
            << int(L::Primary) << true << true << false << t.fg() << t.onFg() << t.fg() << 0.4;
        QTest::newRow("ghost rest") << int(L::Ghost) << false << false << true << none << t.fg() << none << 1.0;
        QTest::newRow("ghost hovered") << int(L::Ghost) << true << false << true << QzTokens::at(t.fg(), 7) << t.fg()
                                       << none << 1.0;
        QTest::newRow("ghost disabled shows no hover")
            << int(L::Ghost) << true << false << false << none << t.fg() << none << 0.4;
        QTest::newRow("destructive rest")
            << int(L::Destructive) << false << false << true << none << t.dangerText() << t.ruleStrong() << 1.0;
        QTest::newRow("destructive hovered")
            << int(L::Destructive) << true << false << true << none << t.dangerText() << t.dangerText() << 1.0;
    }
    void buttonLooks()
    {
        QFETCH(int, kind);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, enabled);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        QFETCH(QColor, border);
        QFETCH(double, opacity);
        const QzButtonLook look = QzButtonLook::of(static_cast<QzButtonLook::QzButtonKind>(kind), hovered, pressed,
                                                   enabled, *QzTokens::light());
        QCOMPARE(look.fill.rgba(), fill.rgba());
        QCOMPARE(look.ink.rgba(), ink.rgba());
        QCOMPARE(look.border.rgba(), border.rgba());
        QCOMPARE(look.opacity, opacity);
    }

    void popoverPlacement_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<bool>("above");
        QTest::addColumn<QPointF>("topLeft");
        // anchor (100,50) 40×30, panel 200×120
        QTest::newRow("right below") << int(QzPopoverState::Right) << false << QPointF(140 - 200, 86);
        QTest::newRow("right above") << int(QzPopoverState::Right) << true << QPointF(-60, 50 - 6 - 120);
        QTest::newRow("left below") << int(QzPopoverState::Left) << false << QPointF(100, 86);
        QTest::newRow("left above") << int(QzPopoverState::Left) << true << QPointF(100, -76);
        QTest::newRow("beside, bottoms level") << int(QzPopoverState::Beside) << true << QPointF(146, 80 - 120);
        QTest::newRow("beside, tops level") << int(QzPopoverState::Beside) << false << QPointF(146, 50);
    }
    void popoverPlacement()
    {
        QFETCH(int, align);
        QFETCH(bool, above);
        QFETCH(QPointF, topLeft);
        QCOMPARE(QzPopoverState::place(QRectF(100, 50, 40, 30), QSizeF(200, 120), align, above), topLeft);
    }

    void popoverToggles()
    {
        QzPopoverState m;
        QSignalSpy spy(&m, &QzPopoverState::openChanged);
        m.close();
        QCOMPARE(spy.count(), 0);
        m.toggle();
        QVERIFY(m.isOpen());
        m.toggle();
        QVERIFY(!m.isOpen());
        m.toggle();
        m.close();
        QVERIFY(!m.isOpen());
        QCOMPARE(spy.count(), 4);
    }

    void confirmFocus_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("focus");
        QTest::newRow("Delete") << "Delete" << false << false;
        QTest::newRow("Stop") << "Stop" << false << false;
        QTest::newRow("Unlink") << "Unlink" << false << false;
        QTest::newRow("Remove machine") << "Remove machine" << false << false;
        QTest::newRow("Revoke") << "Revoke" << false << false;
        QTest::newRow("danger look") << "Continue" << true << false;
        QTest::newRow("Save") << "Save" << false << true;
        QTest::newRow("Stopwatch is not Stop") << "Stopwatch" << false << true;
    }
    void confirmFocus()
    {
        QFETCH(QString, label);
        QFETCH(bool, danger);
        QFETCH(bool, focus);
        QzConfirmModel m;
        m.setConfirmLabel(label);
        m.setDanger(danger);
        QCOMPARE(m.focusConfirm(), focus);
        QCOMPARE(m.destructive(), !focus);
    }

    void fieldHints_data()
    {
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("obscure");
        QTest::addColumn<QStringList>("autofill");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("absent");
        const int noCorrection = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
        QTest::newRow("plain text") << int(Qt::ImhNone) << false << false << QStringList() << 0
                                    << int(noCorrection | Qt::ImhSensitiveData | Qt::ImhEmailCharactersOnly);
        QTest::newRow("mono") << int(Qt::ImhNone) << true << false << QStringList() << noCorrection
                              << int(Qt::ImhSensitiveData);
        QTest::newRow("obscured") << int(Qt::ImhNone) << false << true << QStringList()
                                  << int(noCorrection | Qt::ImhSensitiveData) << 0;
        QTest::newRow("keyboard type kept")
            << int(Qt::ImhDigitsOnly) << false << false << QStringList() << int(Qt::ImhDigitsOnly) << 0;
        QTest::newRow("email") << int(Qt::ImhNone) << false << false << QStringList{"username", "email"}
                               << int(noCorrection | Qt::ImhEmailCharactersOnly) << int(Qt::ImhSensitiveData);
        QTest::newRow("password") << int(Qt::ImhNone) << false << false << QStringList{"password"}
                                  << int(noCorrection | Qt::ImhSensitiveData) << int(Qt::ImhEmailCharactersOnly);
        QTest::newRow("new password") << int(Qt::ImhNone) << false << false << QStringList{"newPassword"}
                                      << int(noCorrection | Qt::ImhSensitiveData) << 0;
        QTest::newRow("unknown hint") << int(Qt::ImhNone) << false << false << QStringList{"creditCardNumber"} << 0
                                      << int(noCorrection | Qt::ImhSensitiveData);
    }

    void fieldHints()
    {
        QFETCH(int, keyboard);
        QFETCH(bool, mono);
        QFETCH(bool, obscure);
        QFETCH(QStringList, autofill);
        QFETCH(int, present);
        QFETCH(int, absent);
        QzFieldModel field;
        field.setKeyboardType(keyboard);
        field.setMono(mono);
        field.setObscure(obscure);
        field.setAutofillHints(autofill);
        const int hints = field.inputMethodHints();
        QCOMPARE(hints & present, present);
        QCOMPARE(hints & absent, 0);
    }

    // Where a scrolling view stands after a focused field's caret is brought in view: 20 clear
    // of the near edge, the least movement, never past either end of the content.
    void caretReveal_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("contentStart");
        QTest::addColumn<double>("contentExtent");
        QTest::addColumn<double>("targetStart");
        QTest::addColumn<double>("targetEnd");
        QTest::addColumn<double>("expected");
        // A view 200 high over content 1000 high.
        QTest::newRow("already clear of both edges") << 100.0 << 200.0 << 0.0 << 1000.0 << 150.0 << 170.0 << 100.0;
        QTest::newRow("exactly 20 above the bottom") << 100.0 << 200.0 << 0.0 << 1000.0 << 260.0 << 280.0 << 100.0;
        QTest::newRow("below: bottom edge 20 under the caret")
            << 0.0 << 200.0 << 0.0 << 1000.0 << 500.0 << 520.0 << 340.0;
        QTest::newRow("19 above the bottom moves by 1") << 100.0 << 200.0 << 0.0 << 1000.0 << 261.0 << 281.0 << 101.0;
        QTest::newRow("above: top edge 20 over the caret")
            << 600.0 << 200.0 << 0.0 << 1000.0 << 300.0 << 320.0 << 280.0;
        QTest::newRow("inside the top margin") << 300.0 << 200.0 << 0.0 << 1000.0 << 310.0 << 330.0 << 290.0;
        QTest::newRow("near the start stops at the start") << 300.0 << 200.0 << 0.0 << 1000.0 << 5.0 << 25.0 << 0.0;
        QTest::newRow("near the end stops at the end") << 0.0 << 200.0 << 0.0 << 1000.0 << 975.0 << 995.0 << 800.0;
        QTest::newRow("taller than the view keeps its start")
            << 0.0 << 50.0 << 0.0 << 1000.0 << 400.0 << 440.0 << 380.0;
        QTest::newRow("content shorter than the view") << 0.0 << 200.0 << 0.0 << 150.0 << 120.0 << 140.0 << 0.0;
        QTest::newRow("content with an origin") << -100.0 << 200.0 << -100.0 << 1000.0 << -90.0 << -70.0 << -100.0;
        QTest::newRow("origin, caret below") << -100.0 << 200.0 << -100.0 << 1000.0 << 300.0 << 320.0 << 140.0;
        QTest::newRow("reversed span") << 0.0 << 200.0 << 0.0 << 1000.0 << 520.0 << 500.0 << 340.0;
        QTest::newRow("no viewport leaves it") << 70.0 << 0.0 << 0.0 << 1000.0 << 500.0 << 520.0 << 70.0;
        QTest::newRow("not a number leaves it") << 70.0 << 200.0 << 0.0 << 1000.0 << qQNaN() << 520.0 << 70.0;
    }

    void caretReveal()
    {
        QFETCH(double, position);
        QFETCH(double, viewport);
        QFETCH(double, contentStart);
        QFETCH(double, contentExtent);
        QFETCH(double, targetStart);
        QFETCH(double, targetEnd);
        QFETCH(double, expected);
        QCOMPARE(QzFieldModel::revealPosition(position, viewport, contentStart, contentExtent, targetStart, targetEnd,
                                              QzFieldModel::kCaretMargin),
                 expected);
    }

    void fieldActions_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("enterKey");
        QTest::addColumn<bool>("movesOn");
        QTest::newRow("unspecified") << int(QzFieldModel::Unspecified) << int(Qt::EnterKeyDefault) << false;
        QTest::newRow("next") << int(QzFieldModel::Next) << int(Qt::EnterKeyNext) << true;
        QTest::newRow("done") << int(QzFieldModel::Done) << int(Qt::EnterKeyDone) << false;
        QTest::newRow("go") << int(QzFieldModel::Go) << int(Qt::EnterKeyGo) << false;
        QTest::newRow("search") << int(QzFieldModel::Search) << int(Qt::EnterKeySearch) << false;
        QTest::newRow("send") << int(QzFieldModel::Send) << int(Qt::EnterKeySend) << false;
    }

    void fieldActions()
    {
        QFETCH(int, action);
        QFETCH(int, enterKey);
        QFETCH(bool, movesOn);
        QzFieldModel field;
        field.setInputAction(action);
        QCOMPARE(field.enterKeyType(), enterKey);
        QCOMPARE(field.focusNextOnSubmit(), movesOn);
    }

    void toastReplaces()
    {
        QzToastModel m;
        m.show(QStringLiteral("first"));
        QVERIFY(m.showing());
        QCOMPARE(m.timer().interval(), 4000);
        m.show(QStringLiteral("second"));
        QCOMPARE(m.message(), QStringLiteral("second"));
        QCOMPARE(m.serial(), 2);
        QVERIFY(m.timer().isActive());
        QVERIFY(m.timer().remainingTime() > 3000); // restarted, not the first one's leftover
        QMetaObject::invokeMethod(&m, "hide");
        QVERIFY(!m.showing());
        QVERIFY(!m.timer().isActive());
    }

    // One tooltip at a time. Steps: "in:a:1" the pointer comes into control a at depth 1,
    // "out:a" it leaves a (or a hides), "wait" the wait ends, "press" a press or key,
    // "move:a" a moves, "gone:a" a is destroyed. Then the control whose tip shows and the one
    // whose tip is waited for.
    void tipsOneAtATime_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("waiting");
        QTest::newRow("nothing at first") << ""
                                          << ""
                                          << "";
        QTest::newRow("a tip waits first") << "in:a:1"
                                           << ""
                                           << "a";
        QTest::newRow("then shows") << "in:a:1 wait"
                                    << "a"
                                    << "";
        QTest::newRow("gone when the pointer leaves") << "in:a:1 wait out:a"
                                                      << ""
                                                      << "";
        QTest::newRow("leaving during the wait: none") << "in:a:1 out:a wait"
                                                       << ""
                                                       << "";
        QTest::newRow("to the next control: the first goes at once") << "in:a:1 wait out:a in:b:1"
                                                                     << ""
                                                                     << "b";
        QTest::newRow("and the next one's shows after its wait") << "in:a:1 wait out:a in:b:1 wait"
                                                                 << "b"
                                                                 << "";
        QTest::newRow("the next one entered before the first is left") << "in:a:1 wait in:b:1"
                                                                       << ""
                                                                       << "b";
        QTest::newRow("... and the first left after") << "in:a:1 wait in:b:1 out:a wait"
                                                      << "b"
                                                      << "";
        QTest::newRow("leaving one not shown keeps the shown") << "in:a:1 in:b:1 wait out:a"
                                                               << "b"
                                                               << "";
        QTest::newRow("inner before outer: the inner's") << "in:i:3 in:o:1 wait"
                                                         << "i"
                                                         << "";
        QTest::newRow("outer before inner: the inner's") << "in:o:1 wait in:i:3"
                                                         << ""
                                                         << "i";
        QTest::newRow("outer before inner, after the wait") << "in:o:1 in:i:3 wait"
                                                            << "i"
                                                            << "";
        QTest::newRow("inner left for the outer: it waits again") << "in:o:1 in:i:3 wait out:i"
                                                                  << ""
                                                                  << "o";
        QTest::newRow("the outer's after its wait") << "in:o:1 in:i:3 wait out:i wait"
                                                    << "o"
                                                    << "";
        QTest::newRow("outer left while in the inner: the inner's stays") << "in:o:1 in:i:3 wait out:o"
                                                                          << "i"
                                                                          << "";
        QTest::newRow("a press puts it away") << "in:a:1 wait press"
                                              << ""
                                              << "";
        QTest::newRow("and none comes back while the pointer stays") << "in:a:1 wait press wait"
                                                                     << ""
                                                                     << "";
        QTest::newRow("a press during the wait") << "in:a:1 press wait"
                                                 << ""
                                                 << "";
        QTest::newRow("after a press, leaving for the outer brings none") << "in:o:1 in:i:3 press out:i wait"
                                                                          << ""
                                                                          << "";
        QTest::newRow("after a press, the next control's") << "in:a:1 wait press out:a in:b:1 wait"
                                                           << "b"
                                                           << "";
        QTest::newRow("after a press, the same control again") << "in:a:1 wait press out:a in:a:1 wait"
                                                               << "a"
                                                               << "";
        QTest::newRow("moved while shown: gone") << "in:a:1 wait move:a"
                                                 << ""
                                                 << "";
        QTest::newRow("moved while shown: not back while the pointer stays") << "in:a:1 wait move:a wait"
                                                                             << ""
                                                                             << "";
        QTest::newRow("moved during the wait: waits again") << "in:a:1 move:a"
                                                            << ""
                                                            << "a";
        QTest::newRow("moved during the wait: shows once still") << "in:a:1 move:a wait"
                                                                 << "a"
                                                                 << "";
        QTest::newRow("another control moved") << "in:a:1 wait move:b"
                                               << "a"
                                               << "";
        QTest::newRow("destroyed while shown") << "in:a:1 wait gone:a"
                                               << ""
                                               << "";
        QTest::newRow("destroyed inner: the outer's") << "in:o:1 in:i:3 gone:i wait"
                                                      << "o"
                                                      << "";
        QTest::newRow("leaving a control never entered") << "in:a:1 wait out:b"
                                                         << "a"
                                                         << "";
    }
    void tipsOneAtATime()
    {
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        QFETCH(QString, waiting);
        QzTipRule rule;
        rule.setDelay(700);
        QCOMPARE(rule.timer().interval(), 700);
        std::map<QString, std::unique_ptr<QObject>> controls;
        const auto control = [&](const QString &name) {
            std::unique_ptr<QObject> &c = controls[name];
            if (!c) {
                c = std::make_unique<QObject>();
                c->setObjectName(name);
            }
            return c.get();
        };
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList part = step.split(QLatin1Char(':'));
            const QString verb = part.first();
            if (verb == QLatin1String("in"))
                rule.enter(control(part.at(1)), part.at(2).toInt());
            else if (verb == QLatin1String("out"))
                rule.leave(control(part.at(1)));
            else if (verb == QLatin1String("wait"))
                rule.wake();
            else if (verb == QLatin1String("press"))
                rule.interrupt();
            else if (verb == QLatin1String("move"))
                rule.moved(control(part.at(1)));
            else if (verb == QLatin1String("gone"))
                controls[part.at(1)].reset();
            else
                QFAIL(qPrintable(step));
        }
        QCOMPARE(rule.shown() ? rule.shown()->objectName() : QString(), shown);
        QCOMPARE(rule.waiting() ? rule.waiting()->objectName() : QString(), waiting);
    }

    // The wait is a timer that shows the tip when it runs out, restarted by a move.
    void tipWaitRunsOut()
    {
        QzTipRule rule;
        rule.setDelay(30);
        QObject a;
        QSignalSpy changed(&rule, &QzTipRule::changed);
        rule.enter(&a, 1);
        QVERIFY(rule.timer().isActive());
        QVERIFY(!rule.shown());
        QTRY_COMPARE(rule.shown(), &a);
        QVERIFY(!rule.timer().isActive());
        QVERIFY(changed.count() >= 2);
        rule.interrupt();
        QVERIFY(!rule.shown());
        QVERIFY(!rule.timer().isActive());
    }

    // A tip goes centred below its control, 6 apart and 4 inside the window's sides; above the
    // control where the window has no room below (and only where it has room above).
    void tipPlacement_data()
    {
        QTest::addColumn<QRectF>("control");
        QTest::addColumn<QPointF>("topLeft");
        // tip 100×24 in a window 800×600
        QTest::newRow("below, centred") << QRectF(300, 100, 40, 30) << QPointF(270, 136);
        QTest::newRow("kept inside the left side") << QRectF(0, 100, 40, 30) << QPointF(4, 136);
        QTest::newRow("kept inside the right side") << QRectF(770, 100, 30, 30) << QPointF(696, 136);
        QTest::newRow("above at the bottom") << QRectF(300, 560, 40, 30) << QPointF(270, 530);
        QTest::newRow("just room below") << QRectF(300, 536, 40, 30) << QPointF(270, 572);
        QTest::newRow("room neither side: below") << QRectF(300, 10, 40, 580) << QPointF(270, 596);
    }
    void tipPlacement()
    {
        QFETCH(QRectF, control);
        QFETCH(QPointF, topLeft);
        QCOMPARE(QzTips::place(control, QSizeF(100, 24), QSizeF(800, 600)), topLeft);
    }

    // Presses, keys and wheel turns that a window gets put the tip away; moves and releases,
    // and events to objects other than windows, leave it.
    void tipsGoOnPressOrKey_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("toWindow");
        QTest::addColumn<bool>("away");
        QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true << true;
        QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true << true;
        QTest::newRow("key press") << int(QEvent::KeyPress) << true << true;
        QTest::newRow("wheel") << int(QEvent::Wheel) << true << true;
        QTest::newRow("pointer moves") << int(QEvent::MouseMove) << true << false;
        QTest::newRow("mouse release") << int(QEvent::MouseButtonRelease) << true << false;
        QTest::newRow("key release") << int(QEvent::KeyRelease) << true << false;
        QTest::newRow("press to an object not a window") << int(QEvent::MouseButtonPress) << false << false;
    }
    void tipsGoOnPressOrKey()
    {
        QFETCH(int, type);
        QFETCH(bool, toWindow);
        QFETCH(bool, away);
        QzTips *tips = QzTips::instance();
        QStyleHints *hints = QGuiApplication::styleHints();
        const int wait = hints->mousePressAndHoldInterval();
        hints->setMousePressAndHoldInterval(20);
        const auto restore = qScopeGuard([&] { hints->setMousePressAndHoldInterval(wait); });
        QQuickWindow window;
        QQuickItem control;
        control.setParentItem(window.contentItem());
        QQuickItem tip;
        tip.setParentItem(&control);
        tips->hover(&tip, true);
        QVERIFY(tips->rule().waiting() == &tip);
        QTRY_COMPARE(tips->shown(), &tip);

        QObject other;
        QObject *target = toWindow ? static_cast<QObject *>(&window) : &other;
        const QPointF at(5, 5);
        const auto type_ = QEvent::Type(type);
        std::unique_ptr<QEvent> event;
        if (type_ == QEvent::KeyPress || type_ == QEvent::KeyRelease) {
            event = std::make_unique<QKeyEvent>(type_, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        } else if (type_ == QEvent::Wheel) {
            event = std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                  Qt::NoScrollPhase, false);
        } else {
            const bool held = type_ == QEvent::MouseButtonPress || type_ == QEvent::MouseButtonDblClick;
            event = std::make_unique<QMouseEvent>(
                type_, at, at, at, held || type_ == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::NoButton,
                held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        }
        QSignalSpy changed(tips, &QzTips::shownChanged);
        QCoreApplication::sendEvent(target, event.get());
        QCOMPARE(tips->shown() == nullptr, away);
        QCOMPARE(changed.count(), away ? 1 : 0);
        tips->hover(&tip, false);
        QVERIFY(!tips->shown());
    }

    void copyResets()
    {
        QzCopyModel m;
        m.copy(QStringLiteral("ssh key"));
        QVERIFY(m.copied());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ssh key"));
        QCOMPARE(m.timer().interval(), 1500);
        QVERIFY(m.timer().isActive());
        m.copy(QStringLiteral("again")); // restarts the reset timer
        QVERIFY(m.copied());
        QVERIFY(m.timer().isActive());
        m.reset();
        QVERIFY(!m.copied());
    }

    void geometry()
    {
        QCOMPARE(QzRing::strokeWidthFor(9, 9), 1.5);
        QCOMPARE(QzRing::strokeWidthFor(18, 18), 2.0);
        QCOMPARE(QzRing::strokeWidthFor(36, 18), 2.0);
        QzKit kit;
        QCOMPARE(kit.deskSheetTop(400), 56.0);
        QCOMPARE(kit.deskSheetTop(900), 90.0);
        QCOMPARE(kit.deskSheetWidth(1200), 520.0);
        QCOMPARE(kit.deskSheetWidth(400), 360.0);
        QCOMPARE(kit.countLabel(1), QStringLiteral("1 needs you"));
        QCOMPARE(kit.countLabel(2), QStringLiteral("2 need you"));
        QCOMPARE(kit.countLabel(0), QStringLiteral("0 need you"));
    }

    void navigation()
    {
        QzKit kit;
        FakeRouter router;
        kit.setRouter(&router);
        QQuickItem outside;
        kit.qzOpenSession(&outside, QStringLiteral("m1"), QStringLiteral("s 1"));
        kit.qzOpenMachine(&outside, QStringLiteral("m1"));
        kit.qzOpenFiles(&outside, QStringLiteral("m1"));
        kit.goHome();
        QCOMPARE(router.went,
                 (QStringList{QStringLiteral("/machines?open=m1%7Cs+1"), QStringLiteral("/machines?open=m1"),
                              QStringLiteral("/machines?open=m1&dock=files"), QStringLiteral("/machines")}));

        QzNavScope scope;
        QQuickItem middle(&scope);
        QQuickItem inside(&middle);
        QSignalSpy opened(&scope, &QzNavScope::open);
        kit.qzOpenSession(&inside, QStringLiteral("m2"), QStringLiteral("s2"));
        kit.qzOpenFiles(&inside, QStringLiteral("m3"));
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(0), (QVariantList{QStringLiteral("m2"), QStringLiteral("s2"), QString()}));
        QCOMPARE(opened.at(1), (QVariantList{QStringLiteral("m3"), QString(), QStringLiteral("files")}));
        QCOMPARE(router.went.size(), 4); // the router was not used inside the console

        QCOMPARE(kit.deskLocation({{QStringLiteral("place"), QStringLiteral("settings")}}),
                 QStringLiteral("/machines?place=settings"));
    }

    void markdownSpans()
    {
        QzKit kit;
        QzTextStyle style;
        style.size = 15;
        style.weight = 400;
        style.color = QColor(Qt::red);
        const QVariantList spans =
            kit.mdSpans(QStringLiteral("a **b** `c`"), style, const_cast<QzTokens *>(QzTokens::dark()));
        QCOMPARE(spans.size(), 4);
        const QVariantMap bold = spans.at(1).toMap();
        QCOMPARE(bold.value(QStringLiteral("weight")).toInt(), 600);
        QCOMPARE(bold.value(QStringLiteral("text")).toString(), QStringLiteral("b"));
        const QVariantMap code = spans.at(3).toMap();
        QCOMPARE(code.value(QStringLiteral("family")).toString(), QStringLiteral("JetBrainsMono"));
        QCOMPARE(code.value(QStringLiteral("size")).toDouble(), 13.5);
        QCOMPARE(code.value(QStringLiteral("weight")).toInt(), 500);
        QCOMPARE(code.value(QStringLiteral("background")).value<QColor>(), QzTokens::dark()->fill());
        QCOMPARE(code.value(QStringLiteral("color")).value<QColor>(), QColor(Qt::red));
        style.size = 0;
        QCOMPARE(
            kit.mdSpans(QStringLiteral("`x`"), style, nullptr).first().toMap().value(QStringLiteral("size")).toDouble(),
            13.5);
        // Agent text is escaped, never interpreted as markup.
        const QString html = kit.mdRichText(QStringLiteral("<b>x</b> & **y**"), style, nullptr, false);
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; ")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
    }

    // A text's blocks as rows keyed by their place, from one text to the next.
    void markdownBlocks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("blocks"); // of `after`: kind (P, H or C), ":" and text
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changed"); // the row whose values changed, -1 for none
        QTest::newRow("first text") << ""
                                    << "# Title\nbody" << QStringList{"H:Title", "P:body"} << 2 << 0 << -1;
        QTest::newRow("the last paragraph grows")
            << "one\n\ntwo"
            << "one\n\ntwo more" << QStringList{"P:one", "P:two more"} << 0 << 0 << 1;
        QTest::newRow("a block follows") << "one"
                                         << "one\n\n```\nx\n```" << QStringList{"P:one", "C:x"} << 1 << 0 << -1;
        QTest::newRow("a paragraph turns into a fence")
            << "one\n\n``"
            << "one\n\n```\nx" << QStringList{"P:one", "C:x"} << 0 << 0 << 1;
        QTest::newRow("shorter") << "one\n\ntwo"
                                 << "one" << QStringList{"P:one"} << 0 << 1 << -1;
        QTest::newRow("emptied") << "one\n\ntwo"
                                 << "" << QStringList() << 0 << 2 << -1;
    }
    void markdownBlocks()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, blocks);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changed);
        MdLiteModel model;
        model.setText(before);
        QSignalSpy texts(&model, &MdLiteModel::textChanged);
        QSignalSpy ins(model.blocks(), &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(model.blocks(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(model.blocks(), &QAbstractItemModel::rowsMoved);
        QSignalSpy data(model.blocks(), &QAbstractItemModel::dataChanged);
        model.setText(after);
        QCOMPARE(texts.size(), before == after ? 0 : 1);
        QCOMPARE(model.text(), after);

        const KeyedListModel &rows = *model.blocks();
        QStringList shown;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex at = rows.index(i);
            QCOMPARE(rows.data(at, KeyedListModel::KeyRole).toString(), QString::number(i));
            const QString kind = rows.data(at, rows.role("code")).toBool() ? QStringLiteral("C")
                : rows.data(at, rows.role("heading")).toBool()             ? QStringLiteral("H")
                                                                           : QStringLiteral("P");
            shown.append(kind + QLatin1Char(':') + rows.data(at, rows.role("text")).toString());
        }
        QCOMPARE(shown, blocks);

        int insertedRows = 0;
        for (const QList<QVariant> &args : std::as_const(ins))
            insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
        int removedRows = 0;
        for (const QList<QVariant> &args : std::as_const(rem))
            removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(removedRows, removed);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(data.size(), changed < 0 ? 0 : 1);
        if (changed >= 0)
            QCOMPARE(data.first().at(0).toModelIndex().row(), changed);
    }

    void segments_data()
    {
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("name");
        QTest::newRow("label") << QVariantMap{{"value", "grid"}, {"label", "Grid"}, {"tooltip", "Many"}} << "Layout"
                               << "Grid"
                               << ""
                               << "Grid";
        QTest::newRow("icon with its own tip")
            << QVariantMap{{"value", 2}, {"icon", "plus"}, {"tooltip", "Two"}} << "Layout"
            << ""
            << "plus"
            << "Two";
        QTest::newRow("icon under the picker's tip") << QVariantMap{{"value", "list"}, {"icon", "search"}} << "Layout"
                                                     << ""
                                                     << "search"
                                                     << "Layout";
        QTest::newRow("value alone") << QVariantMap{{"value", 3}} << ""
                                     << ""
                                     << ""
                                     << "3";
        QTest::newRow("nothing") << QVariantMap() << ""
                                 << ""
                                 << ""
                                 << "";
    }
    void segments()
    {
        QFETCH(QVariantMap, given);
        QFETCH(QString, whole);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, name);
        QzKit kit;
        // A map as QML writes it, then the typed segment it became, which passes as it is.
        const QList<QzSegment> once = kit.segments({given});
        QCOMPARE(once.size(), 1);
        const QzSegment &segment = once.first();
        QCOMPARE(segment.value, given.value(QStringLiteral("value")));
        QCOMPARE(segment.label, label);
        QCOMPARE(segment.tooltip, given.value(QStringLiteral("tooltip")).toString());
        QCOMPARE(segment.icon, icon);
        QCOMPARE(kit.segmentName(segment, whole), name);
        QCOMPARE(kit.segments({QVariant::fromValue(segment), given}), (QList<QzSegment>{segment, segment}));
    }
};

QUENMAR_TEST_MAIN(TestQzModels)
#include "tst_qz_models.moc"
