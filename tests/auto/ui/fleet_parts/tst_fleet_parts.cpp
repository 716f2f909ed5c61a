// The fleet parts of the kit: the status word's look, the stale banner's age line and refresh
// flag, the unlock row and the unlock sheet's state machine (view models, tables of cases), and
// the views drawn offscreen in both editions on the paper and ink grounds.

#include "common/test_main.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/errors/errors.h"
#include "core/sync/workspace_unlocker.h"
#include "ui/kit/fleet_parts.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_tokens.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

// The unlocker: every call waits for `next`, which the test completes.
class FakeUnlocker final : public WorkspaceUnlocker
{
public:
    QStringList typed;     // what each call was given, copied when it came
    QList<QString> handed; // the strings themselves, sharing the caller's characters
    async::Completer<bool> next;
    int reloads = 0;

    QCoro::Task<bool> unlock(QString password) override
    {
        typed.append(QString(password.constData(), password.size()));
        handed.append(password);
        const async::Completer<bool> pending = next;
        co_return co_await pending.future();
    }
    void reloadWorkspaces() override { ++reloads; }
};

// The machine list's refresh: every call waits for `next`.
struct FakeRefresh
{
    int calls = 0;
    async::Completer<bool> next;

    QzStaleBannerModel::Refresh function()
    {
        return [this]() -> QCoro::Task<> {
            ++calls;
            const async::Completer<bool> pending = next;
            co_await pending.future();
        };
    }
};

// The gallery of parts with its view models.
struct Gallery
{
    ManualClock clock;
    FakeRefresh refresh;
    std::shared_ptr<FakeUnlocker> unlocker = std::make_shared<FakeUnlocker>();
    QzStaleBannerModel banner{clock, refresh.function()};
    WorkspacesUnlockRowModel row{unlocker};
    QQuickView view;
};

enum class Answer { Opens, WrongPassword, ServiceFails, Unreachable };

void answer(async::Completer<bool> &pending, Answer a)
{
    switch (a) {
    case Answer::Opens:
        pending.complete(true);
        break;
    case Answer::WrongPassword:
        pending.complete(false);
        break;
    case Answer::ServiceFails:
        pending.completeError(std::make_exception_ptr(ApiError(500, QStringLiteral("internal"))));
        break;
    case Answer::Unreachable:
        pending.completeError(std::make_exception_ptr(NetworkError(NetworkError::Kind::Timeout)));
        break;
    }
}

bool allZero(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() == 0; });
}

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = find(child, name))
            return hit;
    }
    return nullptr;
}

QRect sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

QPoint centreOf(QQuickItem *item)
{
    return sceneRect(item).center();
}

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// `over` with its alpha, painted on the opaque `under`.
QColor blended(QColor under, QColor over)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a, under.greenF() * (1 - a) + over.greenF() * a,
                            under.blueF() * (1 - a) + over.blueF() * a);
}

