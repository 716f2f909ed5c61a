// The machine view and the pinned wall against the stand-in service and two daemons: typing
// into two shells, Single ↔ Grid keeping the same terminals with no second attach at the
// daemon, a dragged order that a new view of the same store keeps, a pinned session live on the
// wall, and a file dropped on the dock arriving in the machine's exchange folder.

#include "common/test_main.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/crypto/device.h"
#include "core/storage/key_value_store.h"
#include "ui/console/console_backend.h"
#include "ui/console/machine_view_parts.h"
#include "ui/kit/qz_appearance.h"
#include "ui/ui_module.h"

#include "support/await_task.h"
#include "support/quick_items.h"
#include "support/standin/standin_rig.h"
#include "support/standin_container.h"

#include <QDir>
#include <QFile>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using namespace quenmar::ui;
using quenmar::testing::awaitTask;
using quenmar::testing::waitUntil;

class TestConsole4E2e final : public QObject
{
    Q_OBJECT

    testing::StandinRig m_rig;
    std::shared_ptr<InMemoryKeyValueStore> m_store = std::make_shared<InMemoryKeyValueStore>();
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<ConsoleBackend> m_backend;

    QString shown(termpane::TerminalPaneController *pane) { return pane->model()->lines().join('\n'); }
    int hellos(const QString &session) { return m_rig.commandCount(QStringLiteral("hello"), session, 0); }

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setReducedMotion(true);
        const crypto::Device device = QCoro::waitFor(crypto::loadOrCreateDevice(*m_store));
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addFleet(device, 2, 2, 0), qPrintable(m_rig.error() + m_rig.logs()));
        m_container = testing::standinContainer(m_rig, m_store);
        QCoro::waitFor(m_container->read(machinesProvider.notifier())->shared()->refresh());
        m_backend = std::make_unique<ConsoleBackend>(*m_container, *m_container->read(clockProvider));
    }

    void cleanupTestCase()
    {
        m_backend.reset();
        if (m_container)
            m_container->dispose();
    }

    void machineView()
    {
        const QString machine = m_rig.machineId(0);
        auto controller = m_backend->makeMachineView();
        controller->setInputs(machine, std::nullopt, false);
        auto parts = makeMachineViewParts(*m_container, controller.get());
        QQuickView view;
        ui::registerQmlModules(view.engine());
        view.setInitialProperties(
            {{"controller", QVariant::fromValue(controller.get())}, {"parts", QVariant::fromValue(parts.get())}});
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/Host.qml")));
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Both shells of the machine, attached; typing reaches each.
        QVERIFY2(waitUntil([&] { return controller->sessionCount() == 2 && !controller->unusable(); }),
                 qPrintable(m_rig.logs()));
        const QStringList ids = controller->allIds();
        QCOMPARE(ids, (QStringList{"s-start1", "s-start2"}));
        if (controller->grid())
            controller->toggleView();
        QHash<QString, termpane::TerminalPaneController *> panes;
        for (const QString &id : ids) {
            controller->show(id);
            panes[id] = controller->paneFor(id);
            QVERIFY2(waitUntil([&] { return panes[id]->wired() && hellos(id) >= 1; }), qPrintable(id + m_rig.logs()));
            panes[id]->launch(QStringLiteral("echo typed-into-") + id);
            QVERIFY2(waitUntil([&] { return shown(panes[id]).count(QStringLiteral("typed-into-") + id) >= 2; }),
                     qPrintable(shown(panes[id])));
        }
        QVERIFY(waitUntil([&] { return hellos("s-start1") >= 1 && hellos("s-start2") >= 1; }));
        const int before1 = hellos("s-start1");
        const int before2 = hellos("s-start2");

        // Single → Grid → Single: the same terminals with their scrollback, and no new attach.
        controller->toggleView();
        QVERIFY(controller->grid());
        QTest::qWait(300);
        controller->toggleView();
        QVERIFY(!controller->grid());
        QTest::qWait(500);
        for (const QString &id : ids) {
            QCOMPARE(controller->paneFor(id), panes[id]);
            QVERIFY(shown(panes[id]).contains(QStringLiteral("typed-into-") + id));
        }
        QCOMPARE(controller->registry()->count(), 2);
        QCOMPARE(hellos("s-start1"), before1);
        QCOMPARE(hellos("s-start2"), before2);

        // A drag puts s-start2 first; a new view over the same store shows that order.
        controller->reorder(machine + "/s-start2", machine + "/s-start1", false);
        QCOMPARE(controller->allIds(), (QStringList{"s-start2", "s-start1"}));
        QVERIFY(waitUntil([&] { return m_store->contents().contains(QStringLiteral("quenmar:order:") + machine); }));
        auto again = m_backend->makeMachineView();
        again->setInputs(machine, std::nullopt, false);
        QVERIFY(waitUntil([&] { return again->allIds() == QStringList{"s-start2", "s-start1"}; }));

        // A file dropped on the dock arrives in the machine's exchange folder.
        controller->toggleFiles();
        QVERIFY(waitUntil([&] { return parts->filesDock() != nullptr; }));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dropped-notes.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("notes from the desk\n");
        }
        awaitTask(parts->filesDock()->dropUrls({QUrl::fromLocalFile(path)}));
        const QString arrived = m_rig.exchangeFolder(0) + QStringLiteral("/dropped-notes.txt");
        QVERIFY2(waitUntil([&] { return QFile::exists(arrived); }),
                 qPrintable(QDir(m_rig.exchangeFolder(0)).entryList().join(' ')));
        QFile got(arrived);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray("notes from the desk\n"));

        // Pictures of the page with the dock open, in both editions (after the theme's
        // crossfade has ended).
        QVERIFY(
            waitUntil([&] { return testing::findItem(view.contentItem(), QStringLiteral("files-dock")) != nullptr; }));
        for (const bool dark : {false, true}) {
            QzAppearance::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            QTest::qWait(QzAppearance::kTransitionMs + 50);
            QzAppearance::instance()->setProgress(1.0);
            QTest::qWait(300);
            QVERIFY(view.grabWindow().save(
                QStringLiteral(QUENMAR_BINARY_DIR "/machine-view-files-dock-%1.png").arg(dark ? "dark" : "light")));
        }

        // Closed, the dock's browser is gone; a file made on the machine meanwhile shows when
        // it opens again.
        controller->toggleFiles();
        QVERIFY(!parts->filesDock());
        QVERIFY(
            waitUntil([&] { return testing::findItem(view.contentItem(), QStringLiteral("files-dock")) == nullptr; }));
        {
            QFile made(m_rig.exchangeFolder(0) + QStringLiteral("/made-on-the-machine.txt"));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        controller->toggleFiles();
        QVERIFY(parts->filesDock());
        const auto listed = [&] {
            const auto entries = parts->filesDock()->files()->state().entries;
            return entries && std::any_of(entries->cbegin(), entries->cend(), [](const files::FileEntry &e) {
                       return e.name == QLatin1String("made-on-the-machine.txt");
                   });
        };
        QVERIFY2(waitUntil(listed), qPrintable(QDir(m_rig.exchangeFolder(0)).entryList().join(' ')));
        QVERIFY(
            waitUntil([&] { return testing::findItem(view.contentItem(), QStringLiteral("files-dock")) != nullptr; }));
    }

    // A pinned session of the second machine shows, live, on the wall.
    void pinOnTheWall()
    {
        const QString machine = m_rig.machineId(1);
        auto &c = *m_container;
        const SyncStatus status = QCoro::waitFor(c.read(syncStatusProvider.future()));
        if (status == SyncStatus::none) {
            auto keys = c.read(syncKeysProvider);
            QVERIFY(!awaitTask(c.read(workspaceActionsProvider(machine))
                                   ->setup(*keys, testing::StandinRig::demoPassword(), QStringLiteral("Ops"),
                                           QStringLiteral("#4f97d8")))
                         .isEmpty());
        }
        QVERIFY(waitUntil([&] { return QCoro::waitFor(c.read(syncStatusProvider.future())) == SyncStatus::ready; }));
        auto wall = m_backend->makePinnedWall();
        wall->start();
        QVERIFY(waitUntil([&] { return wall->body() == QStringLiteral("nothingPinned"); }));
        awaitTask(c.read(pinnedProvider.notifier())->toggle(machine, QStringLiteral("s-start2")));
        const QString key = machine + QStringLiteral("/s-start2");
        QVERIFY2(waitUntil([&] { return wall->keys() == QStringList{key}; }),
                 qPrintable(wall->body() + wall->keys().join(' ')));
        QCOMPARE(wall->body(), QStringLiteral("wall"));
        termpane::TerminalPaneController *pane = wall->paneFor(key);
        QVERIFY(pane);
        QVERIFY(waitUntil([&] {
            return pane->wired() && m_rig.commandCount(QStringLiteral("hello"), QStringLiteral("s-start2"), 1) >= 1;
        }));
        pane->launch(QStringLiteral("echo on-the-wall"));
        QVERIFY2(waitUntil([&] { return shown(pane).count(QStringLiteral("on-the-wall")) >= 2; }),
                 qPrintable(shown(pane)));
    }
};

QUENMAR_TEST_MAIN(TestConsole4E2e)
#include "tst_console4_e2e.moc"
