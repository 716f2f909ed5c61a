// Terminal panes against the stand-in daemon over the stand-in relay on loopback, with real
// shells on pseudo-terminals: the pane controller over a live engine.

#include "common/test_main.h"
#include "core/termpane/terminal_pane_controller.h"

#include "core/crypto/primitives.h"
#include "core/storage/key_value_store.h"
#include "support/standin/standin_rig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenmar;
using namespace quenmar::termpane;
using quenmar::testing::waitUntil;

namespace {

// One client: an engine over its own relay link, and a pane of one session on it.
struct Client
{
    Client(testing::StandinRig &rig, const crypto::Device &device, KeyValueStore &pins)
    {
        auto relay = rig.connectRelay();
        if (!relay)
            return;
        engine = std::make_shared<TerminalSession>(std::move(relay), rig.machineId(), device, crypto::TofuStore(pins));
    }
    ~Client()
    {
        pane.reset();
        if (engine)
            engine->dispose();
    }
    void open(const QString &sessionId, int cols, int rows, bool focused)
    {
        PaneServices services;
        services.toast = [this](const QString &m) { toasts << m; };
        pane = std::make_unique<TerminalPaneController>(QStringLiteral("m"), sessionId, PaneConfig::pane(),
                                                        Clock::system(), services);
        pane->sizing()->viewSized(cols, rows);
        pane->setFocused(focused);
        pane->wire(engineLink(engine));
    }
    QString text() const { return pane ? pane->model()->lines().join(QLatin1Char('\n')) : QString(); }
    bool waitText(const QString &needle) const
    {
        return waitUntil([&] { return text().contains(needle); });
    }

    std::shared_ptr<TerminalSession> engine;
    std::unique_ptr<TerminalPaneController> pane;
    QStringList toasts;
};

} // namespace

class TestPaneE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    crypto::Device m_device = crypto::Device::fromSeed(crypto::randomBytes(32));
    InMemoryKeyValueStore m_store;
    QTemporaryDir m_uploads;
    QString m_session;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addMachine(m_device, {QStringLiteral("--uploads-dir"), m_uploads.path()}),
                 qPrintable(m_rig.error() + m_rig.logs()));
        Client c(m_rig, m_device, m_store);
        QVERIFY(c.engine);
        m_session = TerminalSession::newSessionId();
        QCoro::waitFor(c.engine->start(m_session, QString(), QString()));
        QVERIFY(waitUntil([&] { return c.engine->views().contains(m_session); }));
    }

    void typedKeysComeBack()
    {
        Client c(m_rig, m_device, m_store);
        c.open(m_session, 100, 30, true);
        c.pane->model()->sendText(QStringLiteral("echo pane-$((6*7))\r"));
        QVERIFY2(c.waitText("pane-42"), qPrintable(c.text()));
    }

    // A second screen at another size: the first one shows it at the foreign size until a
    // click claims the size back.
    void foreignSizeAndClaim()
    {
        Client a(m_rig, m_device, m_store);
        a.open(m_session, 120, 40, true);
        QVERIFY(waitUntil([&] { return a.pane->sizing()->pty() && a.pane->sizing()->pty()->mine; }));
        Client b(m_rig, m_device, m_store);
        b.open(m_session, 80, 24, false);
        QVERIFY(waitUntil([&] { return b.pane->sizing()->foreign(); }));
        QVERIFY(b.pane->sizing()->noticeShown());
        QCOMPARE(b.pane->model()->columns(), 120);
        QCOMPARE(b.pane->model()->rows(), 40);
        b.pane->sizing()->claim(); // the click on the strip
        QVERIFY(waitUntil([&] { return b.pane->sizing()->pty() && b.pane->sizing()->pty()->mine; }));
        QVERIFY(!b.pane->sizing()->foreign());
        QCOMPARE(b.pane->model()->columns(), 80);
        // The shell sees the claimed size.
        b.pane->model()->sendText(QStringLiteral("echo size-$(stty size | tr ' ' x)\r"));
        QVERIFY2(b.waitText("size-24x80"), qPrintable(b.text()));
        QVERIFY(waitUntil([&] { return a.pane->sizing()->foreign(); }));
    }

    void droppedFilesPathIsTyped()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("dropped\n");
        f.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        Client c(m_rig, m_device, m_store);
        c.open(m_session, 100, 30, true);
        QVERIFY(waitUntil([&] { return c.pane->sizing()->pty().has_value(); })); // attached and keyed
        c.pane->model()->sendText(QStringLiteral("cat "));
        c.pane->transfers()->dropUrls({QUrl::fromLocalFile(dir.filePath("sub")), QUrl::fromLocalFile(f.fileName())});
        // The path may wrap: look for it in the rows run together.
        const auto flat = [&] { return c.pane->model()->lines().join(QString()); };
        QVERIFY2(waitUntil([&] { return !c.pane->transfers()->uploading() && flat().contains(m_uploads.path()); }),
                 qPrintable(c.text() + c.toasts.join(",")));
        QCOMPARE(c.toasts, QStringList{"sub is a folder"});
        c.pane->model()->sendText(QStringLiteral("\r"));
        QVERIFY2(c.waitText("\ndropped"), qPrintable(c.text()));
    }

    // Last: it gives the machine a new identity key.
    void newIdentityBlocks()
    {
        Client first(m_rig, m_device, m_store);
        first.open(m_session, 100, 30, true);
        QVERIFY(waitUntil([&] { return first.pane->sizing()->pty().has_value(); }));
        QVERIFY2(m_rig.restartDaemon(
                     {QStringLiteral("--uploads-dir"), m_uploads.path(), QStringLiteral("--fault-new-identity")}),
                 qPrintable(m_rig.error()));
        Client c(m_rig, m_device, m_store);
        QVERIFY(c.engine);
        const QString id = TerminalSession::newSessionId();
        QCoro::waitFor(c.engine->start(id, QString(), QString()));
        QVERIFY(waitUntil([&] { return c.engine->views().contains(id); }));
        c.open(id, 100, 30, true);
        QVERIFY(waitUntil([&] { return c.pane->blocked(); }));
        QVERIFY(c.pane->model()->readOnly());
        c.pane->model()->sendText(QStringLiteral("echo never-$((1+1))\r"));
        c.pane->launch(QStringLiteral("echo never-again"));
        QTest::qWait(300);
        QVERIFY(!c.text().contains("never"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneE2e)
#include "tst_pane_e2e.moc"
