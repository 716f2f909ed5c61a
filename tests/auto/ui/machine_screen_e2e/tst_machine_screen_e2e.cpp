// The machine's page against the stand-in service and daemon: a machine with a waiting agent
// and two shells shows the agent's question in the red field and the shells as rows; "New
// session" opens the sheet, whose shell preset starts a session on the daemon and opens its
// terminal; the new session then shows as a row. Pictures in both editions.

#include "common/test_main.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/device.h"
#include "core/storage/key_value_store.h"
#include "ui/kit/qz_appearance.h"
#include "ui/machine/machine_screen_model.h"
#include "ui/ui_module.h"

#include "support/quick_items.h"
#include "support/standin/standin_rig.h"
#include "support/standin_container.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using namespace quenmar::ui;
using quenmar::testing::clickItem;
using quenmar::testing::findItem;
using quenmar::testing::waitUntil;

class TestMachineScreenE2e final : public QObject
{
    Q_OBJECT

    testing::StandinRig m_rig;
    std::shared_ptr<InMemoryKeyValueStore> m_store = std::make_shared<InMemoryKeyValueStore>();
    std::unique_ptr<state::Container> m_container;

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setReducedMotion(true);
        const crypto::Device device = QCoro::waitFor(crypto::loadOrCreateDevice(*m_store));
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addFleet(device, 1, 3, 1), qPrintable(m_rig.error() + m_rig.logs()));
        m_container = testing::standinContainer(m_rig, m_store);
        QCoro::waitFor(m_container->read(machinesProvider.notifier())->shared()->refresh());
    }

    void cleanupTestCase()
    {
        if (m_container)
            m_container->dispose();
    }

    void liveMachine()
    {
        const QString machine = m_rig.machineId();
        QStringList went;
        auto model = makeMachineScreenModel(*m_container, machine, [&went](QString location) { went << location; });
        QQuickView view;
        const QString failed = testing::showQml(view, QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/Host.qml"),
                                                {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The fleet: connected, the agent's question in the field, the two shells as rows.
        QVERIFY2(waitUntil([&] {
                     return model->connected() && model->rowIds().size() == 2 && model->waitingIds().size() == 1;
                 }),
                 qPrintable(model->body() + m_rig.logs()));
        QCOMPARE(model->title(), QStringLiteral("fleet-1"));
        QCOMPARE(model->word(), QStringLiteral("online"));
        QVERIFY(model->red());
        const QString agent = model->waitingIds().first();
        QVERIFY2(waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("ask-allow")) != nullptr; }),
                 "the agent's question shows with its answers");
        for (const QString &id : model->rowIds())
            QVERIFY2(findItem(view.contentItem(), QStringLiteral("machine-row-") + id), qPrintable(id));
        QVERIFY(!findItem(view.contentItem(), QStringLiteral("machine-row-") + agent));
        QVERIFY(findItem(view.contentItem(), QStringLiteral("machine-tab-__all__")));
        for (const bool dark : {false, true}) {
            view.rootObject()->setProperty("edition", dark ? 1 : 0);
            QTest::qWait(150);
            const QString path = QStringLiteral(QUENMAR_BINARY_DIR "/machine-e2e-%1.png").arg(dark ? "dark" : "light");
            QVERIFY(view.grabWindow().save(path));
        }

        // "New session" → the shell preset → "Start session": the daemon starts it, the sheet
        // closes and the terminal opens; the session becomes a row.
        QVERIFY(clickItem(view, QStringLiteral("machine-new-session")));
        QVERIFY(waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("preset-shell")) != nullptr; }));
        QTest::qWait(200);
        QVERIFY(clickItem(view, QStringLiteral("preset-shell")));
        QVERIFY(clickItem(view, QStringLiteral("new-session-start")));
        QVERIFY2(waitUntil([&] { return went.size() == 1; }), qPrintable(m_rig.logs()));
        const QString prefix = QStringLiteral("/terminal/") + machine + QLatin1Char('/');
        QVERIFY2(went.first().startsWith(prefix), qPrintable(went.first()));
        const QString id = went.first().mid(prefix.size());
        QVERIFY(waitUntil([&] { return !findItem(view.contentItem(), QStringLiteral("new-session-start")); }));
        QVERIFY2(
            waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("machine-row-") + id) != nullptr; }),
            qPrintable(model->rowIds().join(' ')));
    }
};

QUENMAR_TEST_MAIN(TestMachineScreenE2e)
#include "tst_machine_screen_e2e.moc"
