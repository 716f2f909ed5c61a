// The new-session sheet against the stand-in: choosing the "shell" preset and starting starts a
// shell on the machine; the session shows up in a list of session rows fed by the machine's
// session map; and the next sheet offers the launch again under "Start again".

#include "common/test_main.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/device.h"
#include "core/storage/key_value_store.h"
#include "support/keyed_rows.h"
#include "ui/kit/qz_appearance.h"
#include "ui/sessions/session_views.h"
#include "ui/ui_module.h"

#include "support/quick_items.h"
#include "support/standin/standin_rig.h"
#include "support/standin_container.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using namespace quenmar::ui;
using quenmar::testing::clickItem;
using quenmar::testing::findItem;
using quenmar::testing::waitUntil;

class TestSessionsE2e final : public QObject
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
        QVERIFY2(m_rig.addMachine(device), qPrintable(m_rig.error() + m_rig.logs()));
        m_container = testing::standinContainer(m_rig, m_store);
    }

    void cleanupTestCase()
    {
        if (m_container)
            m_container->dispose();
    }

    void startShellFromTheSheet()
    {
        const QString machine = m_rig.machineId();
        auto sessions = makeSessionsViewModel(*m_container);
        QQuickView view;
        const QString failed = testing::showQml(view, QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/SessionList.qml"),
                                                {{QStringLiteral("sessions"), QVariant::fromValue(sessions.get())}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The rows follow the machine's session map.
        QStringList before;
        bool mapped = false;
        auto watch = m_container->listen(
            sessionsProvider(machine),
            [&](const state::AsyncValue<SessionMap> &map) {
                if (!map.isData())
                    return;
                mapped = true;
                QVariantList rows;
                for (const SessionViewPtr &v : map.value()->views())
                    rows.append(QVariant::fromValue(SessionRowData::of(machine, v)));
                view.rootObject()->setProperty("rows", rows);
            },
            state::Fire::Immediately);
        QVERIFY2(waitUntil([&] { return mapped; }), qPrintable(m_rig.logs()));
        const QStringList existing = m_container->read(sessionsProvider(machine)).value()->ids();

        // The host's start: a session on the chosen machine with the command and directory.
        QStringList started;
        const Machine m{machine, QStringLiteral("e2e"), std::nullopt, std::nullopt};
        auto start = [this, &started](QString machineId, QString cmd, QString cwd) {
            started.append(machineId + QLatin1Char('|') + cmd + QLatin1Char('|') + cwd);
            const auto engine = m_container->read(terminalSessionProvider(machineId));
            if (engine.isData())
                (*engine.value())->start(TerminalSession::newSessionId(), cmd, cwd);
        };
        auto sheet = makeNewSessionSheet(*m_container, {m}, machine, start);
        QMetaObject::invokeMethod(view.rootObject(), "openNewSession",
                                  Q_ARG(QVariant, QVariant::fromValue(sheet.get())));
        QTRY_VERIFY(findItem(view.contentItem(), QStringLiteral("preset-shell")));
        QVERIFY(!findItem(view.contentItem(), QStringLiteral("recent-0"))); // nothing started yet
        QTest::qWait(200);
        QVERIFY(clickItem(view, QStringLiteral("preset-shell")));
        QTRY_COMPARE(sheet->command(), QString());
        QVERIFY(clickItem(view, QStringLiteral("new-session-start")));
        QTRY_COMPARE(started, QStringList{machine + QStringLiteral("||")});

        // The new session shows as a row.
        QString id;
        QVERIFY2(waitUntil([&] {
                     for (const QString &s : m_container->read(sessionsProvider(machine)).value()->ids())
                         if (!existing.contains(s))
                             id = s;
                     return !id.isEmpty() && findItem(view.contentItem(), QStringLiteral("row-") + id);
                 }),
                 qPrintable(m_rig.logs()));
        QQuickItem *row = findItem(view.contentItem(), QStringLiteral("row-") + id);
        QQuickItem *title = findItem(row, QStringLiteral("session-title"));
        QVERIFY(title);
        QVERIFY(!title->property("text").toString().isEmpty());
        QCOMPARE(m_rig.commandCount(QStringLiteral("start"), id), 1); // the daemon took one start, for this session

        // The next sheet offers it under "Start again".
        auto next = makeNewSessionSheet(*m_container, {m}, machine, start);
        QTRY_COMPARE(next->recents().size(), 1);
        QCOMPARE(next->recents().first(), (Launch{QString(), QString()}));
        QCOMPARE(testing::keyedRow(*next->recentRows(), 0).value("command").toString(), QStringLiteral("shell"));
        watch.cancel();
    }
};

QUENMAR_TEST_MAIN(TestSessionsE2e)
#include "tst_sessions_e2e.moc"
