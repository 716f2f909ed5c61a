#include "common/test_main.h"
#include "host/app_menus.h"
#include "host/menu_bar_state.h"

#include "channels/method_channel.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::host;
using channels::Value;
using channels::ValueList;
using channels::ValueMap;

namespace {

Value entry(const char *id, const char *label, const char *menu, int group, QStringList sequences = {},
            const char *submenu = "", bool repeat = false)
{
    ValueList seqs;
    for (const QString &s : sequences)
        seqs.emplace_back(s);
    return ValueMap{{Value("id"), Value(id)},
                    {Value("label"), Value(label)},
                    {Value("menu"), Value(menu)},
                    {Value("group"), Value(int32_t(group))},
                    {Value("submenu"), Value(submenu)},
                    {Value("sequences"), Value(seqs)},
                    {Value("autoRepeat"), Value(repeat)}};
}

QStringList titles(const MenuModel *menu)
{
    QStringList out;
    for (int i = 0; menu && i < menu->rowCount(); ++i)
        out << menu->itemTitle(i);
    return out;
}

// The host's application menu as the window makes it: Quit alone.
struct HostMenu
{
    MenuModel app{QStringLiteral("quenmar")};
    QStringList quits;
    HostMenu()
    {
        app.appendItem(
            QStringLiteral("Quit quenmar"), [this] { quits << "quit"; }, QStringLiteral("Ctrl+Shift+Q"));
    }
};

} // namespace

class TestAppMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bar's open menu through a user's moves over four titles: "c2" a click on the third,
    // "h1" the pointer onto the second, "x2" menu 2 closing by itself (Escape, an item chosen,
    // a press elsewhere), "n2" two titles left, "r" the menus replaced.
    void openMenuFollowsTheUser_data()
    {
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QList<int>>("open"); // after each move
        QTest::newRow("click opens, click again closes") << QStringList{"c2", "c2"} << QList<int>{2, -1};
        QTest::newRow("click after Escape opens at once") << QStringList{"c3", "x3", "c3"} << QList<int>{3, -1, 3};
        QTest::newRow("click on another title switches") << QStringList{"c0", "c1"} << QList<int>{0, 1};
        QTest::newRow("hover switches only while open")
            << QStringList{"h1", "c0", "h2", "x2", "h1"} << QList<int>{-1, 0, 2, -1, -1};
        QTest::newRow("a stale close changes nothing") << QStringList{"c0", "h1", "x0"} << QList<int>{0, 1, 1};
        QTest::newRow("fewer titles close what is gone")
            << QStringList{"c3", "n2", "c1", "n2"} << QList<int>{3, -1, 1, 1};
        QTest::newRow("replaced menus close") << QStringList{"c1", "r", "c1"} << QList<int>{1, -1, 1};
        QTest::newRow("no such title") << QStringList{"c7", "c-1"} << QList<int>{-1, -1};
    }
    void openMenuFollowsTheUser()
    {
        QFETCH(QStringList, moves);
        QFETCH(QList<int>, open);
        MenuBarState bar;
        bar.setCount(4);
        QList<int> seen;
        for (const QString &move : moves) {
            const QChar kind = move.at(0);
            const QString arg = move.mid(1);
            if (kind == u'c')
                bar.click(arg.toInt());
            else if (kind == u'h')
                bar.hover(arg.toInt());
            else if (kind == u'x')
                bar.closed(arg.toInt());
            else if (kind == u'n')
                bar.setCount(arg.toInt());
            else if (kind == u'r')
                bar.reset();
            seen << bar.openIndex();
        }
        QCOMPARE(seen, open);
    }

    void mergesIntoTheApplicationMenu()
    {
        HostMenu host;
        AppMenus menus(&host.app);
        QStringList chosen;
        const auto select = [&](const QString &id) { chosen << id; };
        menus.apply(ValueList{entry("app.settings", "Settings\u2026", "quenmar", 1, {"Ctrl+,"}),
                              entry("edit.copy", "Copy", "Edit", 1, {"Ctrl+Shift+C", "Ctrl+Ins"}),
                              entry("view.go-to", "Go To\u2026", "View", 1, {"Ctrl+Shift+K"}),
                              entry("session.new", "New Session\u2026", "Session", 1, {"Ctrl+Shift+N"})},
                    select);
        // The update item comes later, at index 1 (after the first item), as the delegate puts it.
        host.app.insertItem(1, QStringLiteral("Check for Updates\u2026"), [] {});
        QCOMPARE(titles(&host.app), (QStringList{"Settings\u2026", "Check for Updates\u2026", "Quit quenmar"}));
        QStringList order;
        for (QObject *m : menus.menus())
            order << static_cast<MenuModel *>(m)->title();
        QCOMPARE(order, (QStringList{"Edit", "View", "Session"}));
        host.app.trigger(0);
        menus.menu(QStringLiteral("Edit"))->trigger(0);
        host.app.trigger(2);
        QCOMPARE(chosen, (QStringList{"app.settings", "edit.copy"}));
        QCOMPARE(host.quits, QStringList{"quit"});

        // A new list replaces the old one; an empty list takes every application item away.
        menus.apply(ValueList{entry("app.settings", "Settings\u2026", "quenmar", 1, {"Ctrl+,"})}, select);
        QCOMPARE(titles(&host.app).size(), 3);
        QVERIFY(menus.menus().isEmpty());
        menus.apply(ValueList{}, select);
        QCOMPARE(titles(&host.app), (QStringList{"Check for Updates\u2026", "Quit quenmar"}));
    }

    // Each sequence registered once: the host's own first, then in list order.
    void keepsEachSequenceOnce_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("firstKept");
        QTest::addColumn<QStringList>("secondKept");
        QTest::newRow("distinct") << QStringList{"Ctrl+Shift+T"} << QStringList{"Alt+1"} << QStringList{"Ctrl+Shift+T"}
                                  << QStringList{"Alt+1"};
        QTest::newRow("the host's quit wins")
            << QStringList{"Ctrl+Shift+Q"} << QStringList{"Alt+1"} << QStringList{} << QStringList{"Alt+1"};
        QTest::newRow("spelt apart, same key") << QStringList{"Ctrl+Ins"} << QStringList{"Ctrl+Insert", "Shift+Ins"}
                                               << QStringList{"Ctrl+Ins"} << QStringList{"Shift+Ins"};
        QTest::newRow("unreadable dropped")
            << QStringList{"", "Ctrl+="} << QStringList{"Ctrl++"} << QStringList{"Ctrl+="} << QStringList{"Ctrl++"};
    }
    void keepsEachSequenceOnce()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, firstKept);
        QFETCH(QStringList, secondKept);
        HostMenu host;
        AppMenus menus(&host.app);
        menus.apply(ValueList{entry("a", "A", "View", 1, first), entry("b", "B", "View", 1, second)}, {});
        const MenuModel *view = menus.menu(QStringLiteral("View"));
        QVERIFY(view);
        QCOMPARE(view->item(0)->sequences, firstKept);
        QCOMPARE(view->item(1)->sequences, secondKept);
    }

    void readsItemsForDrawing()
    {
        HostMenu host;
        AppMenus menus(&host.app);
        menus.apply(ValueList{entry("session.go-2", "Session 2", "Session", 2, {"Alt+2"}, "Go to Session"),
                              entry("session.next", "Next Session", "Session", 2, {"Ctrl+Alt+]"}, "", true),
                              entry("", "No id", "Session", 1), entry("x", "", "Session", 1)},
                    {});
        const MenuModel *session = menus.menu(QStringLiteral("Session"));
        QCOMPARE(session->rowCount(), 2);
        const QVariantMap nth = session->itemAt(0);
        QCOMPARE(nth.value("submenu").toString(), QStringLiteral("Go to Session"));
        QCOMPARE(nth.value("group").toInt(), 2);
        QCOMPARE(nth.value("hint").toString(),
                 QKeySequence(QStringLiteral("Alt+2")).toString(QKeySequence::NativeText));
        QCOMPARE(session->itemAt(1).value("autoRepeat").toBool(), true);
    }

    void answersOverTheChannel()
    {
        channels::LocalMessenger messenger;
        HostMenu host;
        AppMenus menus(&host.app);
        menus.install(&messenger, messenger.towardsApplication());
        QStringList selected;
        channels::MethodChannel(messenger.applicationEnd(), AppMenus::kChannel)
            .setMethodCallHandler([&](const channels::MethodCall &call, channels::MethodResult &result) {
                selected << call.method + QLatin1Char(' ') + call.arguments[QStringLiteral("id")].toString();
                result.success();
            });
        QSignalSpy changed(&menus, &AppMenus::menusChanged);
        bool answered = false;
        channels::MethodChannel(messenger.applicationEnd(), AppMenus::kChannel)
            .invokeMethod(QStringLiteral("set"), ValueList{entry("view.agents", "Agents", "View", 1, {"Ctrl+Alt+1"})},
                          [&](const channels::CallOutcome &outcome) { answered = outcome.ok(); });
        QVERIFY(answered);
        QTRY_COMPARE(changed.size(), 1);
        menus.menu(QStringLiteral("View"))->trigger(0);
        QCOMPARE(selected, QStringList{"select view.agents"});
        bool unknown = true;
        channels::MethodChannel(messenger.applicationEnd(), AppMenus::kChannel)
            .invokeMethod(QStringLiteral("other"), Value(), [&](const channels::CallOutcome &outcome) {
                unknown = outcome.kind == channels::CallOutcome::Kind::NotImplemented;
            });
        QVERIFY(unknown);
    }
};

QUENMAR_TEST_MAIN(TestAppMenus)
#include "tst_app_menus.moc"
