#include "common/test_main.h"
#include "core/termpane/pane_registry.h"

#include "support/fake_pane_link.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;

namespace {

// Hands out the links the test gives, per machine.
class FakeSource final : public SessionSource
{
public:
    std::shared_ptr<void> watch(const QString &machineId, std::function<void(PaneLinkPtr)> onLink,
                                std::function<void(bool)> onLoading) override
    {
        ++watches[machineId];
        auto handle = std::make_shared<int>(0);
        std::weak_ptr<int> alive = handle;
        listeners[machineId].append({alive, std::move(onLink), std::move(onLoading)});
        return handle;
    }
    void publish(const QString &machineId, PaneLinkPtr link)
    {
        for (auto &l : listeners[machineId]) {
            if (!l.alive.expired())
                l.onLink(link);
        }
    }
    void loading(const QString &machineId, bool on)
    {
        for (auto &l : listeners[machineId]) {
            if (!l.alive.expired())
                l.onLoading(on);
        }
    }
    int live(const QString &machineId) const
    {
        int n = 0;
        for (const auto &l : listeners.value(machineId))
            n += l.alive.expired() ? 0 : 1;
        return n;
    }

    struct Listener
    {
        std::weak_ptr<int> alive;
        std::function<void(PaneLinkPtr)> onLink;
        std::function<void(bool)> onLoading;
    };
    QHash<QString, QList<Listener>> listeners;
    QHash<QString, int> watches;
};

} // namespace

class TestPaneRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneControllerPerSession()
    {
        ManualClock clock;
        auto source = std::make_shared<FakeSource>();
        PaneRegistry registry(clock, source, {});
        auto *a = registry.pane("m1", "s1");
        QCOMPARE(registry.pane("m1", "s1"), a); // another layout asks: the same live pane
        auto *b = registry.pane("m1", "s2");
        auto *c = registry.pane("m2", "s1");
        QVERIFY(a != b && a != c && b != c);
        QCOMPARE(registry.count(), 3);
        QCOMPARE(registry.find("m1/s2"), b);
        QCOMPARE(PaneRegistry::keyOf("m2", "s1"), QStringLiteral("m2/s1"));
        QCOMPARE(source->watches.value("m1"), 2);
    }

    void wiredThroughTheSource()
    {
        ManualClock clock;
        auto source = std::make_shared<FakeSource>();
        PaneRegistry registry(clock, source, {});
        auto *a = registry.pane("m1", "s1");
        auto *b = registry.pane("m1", "s2");
        source->loading("m1", true);
        QVERIFY(a->loading() && b->loading());
        auto link = std::make_shared<FakeLink>();
        source->publish("m1", link);
        source->loading("m1", false);
        QVERIFY(a->wired() && b->wired() && !a->loading());
        QCOMPARE(link->only({"attach"}), (QStringList{"attach s1", "attach s2"}));
        registry.release("m1", "s1");
        QCOMPARE(registry.count(), 1);
        QCOMPARE(source->live("m1"), 1);
        QCOMPARE(link->only({"detach"}), QStringList{"detach s1"});
        // A released session gets a fresh pane.
        auto *again = registry.pane("m1", "s1");
        QVERIFY(!again->wired());
    }

    // The machine view and the pinned wall show the same session: one terminal, attached once,
    // until the last of them lets go; whichever goes first changes nothing for the other.
    void aPaneLivesWhileAnyViewHoldsIt()
    {
        ManualClock clock;
        auto source = std::make_shared<FakeSource>();
        PaneRegistry registry(clock, source, {});
        int view = 0;
        int wall = 0;
        auto link = std::make_shared<FakeLink>();
        auto *a = registry.hold(&view, "m1", "s1");
        registry.hold(&view, "m1", "s2");
        source->publish("m1", link);
        QCOMPARE(registry.hold(&wall, "m1", "s1"), a);
        QVERIFY(registry.holds(&view, "m1/s1") && registry.holds(&wall, "m1/s1") && !registry.holds(&wall, "m1/s2"));
        // The view goes (the wall was made first): s1 stays live, s2 goes.
        registry.releaseAll(&view);
        QCOMPARE(registry.find("m1/s1"), a);
        QCOMPARE(registry.find("m1/s2"), nullptr);
        QCOMPARE(link->only({"attach", "detach"}), (QStringList{"attach s1", "attach s2", "detach s2"}));
        // Letting go of what it never held changes nothing; the last holder drops it.
        registry.release("m1", "s1", &view);
        QCOMPARE(registry.find("m1/s1"), a);
        registry.release("m1", "s1", &wall);
        QCOMPARE(registry.count(), 0);
        QCOMPARE(link->only({"detach"}), (QStringList{"detach s2", "detach s1"}));
        QCOMPARE(source->live("m1"), 0);
    }

    void operationsActOnTheFocusedPane()
    {
        ManualClock clock;
        QStringList copied;
        PaneServices services;
        services.setClipboardText = [&](const QString &t) { copied << t; };
        PaneRegistry registry(clock, nullptr, services);
        auto *a = registry.pane("m1", "s1");
        auto *b = registry.pane("m1", "s2");
        QVERIFY(!registry.run(PaneOp::Find)); // no pane has the focus
        registry.setFocused(b);
        QVERIFY(registry.run(QStringLiteral("find")));
        QVERIFY(b->searchOpen() && !a->searchOpen());
        a->model()->write("copy me");
        a->controller()->setSelection(a->controller()->anchorAt(0, 0), a->controller()->anchorAt(0, 4));
        registry.setFocused(a);
        QVERIFY(registry.run(QStringLiteral("copy")));
        QCOMPARE(copied, QStringList{"copy"});
        QVERIFY(!registry.run(QStringLiteral("nonsense")));
        registry.release("m1", "s1");
        QCOMPARE(registry.focused(), nullptr);
    }

    // The ids the host's menus send: each names its one operation, and back.
    void operationIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("op");
        QTest::newRow("copy") << "copy" << int(PaneOp::Copy);
        QTest::newRow("paste") << "paste" << int(PaneOp::Paste);
        QTest::newRow("find") << "find" << int(PaneOp::Find);
        QTest::newRow("paste image") << "pasteImage" << int(PaneOp::PasteImage);
        QTest::newRow("attach files") << "attachFiles" << int(PaneOp::AttachFiles);
        QTest::newRow("other case") << "Copy" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void operationIds()
    {
        QFETCH(QString, id);
        QFETCH(int, op);
        const std::optional<PaneOp> found = paneOpFromId(id);
        if (op < 0) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(int(*found), op);
        QCOMPARE(paneOpId(*found), id);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneRegistry)
#include "tst_pane_registry.moc"
