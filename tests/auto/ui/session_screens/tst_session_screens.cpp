// The session views as a user sees them, in the light and the dark edition: a vitals strip over
// session rows (pinned, muted, crashed, in a workspace), both actions sheets and the sheets
// that follow them, the vitals sheets, the new-session sheet with recent launches and two
// machines, and the "Go to" sheet with matches and without. Each is reached by clicking where
// the user clicks, saved as a picture in the build folder and checked for what must show. And
// remote text with markup is drawn as it stands: nothing it names is fetched.

#include "common/test_main.h"
#include "core/async/clock.h"
#include "core/wire/strict_json.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_kit.h"
#include "ui/sessions/jump_sheet_model.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_rows.h"
#include "ui/sessions/vitals_strip_model.h"
#include "ui/ui_module.h"

#include "support/recording_session_backend.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::testing::RecordingBackend;

namespace {

constexpr int64_t kNow = ManualClock::kDefaultStartMs;

const Workspace kOps{QStringLiteral("ws-000000000001"), QStringLiteral("Ops"), QStringLiteral("#F2545B"), 0};
const Workspace kWeb{QStringLiteral("ws-000000000002"), QStringLiteral("Web"), QStringLiteral("#3A7BD5"), 1};

SessionViewPtr session(const QString &id, SessionStatus status, const QString &name, const QString &cmd,
                       std::optional<int64_t> exitCode = std::nullopt, std::optional<SessionLast> last = std::nullopt,
                       std::optional<QString> hooks = QStringLiteral("claude"))
{
    return std::make_shared<const SessionView>(id, cmd, name, 1, status, hooks, std::nullopt, exitCode, last);
}

class ImmediateRecents final : public LaunchRecents
{
public:
    QCoro::Task<QList<Launch>> recent(QString) override
    {
        co_return QList<Launch>{Launch{"claude --dangerously-skip-permissions", "/home/ada/src/quenmar-desktop/client"},
                                Launch{"", ""}, Launch{"npm run dev", "~/web"}};
    }
    QCoro::Task<> remember(QString, QString, QString) override { co_return; }
};

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    const auto children = root->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) { // the newest sheet first
        if (QQuickItem *hit = find(*it, name))
            return hit;
    }
    return nullptr;
}

// Every QzText label under `root` with its text.
void labels(QQuickItem *root, QList<QQuickItem *> &out)
{
    if (root->objectName() == QLatin1String("qzTextLabel"))
        out.append(root);
    for (QQuickItem *child : root->childItems())
        labels(child, out);
}

// The page with its models.
struct Page
{
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    ManualClock clock;
    QStringList toasts;
    // The kit's toast in the window, or a record of the toasts.
    explicit Page(bool kitToasts = false)
        : sessions(backend, clock,
                   kitToasts ? Toaster(kitToast) : Toaster([this](QObject *, const QString &m) { toasts.append(m); }))
    {
    }
    SessionsViewModel sessions;
    VitalsStripModel vitals{Machine{"m1", "Studio", kNow, QStringLiteral("1.3.0")}, clock, [](const QString &) {}};
    QVariantList rows;
    QQuickView view;

    QQuickItem *item(const QString &name) { return find(view.contentItem(), name); }

    bool click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, button, Qt::NoModifier, centre.toPoint());
        return true;
    }
};

} // namespace

class TestSessionScreens final : public QObject
{
    Q_OBJECT