// Pixels in `area` that differ clearly from `ground`.
int inked(const QImage &image, const QRect &area, QColor ground)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += distance(image.pixelColor(x, y), ground) > 60 ? 1 : 0;
    }
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestFleetParts : public QObject
{
    Q_OBJECT

    void load(QQuickView &view, const char *file, const QVariantMap &properties)
    {
        registerQmlModules(view.engine());
        view.setInitialProperties(properties);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/") + QLatin1String(file)));
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // Shows the gallery with its last good machine list `staleAgo` ms before now (-1: none).
    void loadGallery(Gallery &g, qint64 staleAgo)
    {
        load(g.view, "FleetParts.qml",
             {{QStringLiteral("bannerModel"), QVariant::fromValue(&g.banner)},
              {QStringLiteral("rowModel"), QVariant::fromValue(&g.row)},
              {QStringLiteral("staleAt"), staleAgo < 0 ? 0.0 : double(g.clock.nowMs() - staleAgo)}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QzAppearance::instance()->setMode(ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }

    // --- The status word ---------------------------------------------------------------

    void statusLook_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shell");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("role");
        QTest::newRow("waiting") << int(QzStatus::Waiting) << false << "needs you" << true << false << "alert";
        QTest::newRow("waiting shell") << int(QzStatus::Waiting) << true << "needs you" << true << false << "alert";
        QTest::newRow("running shell") << int(QzStatus::Running) << true << "shell" << false << false << "fgSoft";
        QTest::newRow("running agent") << int(QzStatus::Running) << false << "working" << false << true << "ok";
        QTest::newRow("done") << int(QzStatus::Done) << false << "finished" << false << false << "fgSoft";
        QTest::newRow("crashed") << int(QzStatus::Crashed) << true << "crashed" << false << true << "dangerText";
        QTest::newRow("unknown reads as done") << 9 << false << "finished" << false << false << "fgSoft";
    }

    void statusLook()
    {
        QFETCH(int, status);
        QFETCH(bool, shell);
        QFETCH(QString, word);
        QFETCH(bool, stamp);
        QFETCH(bool, filled);
        QFETCH(QString, role);
        // The colour is the role's in whichever set the word sits on.
        for (const QzTokens *tokens : {QzTokens::light(), QzTokens::dark(), QzTokens::machine(QzEdition::Dark)}) {
            const QzStatusLook look = QzStatusLook::of(status, shell, *tokens);
            QCOMPARE(look.word, word);
            QCOMPARE(look.stamp, stamp);
            QCOMPARE(look.filled, filled);
            QCOMPARE(look.color, tokens->property(role.toLatin1().constData()).value<QColor>());
        }
    }

    // --- The stale banner --------------------------------------------------------------

    void staleLine_data()
    {
        QTest::addColumn<qint64>("ago"); // how long before now the list came; -1: never
        QTest::addColumn<QString>("age");
        QTest::newRow("never") << qint64(-1) << "a while";
        QTest::newRow("90 s") << qint64(90000) << "1m";
        QTest::newRow("just under a minute") << qint64(59999) << "59s";
        QTest::newRow("now") << qint64(0) << "0s";
        QTest::newRow("in the future") << qint64(-5000) << "0s";
        QTest::newRow("just under a day") << qint64(86399999) << "23h";
        QTest::newRow("a day") << qint64(86400000) << "1d";
    }

    void staleLine()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, age);
        ManualClock clock;
        FakeRefresh refresh;
        QzStaleBannerModel banner(clock, refresh.function());
        const double at = ago == -1 ? 0.0 : double(clock.nowMs() - ago);
        QCOMPARE(banner.line(at), QStringLiteral("This may be out of date \u2014 last updated %1 ago.").arg(age));
    }

    void staleLineReadsTheClockEachTime()
    {
        ManualClock clock;
        FakeRefresh refresh;
        QzStaleBannerModel banner(clock, refresh.function());
        const double at = double(clock.nowMs() - 30000);
        QVERIFY(banner.line(at).contains(QStringLiteral(" 30s ")));
        clock.advance(std::chrono::minutes(2));
        QVERIFY(banner.line(at).contains(QStringLiteral(" 2m ")));
        QCOMPARE(clock.activeTimers(), 0); // it sets no timer of its own
    }

    void refreshFlag_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("refreshed") << false;
        QTest::newRow("refresh throws") << true;
    }

    void refreshFlag()
    {
        QFETCH(bool, fails);
        ManualClock clock;
        FakeRefresh refresh;
        QzStaleBannerModel banner(clock, refresh.function());
        QSignalSpy changes(&banner, &QzStaleBannerModel::busyChanged);
        QVERIFY(!banner.property("refreshing").toBool());
        QVERIFY(banner.refresh());
        QVERIFY(banner.property("refreshing").toBool());
        // A second press while refreshing does nothing.
        QVERIFY(!banner.refresh());
        QTRY_COMPARE(refresh.calls, 1);
        if (fails)
            refresh.next.completeError(std::make_exception_ptr(NetworkError(NetworkError::Kind::Socket)));
        else
            refresh.next.complete(true);
        QTRY_VERIFY(!banner.property("refreshing").toBool());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(refresh.calls, 1);
        // Idle again: the next press refreshes.
        refresh.next = {};
        QVERIFY(banner.refresh());
        QTRY_COMPARE(refresh.calls, 2);
        refresh.next.complete(true);
        QTRY_VERIFY(!banner.property("refreshing").toBool());
    }

    void refreshOutlivingTheBannerChangesNothing()
    {
        ManualClock clock;
        FakeRefresh refresh;
        auto banner = std::make_unique<QzStaleBannerModel>(clock, refresh.function());
        QVERIFY(banner->refresh());
        QTRY_COMPARE(refresh.calls, 1);
        banner.reset();
        refresh.next.complete(true);
        QTest::qWait(10); // the refresh ends against nothing, without a crash
        QCOMPARE(refresh.calls, 1);
    }

    // --- The unlock row ----------------------------------------------------------------

    void rowText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("no message") << ""
                                    << "Workspaces locked \u2014 tap to unlock";
        QTest::newRow("console's message") << "Some workspaces were encrypted with a different key."
                                           << "Some workspaces were encrypted with a different key. Tap to unlock.";
    }

    void rowText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(WorkspacesUnlockRowModel::text(message), text);
    }

    void onlyAnUnlockedSheetReloads_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("reloads");
        QTest::newRow("closed with true") << QVariant(true) << 1;
        QTest::newRow("closed with false") << QVariant(false) << 0;
        QTest::newRow("dismissed") << QVariant() << 0;
        QTest::newRow("a truthy number") << QVariant(1) << 0;
        QTest::newRow("a truthy text") << QVariant(QStringLiteral("true")) << 0;
    }

    void onlyAnUnlockedSheetReloads()
    {
        QFETCH(QVariant, result);
        QFETCH(int, reloads);
        auto unlocker = std::make_shared<FakeUnlocker>();
        WorkspacesUnlockRowModel row(unlocker);
        row.sheetClosed(result);
        QCOMPARE(unlocker->reloads, reloads);
    }

    // --- The unlock sheet --------------------------------------------------------------

    void attempt_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("unlockedSignals");
        QTest::addColumn<QString>("error");
        const QString wrong = QStringLiteral("Wrong password");
        const QString failed = QStringLiteral("Could not unlock \u2014 check your connection and try again");
        QTest::newRow("right password") << "correct horse" << Answer::Opens << 1 << "";
        QTest::newRow("wrong password") << "hunter2" << Answer::WrongPassword << 0 << wrong;
        QTest::newRow("service error") << "hunter2" << Answer::ServiceFails << 0 << failed;
        QTest::newRow("unreachable") << "hunter2" << Answer::Unreachable << 0 << failed;
        QTest::newRow("spaces kept as typed") << "  two words  " << Answer::WrongPassword << 0 << wrong;
        QTest::newRow("empty") << "" << Answer::WrongPassword << 0 << wrong;
    }

    void attempt()
    {
        QFETCH(QString, password);
        QFETCH(Answer, answer);
        QFETCH(int, unlockedSignals);
        QFETCH(QString, error);
        auto unlocker = std::make_shared<FakeUnlocker>();
        WorkspacesUnlockRowModel row(unlocker);
        std::unique_ptr<WorkspacesUnlockSheetModel> sheet(row.newSheet());
        QSignalSpy unlocked(sheet.get(), &WorkspacesUnlockSheetModel::unlocked);

        QVERIFY(sheet->attempt(password));
        QVERIFY(sheet->busy());
        QCOMPARE(sheet->error(), QString());
        QTRY_COMPARE(unlocker->typed.size(), 1);
        QCOMPARE(unlocker->typed.first(), password);
        ::answer(unlocker->next, answer);
        QTRY_VERIFY(!sheet->busy());
        QCOMPARE(unlocked.size(), unlockedSignals);
        QCOMPARE(sheet->error(), error);
        // The model's copy of the password, and every share of it, is zeroed; the caller's
        // text is untouched.
        QCOMPARE(unlocker->handed.first().size(), password.size());
        QVERIFY(allZero(unlocker->handed.first()));
        // Unlocking itself reloads nothing: the row does once the sheet has closed with true.
        QCOMPARE(unlocker->reloads, 0);
    }

    void oneAttemptAtATimeAndEachClearsTheError()
    {
        auto unlocker = std::make_shared<FakeUnlocker>();
        WorkspacesUnlockSheetModel sheet(unlocker);
        QVERIFY(sheet.attempt(QStringLiteral("first")));
        QVERIFY(!sheet.attempt(QStringLiteral("second"))); // busy: refused
        QTRY_COMPARE(unlocker->typed.size(), 1);
        unlocker->next.complete(false);
        QTRY_COMPARE(sheet.error(), QStringLiteral("Wrong password"));
        QVERIFY(!sheet.busy()); // the button is enabled again

        unlocker->next = {};
        QVERIFY(sheet.attempt(QStringLiteral("third")));
        QCOMPARE(sheet.error(), QString()); // cleared while it runs
        QVERIFY(sheet.busy());
        QTRY_COMPARE(unlocker->typed, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
        answer(unlocker->next, Answer::Unreachable);
        QTRY_COMPARE(sheet.error(), QStringLiteral("Could not unlock \u2014 check your connection and try again"));
    }

    void sheetGoneBeforeTheAnswer()
    {
        auto unlocker = std::make_shared<FakeUnlocker>();
        auto sheet = std::make_unique<WorkspacesUnlockSheetModel>(unlocker);
        int unlocked = 0;
        connect(sheet.get(), &WorkspacesUnlockSheetModel::unlocked, this, [&] { ++unlocked; });
        QVERIFY(sheet->attempt(QStringLiteral("secret")));
        QTRY_COMPARE(unlocker->typed.size(), 1);
        sheet.reset();
        unlocker->next.complete(true);
        QTRY_VERIFY(allZero(unlocker->handed.first())); // still wiped
        QTest::qWait(10);
        QCOMPARE(unlocked, 0);
        QCOMPARE(unlocker->reloads, 0);
    }

    // --- Drawn --------------------------------------------------------------------------

    void partsInBothEditionsOnPaperAndInk()
    {
        Gallery g;
        loadGallery(g, 90000);
        QTest::qWait(50);
        const QImage image = g.view.grabWindow();
        QVERIFY(image.save(QStringLiteral(QUENMAR_BINARY_DIR "/fleet-parts.png")));

        const QList<const QzTokens *> sets = {QzTokens::light(), QzTokens::machine(QzEdition::Light), QzTokens::dark(),
                                              QzTokens::machine(QzEdition::Dark)};
        const QStringList words = {QStringLiteral("needs you"), QStringLiteral("shell"), QStringLiteral("working"),
                                   QStringLiteral("finished"), QStringLiteral("crashed")};
        for (int c = 0; c < 4; ++c) {
            const QzTokens &t = *sets.at(c);
            QQuickItem *cell = find(g.view.contentItem(), QStringLiteral("cell%1").arg(c));
            QVERIFY(cell);
            const QString where = QStringLiteral("cell %1").arg(c);
            QCOMPARE(image.pixelColor(sceneRect(cell).bottomLeft() + QPoint(2, -2)), t.bg());

            // The five words, each drawn: the stamp for "needs you", a dot and the word else.
            for (int i = 0; i < 5; ++i) {
                QQuickItem *word = find(cell, QStringLiteral("word%1").arg(i));
                QCOMPARE(word->property("look").value<QzStatusLook>().word, words.at(i));
                QVERIFY2(inked(image, sceneRect(word), t.bg()) > 20,
                         qPrintable(where + QLatin1Char(' ') + words.at(i)));
                QQuickItem *stamp = find(word, QStringLiteral("statusStamp"));
                QQuickItem *dot = find(word, QStringLiteral("statusDot"));
                QCOMPARE(stamp->isVisible(), i == 0);
                QCOMPARE(dot->isVisible(), i != 0);
                if (i == 0) {
                    QCOMPARE(image.pixelColor(sceneRect(stamp).topLeft() + QPoint(3, sceneRect(stamp).height() / 2)),
                             t.alert());
                    continue;
                }
                QCOMPARE(QSizeF(dot->width(), dot->height()), QSizeF(8, 8));
                // The word takes the colour of its dot.
                QQuickItem *text = find(word, QStringLiteral("statusText"));
                QCOMPARE(text->property("color").value<QColor>(), word->property("look").value<QzStatusLook>().color);
            }
            // A filled dot is its colour in the middle; a ring shows the ground there and its
            // colour on the ring.
            QQuickItem *filled = find(cell, QStringLiteral("dotFilled"));
            QQuickItem *ring = find(cell, QStringLiteral("dotRing"));
            QVERIFY2(distance(image.pixelColor(centreOf(filled)), t.ok()) < 40, qPrintable(where));
            QVERIFY2(distance(image.pixelColor(centreOf(ring)), t.bg()) < 12, qPrintable(where));
            QVERIFY2(distance(image.pixelColor(sceneRect(ring).left(), centreOf(ring).y()), t.bg()) > 40,
                     qPrintable(where));

            // Reduced motion: the breathing word stands at full opacity and nothing animates.
            QQuickItem *breathe = find(cell, QStringLiteral("breathe"));
            QVERIFY(!breathe->property("breathing").toBool());
            QCOMPARE(find(breathe, QStringLiteral("breatheContent"))->opacity(), 1.0);
            QVERIFY(inked(image, sceneRect(breathe), t.bg()) > 20);

            // A long title ends in an ellipsis inside the head; the count stays whole beside it.
            QQuickItem *head = find(cell, QStringLiteral("longHead"));
            QQuickItem *title = find(head, QStringLiteral("listTitle"));
            QQuickItem *count = find(head, QStringLiteral("listCount"));
            QVERIFY(title->property("truncated").toBool());
            const QRect headRect = sceneRect(head).adjusted(20, 0, -20, 0);
            QVERIFY(sceneRect(count).right() <= headRect.right() + 1);
            QVERIFY(sceneRect(count).left() >= sceneRect(title).right() + 7);
            QCOMPARE(count->width(), count->implicitWidth());
            QVERIFY(inked(image, sceneRect(count), t.bg()) > 20);
            QCOMPARE(head->height(), 28.0 + 44.0 + 1.0);
            QQuickItem *shortHead = find(cell, QStringLiteral("shortHead"));
            QVERIFY(!find(shortHead, QStringLiteral("listTitle"))->property("truncated").toBool());

            // The banner: its sentence with the age, on the warning tint.
            QQuickItem *never = find(cell, QStringLiteral("staleNever"));
            QQuickItem *aged = find(cell, QStringLiteral("staleAged"));
            QCOMPARE(find(never, QStringLiteral("staleLine"))->property("text").toString(),
                     QStringLiteral("This may be out of date \u2014 last updated a while ago."));
            QCOMPARE(find(aged, QStringLiteral("staleLine"))->property("text").toString(),
                     QStringLiteral("This may be out of date \u2014 last updated 1m ago."));
            QQuickItem *strip = find(aged, QStringLiteral("staleStrip"));
            QVERIFY(distance(image.pixelColor(sceneRect(strip).topLeft() + QPoint(4, 4)), blended(t.bg(), t.warnTint()))
                    < 6);
            QVERIFY(inked(image, sceneRect(find(aged, QStringLiteral("staleLine"))), blended(t.bg(), t.warnTint()))
                    > 100);
            QVERIFY(find(aged, QStringLiteral("stale-refresh"))->isVisible());

            // The rows: their text, at least 48 high, with a rule along the bottom.
            QQuickItem *plain = find(cell, QStringLiteral("unlockRow"));
            QQuickItem *withMessage = find(cell, QStringLiteral("unlockRowMessage"));
            QCOMPARE(find(plain, QStringLiteral("unlockRowText"))->property("text").toString(),
                     QStringLiteral("Workspaces locked \u2014 tap to unlock"));
            QCOMPARE(find(withMessage, QStringLiteral("unlockRowText"))->property("text").toString(),
                     QStringLiteral("Some workspaces were encrypted with a different key. Tap to unlock."));
            QVERIFY(plain->height() >= 48);
            QCOMPARE(image.pixelColor(sceneRect(plain).left() + 100, sceneRect(plain).bottom()), t.rule());
            QVERIFY(inked(image, sceneRect(plain), t.bg()) > 100);
        }
    }

    void breathesWithoutReducedMotion()
    {
        Gallery g;
        QzAppearance::instance()->setReducedMotion(false);
        loadGallery(g, -1);
        QQuickItem *breathe = find(g.view.contentItem(), QStringLiteral("breathe"));
        QQuickItem *content = find(breathe, QStringLiteral("breatheContent"));
        QVERIFY(breathe->property("breathing").toBool());
        QTRY_VERIFY(content->opacity() < 0.9);
        QVERIFY(content->opacity() >= 0.45);
        // Switched on again: it stands still at full opacity at once.
        QzAppearance::instance()->setReducedMotion(true);
        QVERIFY(!breathe->property("breathing").toBool());
        QCOMPARE(content->opacity(), 1.0);
    }

    void refreshShowsTheSpinnerInPlaceOfTheButton()
    {
        Gallery g;
        loadGallery(g, -1);
        QQuickItem *bannerView =
            find(find(g.view.contentItem(), QStringLiteral("cell0")), QStringLiteral("staleNever"));
        QQuickItem *button = find(bannerView, QStringLiteral("stale-refresh"));
        QQuickItem *spinner = find(bannerView, QStringLiteral("staleSpinner"));
        QVERIFY(!spinner->isVisible());
        QTest::mouseClick(&g.view, Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE(g.refresh.calls, 1);
        QVERIFY(spinner->isVisible());
        QVERIFY(!button->isVisible());
        QCOMPARE(spinner->width(), 14.0);
        g.refresh.next.complete(true);
        QTRY_VERIFY(button->isVisible());
        QVERIFY(!spinner->isVisible());
    }

    void unlockSheet_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("picture");
        QTest::newRow("light") << int(QzEdition::Light) << "unlock-sheet-light.png";
        QTest::newRow("dark") << int(QzEdition::Dark) << "unlock-sheet-dark.png";
    }

    void unlockSheet()
    {
        QFETCH(int, edition);
        QFETCH(QString, picture);
        auto unlocker = std::make_shared<FakeUnlocker>();
        WorkspacesUnlockRowModel row(unlocker);
        QQuickView view;
        load(view, "Sheet.qml",
             {{QStringLiteral("rowModel"), QVariant::fromValue(&row)}, {QStringLiteral("edition"), edition}});
        const QzTokens &paper = edition == int(QzEdition::Dark) ? *QzTokens::dark() : *QzTokens::light();

        // A tap on the row opens the sheet with the password field focused.
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find(view.contentItem(), QStringLiteral("unlockRow"))));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = find(view.contentItem(), QStringLiteral("ws-password"))) != nullptr);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(find(view.contentItem(), QStringLiteral("sheetTitle"))->property("text").toString(),
                 QStringLiteral("Unlock workspaces"));
        QQuickItem *button = find(view.contentItem(), QStringLiteral("unlockButton"));
        QQuickItem *spinner = find(view.contentItem(), QStringLiteral("unlockSpinner"));
        QQuickItem *error = find(view.contentItem(), QStringLiteral("unlockError"));

        // A wrong password: busy with the spinner while it runs, then "Wrong password" and
        // the typed text still there.
        for (const char key : {'g', 'u', 'e', 's', 's'})
            QTest::keyClick(&view, key);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(unlocker->typed, QStringList{QStringLiteral("guess")});
        QVERIFY(spinner->isVisible());
        QVERIFY(!button->property("actionable").toBool());
        unlocker->next.complete(false);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Wrong password"));
        QVERIFY(button->property("actionable").toBool());
        QVERIFY(!spinner->isVisible());
        QCOMPARE(field->property("text").toString(), QStringLiteral("guess"));
        QTest::qWait(200); // the sheet's fade-in has ended
        const QImage image = view.grabWindow();
        QVERIFY(image.save(QStringLiteral(QUENMAR_BINARY_DIR "/") + picture));
        // Drawn on the sheet, in the paper set of the row's edition (the row sits on ink).
        QQuickItem *sheet = find(view.contentItem(), QStringLiteral("qz-sheet"));
        QCOMPARE(image.pixelColor(sceneRect(sheet).bottomRight() - QPoint(3, 3)), paper.surface());
        QCOMPARE(error->property("color").value<QColor>(), paper.dangerText());
        QVERIFY(inked(image, sceneRect(error), paper.surface()) > 50);
        QVERIFY(sceneRect(error).bottom() < sceneRect(button).top());

        // The next attempt clears the message while it runs; unlocked, the sheet closes with
        // true and the row reloads the workspaces.
        unlocker->next = {};
        field->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(unlocker->typed.size(), 2);
        QVERIFY(!error->isVisible());
        QCOMPARE(unlocker->reloads, 0);
        unlocker->next.complete(true);
        QTRY_COMPARE(unlocker->reloads, 1);
        QTRY_VERIFY(find(view.contentItem(), QStringLiteral("qz-sheet-host")) == nullptr);

        // Dismissed without unlocking: nothing is reloaded.
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find(view.contentItem(), QStringLiteral("unlockRow"))));
        QTRY_VERIFY(find(view.contentItem(), QStringLiteral("ws-password")) != nullptr);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 690));
        QTRY_VERIFY(find(view.contentItem(), QStringLiteral("qz-sheet-host")) == nullptr);
        QTest::qWait(20);
        QCOMPARE(unlocker->reloads, 1);
    }

    // The row and its model go away (the workspaces were unlocked elsewhere) while its sheet is
    // open: the sheet still works, and its closing reaches nothing.
    void rowGoneWhileItsSheetIsOpen()
    {
        auto unlocker = std::make_shared<FakeUnlocker>();
        auto row = std::make_unique<WorkspacesUnlockRowModel>(unlocker);
        QQuickView view;
        load(view, "Sheet.qml", {{QStringLiteral("rowModel"), QVariant::fromValue(row.get())}});
        QPointer<QQuickItem> rowView = find(view.contentItem(), QStringLiteral("unlockRow"));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(rowView));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = find(view.contentItem(), QStringLiteral("ws-password"))) != nullptr);
        delete rowView.data();
        row.reset();
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&view, 'x');
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(unlocker->typed, QStringList{QStringLiteral("x")});
        unlocker->next.complete(true);
        QTRY_VERIFY(find(view.contentItem(), QStringLiteral("qz-sheet-host")) == nullptr);
        QTest::qWait(20);
        QCOMPARE(unlocker->reloads, 0);
    }
};

namespace {

int runTest(int argc, char **argv)
{
    // A screen of 72 logical dots per inch, where points and pixels agree (as on a Mac).
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" QUENMAR_SOURCE_DIR "/tests/auto/ui/qz_components/screen-72dpi.json");
    QGuiApplication app(argc, argv);
    TestFleetParts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)
#include "tst_fleet_parts.moc"
