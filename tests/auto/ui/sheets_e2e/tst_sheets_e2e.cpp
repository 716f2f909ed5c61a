// The sheets about a machine against the stand-in service and its daemon, step by step as a user
// takes them: a pairing code made in the add-machine sheet, its command run as pasted, "I've
// paired — refresh", the enrol panel's command run as shown and "Try again"; then the ports sheet
// on a port this test listens on (expose, copy, the preview page, revoke); then the file browser
// (a folder, a multi-chunk upload, rename, save into a download folder, delete, and a file whose
// name carries a bidi control and an escape); last, an expose while the daemon is stopped.

#include "common/test_main.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/files_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/device.h"
#include "core/storage/key_value_store.h"
#include "ui/desktop/desktop_sharing.h"
#include "ui/files/files_models.h"
#include "ui/machine/machine_models.h"
#include "ui/workspace/workspace_models.h"

#include "support/fake_image_sources.h"
#include "support/keyed_rows.h"
#include "support/standin/standin_rig.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::testing::waitUntil;

namespace {

int httpStatus(const QString &url)
{
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QStringList names(const FileEntryModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), FileEntryModel::NameRole).toString();
    return out;
}

} // namespace

class TestSheetsE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    std::shared_ptr<InMemoryKeyValueStore> m_store = std::make_shared<InMemoryKeyValueStore>();
    std::shared_ptr<quenmar::testing::FakeImageSources> m_picked =
        std::make_shared<quenmar::testing::FakeImageSources>();
    QTemporaryDir m_downloads;
    QStringList m_shown;
    std::unique_ptr<state::Container> m_container;
    QString m_machine;
    state::Subscription m_sessions;

    std::unique_ptr<state::Container> makeContainer()
    {
        auto sharer = std::make_shared<DesktopFileSharer>([this] { return m_downloads.path(); },
                                                          [this](QString path) -> QCoro::Task<void> {
                                                              m_shown << path;
                                                              co_return;
                                                          });
        auto c = std::make_unique<state::Container>(std::vector<state::Override>{
            appstate::apiBaseUrlProvider.overrideWithValue(m_rig.baseUrl()),
            appstate::secureStoreProvider.overrideWithValue(m_store),
            appstate::appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
            appstate::fileSharerProvider.overrideWithValue(std::shared_ptr<appstate::FileSharer>(sharer)),
            appstate::imageSourcesProvider.overrideWithValue(std::shared_ptr<media::ImageSources>(m_picked)),
        });
        c->read(appstate::apiClientProvider)->setToken(m_rig.token());
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        m_container = makeContainer();
    }

    void cleanupTestCase()
    {
        m_sessions.cancel();
        m_container.reset();
    }

    // Pair: the sheet's command (plus --data) pairs and runs the daemon; the refresh lists the
    // machine under its label; the enrol panel's command as shown, then "Try again", connects.
    void pairAndEnrol()
    {
        auto pairing = makeAddMachineModel(*m_container);
        QSignalSpy closed(pairing.get(), &AddMachineModel::closeRequested);
        pairing->setLabel(QStringLiteral("  e2e-box "));
        pairing->create();
        QVERIFY(waitUntil([&] { return pairing->paired() || !pairing->error().isEmpty(); }));
        QVERIFY2(pairing->paired(), qPrintable(pairing->error()));
        QVERIFY(pairing->command().startsWith(QStringLiteral("riduvazo pair ")));
        QVERIFY2(m_rig.runPairingCommand(pairing->command()), qPrintable(m_rig.error() + m_rig.logs()));
        m_machine = m_rig.machineId(m_rig.machineCount() - 1);

        pairing->done();
        QVERIFY(waitUntil([&] { return closed.count() == 1; }));
        const auto machines = m_container->read(appstate::machinesProvider);
        QVERIFY(machines.value());
        bool listed = false;
        for (const Machine &m : machines.value()->machines)
            listed = listed || (m.id == m_machine && m.label == QStringLiteral("e2e-box"));
        QVERIFY(listed);

        // Not enrolled yet: the machine sends no session list.
        bool connected = false;
        m_sessions = m_container->listen(
            appstate::sessionsProvider(m_machine),
            [&connected](const state::AsyncValue<SessionMap> &v) { connected = v.isData(); }, state::Fire::Immediately);
        auto panel = makeEnrollPanelModel(*m_container);
        QVERIFY(waitUntil([&] { return panel->phase() != QLatin1String("loading"); }));
        QCOMPARE(panel->phase(), QStringLiteral("ready"));
        const auto [code, out] = m_rig.runCommand(panel->command());
        QVERIFY2(code == 0, qPrintable(out));
        auto actions = makeMachineActionsModel(*m_container);
        actions->retry(m_machine);
        QVERIFY2(waitUntil([&] { return connected; }, 30000), qPrintable(m_rig.logs()));
    }

    // Ports: a port this test listens on shows with its process; Expose gives a row whose link
    // answers the preview page and whose copy fills the clipboard; the daemon took the expose;
    // Revoke ends both.
    void exposeAndRevoke()
    {
        QVERIFY(!m_machine.isEmpty());
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();
        auto sheet = makePortsSheetModel(*m_container, m_machine);
        auto rowOf = [&]() -> std::optional<PortRow> {
            for (const PortRow &r : sheet->portRowsNow())
                if (r.port == port)
                    return r;
            return std::nullopt;
        };
        QVERIFY2(waitUntil([&] { return rowOf().has_value(); }, 30000), qPrintable(m_rig.logs()));
        // The listener is this test's own process, named as the kernel names it.
        QFile comm(QStringLiteral("/proc/self/comm"));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        QCOMPARE(rowOf()->label, QString::fromUtf8(comm.readAll().trimmed()));
        QVERIFY(rowOf()->canExpose);

        sheet->expose(port, rowOf()->label);
        QVERIFY(waitUntil([&] { return !sheet->anyBusy() && rowOf() && rowOf()->preview.has_value(); }));
        QCOMPARE(sheet->error(), QString());
        const PreviewLine line = *rowOf()->preview;
        QVERIFY(line.linkable);
        QVERIFY(!rowOf()->canExpose);
        QCOMPARE(httpStatus(line.url), 200);
        QVERIFY(waitUntil([&] { return m_rig.commandCount(QStringLiteral("expose"), QString()) == 1; }));
        sheet->copyLink(line.url);
        QCOMPARE(QGuiApplication::clipboard()->text(), line.url);

        sheet->revoke(line.token, port);
        QVERIFY(waitUntil([&] { return !sheet->anyBusy() && rowOf() && !rowOf()->preview.has_value(); }));
        QCOMPARE(sheet->error(), QString());
        QCOMPARE(httpStatus(line.url), 404);
        QVERIFY(waitUntil([&] { return m_rig.commandCount(QStringLiteral("unexpose"), QString()) == 1; }));
    }

    // Files: into a folder, a multi-chunk upload with its fraction, rename, save into the
    // download folder with equal bytes, delete; a name with a bidi control and an escape lists
    // cleanly and saves inside the download folder only.
    void filesRoundTrip()
    {
        QVERIFY(!m_machine.isEmpty());
        auto screen = makeFilesScreenModel(*m_container, m_machine);
        QVERIFY2(waitUntil([&] { return screen->canWrite(); }, 30000), qPrintable(m_rig.logs()));
        screen->mkdir(QStringLiteral("inbox"));
        QVERIFY(waitUntil([&] { return names(*screen->entries()).contains(QStringLiteral("inbox")); }));
        screen->cd(QStringLiteral("inbox"));
        QVERIFY(waitUntil([&] { return screen->body() == QLatin1String("empty"); }));

        QTemporaryDir local;
        QByteArray payload(600'000, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 131) & 0xFF);
        const QString source = local.filePath(QStringLiteral("big.bin"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(payload);
        }
        m_picked->files = {media::fileUploadItem(source, 209'715'200)};
        QList<double> fractions;
        QObject::connect(screen.get(), &FilesScreenModel::stateChanged, screen.get(), [&] {
            const KeyedListModel &rows = *screen->transfers();
            for (int i = 0; i < rows.rowCount(); ++i) {
                const double p = rows.data(rows.index(i), rows.role("progress")).toDouble();
                if (rows.data(rows.index(i), rows.role("active")).toBool() && p > 0 && p < 1)
                    fractions << p;
            }
        });
        screen->upload(int(media::AttachSource::file));
        QVERIFY(waitUntil([&] { return names(*screen->entries()).contains(QStringLiteral("big.bin")); }));
        QVERIFY(waitUntil([&] {
            const auto t = screen->state().transfers;
            return !t.isEmpty() && t.last().state == files::TransferState::done;
        }));
        QVERIFY2(!fractions.isEmpty(), "no fraction between 0 and 1 was shown while uploading");

        screen->rename(QStringLiteral("inbox/big.bin"), QStringLiteral("renamed.bin"));
        QVERIFY(waitUntil([&] { return names(*screen->entries()) == QStringList{"renamed.bin"}; }));

        screen->share(QStringLiteral("inbox/renamed.bin"), QRectF());
        QVERIFY(waitUntil([&] { return m_shown.size() == 1; }, 30000));
        QCOMPARE(m_shown.first(), QDir(m_downloads.path()).filePath(QStringLiteral("renamed.bin")));
        {
            QFile saved(m_shown.first());
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), payload);
        }

        screen->remove(QStringLiteral("inbox/renamed.bin"));
        QVERIFY(waitUntil([&] { return screen->body() == QLatin1String("empty"); }));

        // A file the machine's side named with a bidi override and an escape.
        const QString evil = QStringLiteral("..\u202Etxt.exe\u001B");
        {
            QFile f(m_rig.exchangeFolder(m_rig.machineCount() - 1) + QStringLiteral("/inbox/") + evil);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("evil");
        }
        screen->refresh();
        QVERIFY(waitUntil([&] { return names(*screen->entries()) == QStringList{"..txt.exe"}; }));
        screen->share(screen->entry(0).toMap().value("path").toString(), QRectF());
        QVERIFY(waitUntil([&] { return m_shown.size() == 2; }, 30000));
        QCOMPARE(QFileInfo(m_shown.last()).absolutePath(), QDir(m_downloads.path()).absolutePath());
        QCOMPARE(QFileInfo(m_shown.last()).fileName(), QStringLiteral("..txt.exe"));
        QCOMPARE(QDir(m_downloads.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Workspaces: "New workspace" on an account without a key sets sync up with the password;
    // rename and delete; a second device unlocks with the password and reads the names.
    void workspaces()
    {
        QVERIFY(!m_machine.isEmpty());
        auto list = makeWorkspacesListModel(*m_container, m_machine);
        std::unique_ptr<WorkspaceCreateModel> create(list->createSheet());
        QVERIFY(waitUntil([&] { return create->phase() == QLatin1String("form"); }));
        QVERIFY(create->needsSetup());
        QSignalSpy created(create.get(), &WorkspaceCreateModel::closeRequested);
        create->setName(QStringLiteral(" Client work "));
        create->setPassword(testing::StandinRig::demoPassword());
        create->save();
        QVERIFY2(waitUntil([&] { return created.count() == 1 || !create->error().isEmpty(); }, 60000),
                 qPrintable(create->error()));
        QCOMPARE(created.count(), 1);
        auto rowNames = [&list] {
            QStringList out;
            for (const QVariant &name : testing::keyedColumn(*list->rows(), "workspaceName"))
                out << name.toString();
            return out;
        };
        QVERIFY(waitUntil([&] { return rowNames() == QStringList{"Client work"}; }));
        const QString id = testing::keyedRow(*list->rows(), 0).value("key").toString();

        std::unique_ptr<WorkspaceCreateModel> second(list->createSheet());
        QVERIFY(waitUntil([&] { return second->phase() == QLatin1String("form"); }));
        QVERIFY(!second->needsSetup());
        second->setName(QStringLiteral("Scratch"));
        second->save();
        QVERIFY(waitUntil([&] { return rowNames() == QStringList{"Client work", "Scratch"}; }));
        std::unique_ptr<WorkspaceRenameModel> rename(list->renameSheet(id));
        rename->setName(QStringLiteral("Deep work"));
        rename->save();
        QVERIFY(waitUntil([&] { return rowNames() == QStringList{"Deep work", "Scratch"}; }));
        list->remove(testing::keyedRow(*list->rows(), 1).value("key").toString());
        QVERIFY(waitUntil([&] { return rowNames() == QStringList{"Deep work"}; }));

        // Another device of the account: locked until the password unlocks it.
        auto otherStore = std::make_shared<InMemoryKeyValueStore>();
        state::Container other(std::vector<state::Override>{
            appstate::apiBaseUrlProvider.overrideWithValue(m_rig.baseUrl()),
            appstate::secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(otherStore)),
            appstate::appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
        });
        other.read(appstate::apiClientProvider)->setToken(m_rig.token());
        auto otherList = makeWorkspacesListModel(other, m_machine);
        QVERIFY(waitUntil([&] { return otherList->mode() == QLatin1String("locked"); }));
        std::unique_ptr<WorkspacesUnlockSheetModel> unlock(otherList->unlockSheet());
        QSignalSpy unlocked(unlock.get(), &WorkspacesUnlockSheetModel::unlocked);
        unlock->attempt(QStringLiteral("not the password"));
        QVERIFY(waitUntil([&] { return !unlock->busy(); }, 60000));
        QCOMPARE(unlock->error(), QStringLiteral("Wrong password"));
        unlock->attempt(testing::StandinRig::demoPassword());
        QVERIFY(waitUntil([&] { return unlocked.count() == 1; }, 60000));
        otherList->unlockClosed(true);
        QVERIFY(waitUntil([&] {
            const KeyedListModel &rows = *otherList->rows();
            return rows.count() == 1 && testing::keyedRow(rows, 0).value("workspaceName").toString() == u"Deep work";
        }));
    }

    // With the daemon stopped, Expose fails with its error; the service keeps the preview it
    // made, and the rows are not reloaded.
    void exposeWithoutDaemon()
    {
        QVERIFY(!m_machine.isEmpty());
        m_sessions.cancel();
        m_container.reset();
        m_rig.stopMachine(m_rig.machineCount() - 1);
        m_container = makeContainer();
        auto sheet = makePortsSheetModel(*m_container, m_machine);
        QVERIFY(waitUntil([&] { return !sheet->loading(); }));
        QVERIFY(sheet->submitManual(QStringLiteral("4321")));
        QVERIFY(waitUntil([&] { return !sheet->anyBusy(); }, 30000));
        QVERIFY(!sheet->error().isEmpty());
        const auto previews = m_rig.post(QStringLiteral("/api/previews/list"), {{"machine", m_machine.toStdString()}});
        QVERIFY(previews);
        QVERIFY2((*previews)["previews"].size() == 1 && (*previews)["previews"][0]["port"] == 4321,
                 previews->dump().c_str());
        for (const PortRow &r : sheet->portRowsNow())
            QVERIFY(r.port != 4321);
    }
};

QUENMAR_TEST_MAIN(TestSheetsE2e)
#include "tst_sheets_e2e.moc"