    void load(Page &page, bool dark)
    {
        // The sheets open at the top of the window, which takes the application's edition.
        QzAppearance::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        registerQmlModules(page.view.engine());
        page.view.setInitialProperties(
            {{QStringLiteral("sessions"), QVariant::fromValue(&page.sessions)},
             {QStringLiteral("rows"), page.rows},
             {QStringLiteral("vitals"), QVariant::fromValue(&page.vitals)},
             {QStringLiteral("edition"), dark ? int(QzEdition::Dark) : int(QzEdition::Light)}});
        page.view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/Screens.qml")));
        QVERIFY2(page.view.status() == QQuickView::Ready,
                 qPrintable(page.view.errors().isEmpty() ? QString() : page.view.errors().first().toString()));
        page.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.view));
    }

    void fill(Page &page)
    {
        page.backend->mutedNow = false;
        page.backend->pinnedSessions = {QStringLiteral("s-pinned")};
        page.backend->mutedSessions = {QStringLiteral("s-muted")};
        const SessionLast agentLast{false,
                                    QStringLiteral("All **42** tests pass. I also tidied the fixtures and the README."),
                                    kNow - 4 * 60'000, 9};
        const SessionLast userLast{true, QStringLiteral("please run the linters too"), kNow - 90 * 60'000, 3};
        page.rows = {
            QVariant::fromValue(SessionRowData::of(
                "m1", session("s-pinned", SessionStatus::waiting, "fix flaky upload test", "claude", {}, agentLast), {},
                kOps, {kOps, kWeb})),
            QVariant::fromValue(SessionRowData::of(
                "m1", session("s-muted", SessionStatus::running, "refactor relay", "codex", {}, userLast), {},
                std::nullopt, {kOps, kWeb})),
            QVariant::fromValue(
                SessionRowData::of("m2", session("s-crashed", SessionStatus::crashed, "", "npm run build", 137),
                                   "Laptop", kWeb, {kOps, kWeb})),
            QVariant::fromValue(SessionRowData::of(
                "m2", session("s-shell", SessionStatus::running, "", "", {}, {}, QStringLiteral("none")), "Laptop",
                std::nullopt, {})),
            QVariant::fromValue(
                SessionRowData::of("m2", session("s-done", SessionStatus::done, "deploy docs", "make docs", 0),
                                   "Laptop", std::nullopt, {})),
        };
        page.vitals.setLatestBuild(QStringLiteral("1.4.0"));
        MachineVitals v;
        for (
            const char *m :
            {R"({"t":"limits","limits":{"agent":"claude","at":1699999880000,"five_hour":{"used":92,"resets_at":1700005400},"seven_day":{"used":41}}})",
             R"({"t":"limits","limits":{"agent":"codex","at":1699999000000,"seven_day":{"used":12}}})",
             R"({"t":"stats","cpu":89.6,"mem_used":6442450944,"mem_total":17179869184})"})
            v = v.apply(wire::parseObject(QByteArray(m)));
        page.vitals.setReading(v);
    }

    void save(Page &page, const QString &screen, bool dark)
    {
        QTest::qWait(350); // sheets fade in
        const QImage image = page.view.grabWindow();
        QVERIFY(!image.isNull());
        const QString path =
            QStringLiteral(QUENMAR_BINARY_DIR "/sessions-%1-%2.png").arg(screen, dark ? "dark" : "light");
        QVERIFY(image.save(path));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setMode(ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("dark");
        for (const char *s : {"rows", "actions-live", "actions-finished", "rename", "move", "stop", "vitals-limits",
                              "vitals-sys", "vitals-update", "new-session", "jump", "jump-empty"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(QLatin1String(s))))
                << QString::fromLatin1(s) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(QLatin1String(s))))
                << QString::fromLatin1(s) << true;
        }
    }

    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(bool, dark);
        Page page;
        fill(page);
        load(page, dark);
        QObject *root = page.view.rootObject();
        std::unique_ptr<JumpSheetModel> jump;
        std::unique_ptr<NewSessionSheetModel> newSession;

        if (screen == QLatin1String("rows")) {
            QVERIFY(page.item("session-pinned"));
            QCOMPARE(find(page.item("row-1"), "session-muted") != nullptr, true);
            QCOMPARE(find(page.item("row-2"), "session-crash")->property("text").toString(),
                     QStringLiteral("crashed, code 137"));
            QVERIFY(!find(page.item("row-4"), "session-crash")); // code 0: the status word
            QCOMPARE(find(page.item("row-0"), "session-workspace")->property("text").toString(),
                     QStringLiteral(" Ops"));
            QCOMPARE(find(page.item("row-0"), "session-age")->property("text").toString(), QStringLiteral("4m"));
            QVERIFY(page.item("vitals-update"));
        } else if (screen == QLatin1String("actions-live")) {
            // A secondary click opens the actions.
            QVERIFY(page.click(QStringLiteral("row-0"), Qt::RightButton));
            QTRY_VERIFY(page.item("action-pin"));
            QVERIFY(page.item("action-mute") && page.item("action-move") && page.item("action-stop"));
        } else if (screen == QLatin1String("actions-finished")) {
            QMetaObject::invokeMethod(root, "openActions", Q_ARG(QVariant, 2));
            QTRY_VERIFY(page.item("action-dismiss"));
            QVERIFY(!page.item("action-stop"));
        } else if (screen == QLatin1String("rename") || screen == QLatin1String("move")
                   || screen == QLatin1String("stop")) {
            QMetaObject::invokeMethod(root, "openActions", Q_ARG(QVariant, 0));
            QTRY_VERIFY(page.item("action-" + screen));
            QTest::qWait(200);
            QVERIFY(page.click("action-" + screen));
            if (screen == QLatin1String("rename")) {
                QTRY_VERIFY(page.item("rename-field"));
                QCOMPARE(page.item("rename-field")->property("text").toString(),
                         QStringLiteral("fix flaky upload test"));
            } else if (screen == QLatin1String("move")) {
                QTRY_VERIFY(page.item("move-remove"));
            } else {
                QTRY_VERIFY(page.item("confirmMessage"));
                QCOMPARE(page.item("confirmMessage")->property("text").toString(),
                         QStringLiteral("fix flaky upload test will be terminated on the machine."));
            }
            QVERIFY(page.backend->log.isEmpty()); // nothing runs before the follow-up answers
        } else if (screen.startsWith(QLatin1String("vitals-"))) {
            const QString key = screen == QLatin1String("vitals-limits") ? QStringLiteral("vitals-claude")
                : screen == QLatin1String("vitals-sys")                  ? QStringLiteral("vitals-sys")
                                                                         : QStringLiteral("vitals-update");
            QVERIFY(page.click(key));
            QTRY_VERIFY(page.item("sheetTitle"));
        } else if (screen == QLatin1String("new-session")) {
            newSession = std::make_unique<NewSessionSheetModel>(
                QList<Machine>{Machine{"m1", "Studio", kNow, {}}, Machine{"m2", "", kNow, {}}}, std::nullopt,
                NewSessionSheetModel::Start{}, std::make_shared<ImmediateRecents>(), [](const QString &) {
                    return std::optional<QStringList>(QStringList{"claude", "codex"});
                });
            QMetaObject::invokeMethod(root, "openNewSession", Q_ARG(QVariant, QVariant::fromValue(newSession.get())));
            QTRY_VERIFY(page.item("recent-2"));
            QVERIFY(page.item("machine-m2"));
            QCOMPARE(page.item("new-session-cmd")->property("text").toString(), QStringLiteral("claude"));
        } else {
            jump = std::make_unique<JumpSheetModel>(QList<JumpTarget>{}, JumpSheetModel::OnOpen{},
                                                    JumpSheetModel::GoRoute{});
            FleetState fleet;
            fleet.machines = fetchedMachines({Machine{"m1", "Studio", kNow, {}}, Machine{"m2", "Laptop", kNow, {}}});
            SessionMap m1;
            for (const QVariant &r : page.rows) {
                const auto row = r.value<SessionRowData>();
                if (row.machineId == QLatin1String("m1"))
                    m1.put(row.view);
            }
            fleet.sessions = {{QStringLiteral("m1"), m1}};
            jump->setFleet(fleet);
            QMetaObject::invokeMethod(root, "openJump", Q_ARG(QVariant, QVariant::fromValue(jump.get())));
            QTRY_VERIFY(page.item("jump-field"));
            QQuickItem *field = page.item("jump-field");
            QTRY_VERIFY(field->hasActiveFocus());
            for (const QChar c : screen == QLatin1String("jump") ? QStringLiteral("e") : QStringLiteral("zebra"))
                QTest::keyClick(&page.view, c.toLatin1());
            QTRY_COMPARE(jump->query(),
                         screen == QLatin1String("jump") ? QStringLiteral("e") : QStringLiteral("zebra"));
            if (screen == QLatin1String("jump")) {
                // The arrows act on the field, a held key's repeats included.
                QCOMPARE(jump->shown().size(), 4);
                QTest::keyClick(&page.view, Qt::Key_Down);
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
                QGuiApplication::sendEvent(page.view.activeFocusItem(), &repeat);
                QCOMPARE(jump->selected(), 2);
                QVERIFY(jump->markSelected());
            } else {
                QTRY_VERIFY(page.item("jump-empty"));
            }
        }
        save(page, screen, dark);
    }

    // A long press opens the actions; a press shorter than that is a tap (opensSession is off
    // in the page, so the tap only reports).
    void longPressOpensActions()
    {
        Page page;
        fill(page);
        load(page, false);
        QQuickItem *row = page.item("row-1");
        QSignalSpy tapped(row, SIGNAL(tapped()));
        const QPoint at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QTest::mousePress(&page.view, Qt::LeftButton, Qt::NoModifier, at);
        page.clock.advance(std::chrono::milliseconds(499));
        QTest::mouseRelease(&page.view, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(tapped.size(), 1);
        QVERIFY(!page.item("action-rename"));
        QTest::mousePress(&page.view, Qt::LeftButton, Qt::NoModifier, at);
        page.clock.advance(std::chrono::milliseconds(500));
        QTRY_VERIFY(page.item("action-rename"));
        QTest::mouseRelease(&page.view, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(tapped.size(), 1);
    }

    // A failed pin shows the kit's toast in the row's window; once the row is gone it shows
    // nothing, and nothing breaks.
    void failureToastInTheWindow()
    {
        Page page(true);
        fill(page);
        page.backend->failing = {QStringLiteral("togglePin")};
        load(page, false);
        QMetaObject::invokeMethod(page.view.rootObject(), "openActions", Q_ARG(QVariant, 1));
        QTRY_VERIFY(page.item("action-pin"));
        QTest::qWait(200);
        QVERIFY(page.click(QStringLiteral("action-pin")));
        QTRY_VERIFY(page.item("qz-toast"));
        auto *toasts = page.item("qz-toast")->property("model").value<QzToastModel *>();
        QVERIFY(toasts);
        QCOMPARE(toasts->message(), QStringLiteral("Could not save the pin."));
        QVERIFY(toasts->showing());
        toasts->hide();

        // The row goes while its sheet is open: the failure says nothing.
        page.backend->failing = {QStringLiteral("moveSession")};
        QMetaObject::invokeMethod(page.view.rootObject(), "openActions", Q_ARG(QVariant, 1));
        QTRY_VERIFY(page.item("action-move"));
        QTest::qWait(200);
        page.view.rootObject()->setProperty("rows", QVariantList{});
        QTRY_VERIFY(!page.item("row-1"));
        QVERIFY(page.click(QStringLiteral("action-move")));
        QTRY_VERIFY(page.item("move-" + kWeb.id));
        QVERIFY(!page.item("move-remove")); // not in a workspace: nothing to leave
        QTest::qWait(200);
        QVERIFY(page.click("move-" + kWeb.id));
        QTRY_COMPARE(page.backend->log.last(), "moveSession m1/s-muted " + kWeb.id);
        QTest::qWait(100);
        QVERIFY(!toasts->showing());
    }

    // A session name, workspace and machine label with an image tag are shown as they stand in
    // the row, the actions sheet's title, the stop confirmation and the jump sheet; nothing
    // reaches the address the tag names.
    void markupStaysText()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QSignalSpy connections(&server, &QTcpServer::newConnection);
        const QString tag = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(server.serverPort());
        const Workspace ws{QStringLiteral("ws-00000000000a"), tag, QStringLiteral("#112233"), 0};

        Page page;
        page.rows = {QVariant::fromValue(SessionRowData::of(
            "m1", session("s-evil", SessionStatus::running, tag, "claude", {}, SessionLast{true, tag, kNow, 1}), tag,
            ws, {ws}))};
        load(page, false);
        QMetaObject::invokeMethod(page.view.rootObject(), "openActions", Q_ARG(QVariant, 0));
        QTRY_VERIFY(page.item("action-stop"));
        QTest::qWait(200);
        QVERIFY(page.click(QStringLiteral("action-stop")));
        QTRY_VERIFY(page.item("confirmMessage"));
        JumpSheetModel jump({}, {}, {});
        FleetState fleet;
        fleet.machines = fetchedMachines({Machine{"m1", tag, kNow, {}}});
        SessionMap map;
        map.put(page.rows[0].value<SessionRowData>().view);
        fleet.sessions = {{QStringLiteral("m1"), map}};
        jump.setFleet(fleet);
        QMetaObject::invokeMethod(page.view.rootObject(), "openJump", Q_ARG(QVariant, QVariant::fromValue(&jump)));
        QTRY_VERIFY(page.item("jump-field"));
        QTest::qWait(500);
        (void)page.view.grabWindow();
        QTest::qWait(300);

        QList<QQuickItem *> texts;
        labels(page.view.contentItem(), texts);
        int shown = 0;
        for (QQuickItem *t : texts) {
            const QString text = t->property("text").toString();
            if (!text.contains(QLatin1String("<img")))
                continue;
            ++shown;
            QCOMPARE(t->property("textFormat").toInt(), int(Qt::PlainText));
        }
        // Title, preview, machine label and workspace of the row; the sheet title; the
        // confirmation; the jump sheet's title and subtitle of the session and the machine.
        QVERIFY2(shown >= 8, qPrintable(QString::number(shown)));
        QCOMPARE(connections.size(), 0);
        QVERIFY(!server.hasPendingConnections());
    }
};

QUENMAR_TEST_MAIN(TestSessionScreens)
#include "tst_session_screens.moc"
