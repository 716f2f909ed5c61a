// The file browser, its image preview, the machine's page and the sheets about a machine
// (actions, enrolment, pairing, ports and previews, workspaces) drawn in their main states, in
// the light and the dark edition, each saved as a picture in the build folder. Every picture is
// checked for what the state must show.

#include "common/test_main.h"
#include "core/api/records.h"
#include "core/appstate/files_controller.h"
#include "core/async/clock.h"
#include "core/errors/errors.h"
#include "core/wire/strict_json.h"
#include "ui/files/files_models.h"
#include "ui/kit/qz_appearance.h"
#include "ui/machine/machine_models.h"
#include "ui/machine/machine_screen_model.h"
#include "ui/ui_module.h"
#include "ui/workspace/workspace_models.h"

#include "support/recording_session_backend.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

const int64_t kNow = 1'700'000'000'000;

files::FilesState filesState(const QString &scene)
{
    files::FilesState s;
    s.root = QStringLiteral("/home/ada/quenmar-files");
    if (scene == u"files-noexchange") {
        s.error = QStringLiteral("no exchange");
        return s;
    }
    if (scene == u"files-unreachable" || scene == u"files-listing") {
        s.path = QStringLiteral("reports");
        return s;
    }
    if (scene == u"files-empty") {
        s.entries = QList<files::FileEntry>{};
        return s;
    }
    s.path = QStringLiteral("reports/2026/march");
    s.entries = QList<files::FileEntry>{
        {QStringLiteral("drafts"), true, 0, kNow - 5 * 60'000},
        {QStringLiteral("chart.png"), false, 1536, kNow - 20'000},
        {QStringLiteral("invoice\u202Efdp.exe"), false, 12 * 1024 * 1024, kNow - 3 * 3600'000},
        {QStringLiteral("notes \u001B[31mred.md"), false, 812, 0},
    };
    if (scene == u"files-transfers") {
        files::Transfer up{QStringLiteral("u1"),
                           QStringLiteral("reports/big-upload.tar"),
                           true,
                           3 << 20,
                           8 << 20,
                           files::TransferState::active,
                           std::nullopt};
        files::Transfer down{
            QStringLiteral("d1"), QStringLiteral("reports/log.txt"), false, 0, 0, files::TransferState::active,
            std::nullopt};
        files::Transfer done{
            QStringLiteral("d2"), QStringLiteral("chart.png"), false, 1536, 1536, files::TransferState::done,
            std::nullopt};
        files::Transfer failed{QStringLiteral("u2"),         QStringLiteral("huge.iso"),       true, 0, 0,
                               files::TransferState::failed, QStringLiteral("connection lost")};
        s.transfers = {up, down, done, failed};
    }
    return s;
}

QByteArray pngBytes()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor("#6CA0F5"));
    QPainter p(&image);
    p.fillRect(40, 40, 120, 80, QColor("#F2545B"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Some item of that name is visible (a repeated row may hide it in one of its copies).
bool shows(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible() && root->width() > 0)
        return true;
    for (QQuickItem *child : root->childItems()) {
        if (shows(child, name))
            return true;
    }
    return false;
}

Preview preview(const QString &token, int64_t port, const QString &url)
{
    Preview p;
    p.token = token;
    p.port = port;
    p.url = url;
    return p;
}

// Machine "m-7f3a" (buildbox) in `conn`: a permission ask, a question not yet arrived, a
// running agent in "Client work", a finished shell; sync ready with two workspaces.
FleetState machineFleet(MachineConn conn, bool noSessions)
{
    FleetState f;
    Machine m{QStringLiteral("m-7f3a"), QStringLiteral("build\u202Ebox"), kNow - 2 * 86'400'000,
              QStringLiteral("1.3.0")};
    f.machines = fetchedMachines({m});
    f.conn.insert(m.id, conn);
    SessionMap map;
    if (!noSessions) {
        map.put(std::make_shared<const SessionView>(
            QStringLiteral("s-ask"), QStringLiteral("claude"), QStringLiteral("deploy"), 4, SessionStatus::waiting,
            QStringLiteral("claude"),
            Ask{AskKind::permission, QStringLiteral("git push --force"), QStringLiteral("Bash"), kNow - 60'000}));
        map.put(std::make_shared<const SessionView>(QStringLiteral("s-wait"), QStringLiteral("codex"),
                                                    QStringLiteral("docs"), 3, SessionStatus::waiting,
                                                    QStringLiteral("codex")));
        map.put(std::make_shared<const SessionView>(QStringLiteral("s-run"), QStringLiteral("claude"),
                                                    QStringLiteral("api tests"), 2, SessionStatus::running,
                                                    QStringLiteral("claude")));
        map.put(std::make_shared<const SessionView>(QStringLiteral("s-done"), QString(), QStringLiteral("shell"), 1,
                                                    SessionStatus::done));
    }
    f.sessions.insert(m.id, map);
    WorkspaceDoc doc;
    doc.workspaces = {{"ws-1", "Client work", "#F2545B", 0}, {"ws-2", "Ops", "ocean", 1}};
    doc.members = {{"s-run", "ws-1"}};
    f.workspaces.insert(m.id, doc);
    return f;
}

WorkspaceOps workspaceOps()
{
    WorkspaceOps ops;
    ops.reloadStatus = [] {};
    ops.reloadDoc = [] {};
    ops.setup = [](QString, QString, QString) -> QCoro::Task<QString> { co_return QString(); };
    ops.create = [](QString, QString) -> QCoro::Task<QString> { co_return QString(); };
    ops.rename = [](QString, QString) -> QCoro::Task<> { co_return; };
    ops.remove = [](QString) -> QCoro::Task<> { co_return; };
    return ops;
}

} // namespace

class TestMachineScreensGallery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }
    void scenes_data();
    void scenes();
};

void TestMachineScreensGallery::scenes_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("dark");
    const char *scenes[] = {"files-list",
                            "files-empty",
                            "files-noexchange",
                            "files-unreachable",
                            "files-listing",
                            "files-transfers",
                            "files-entry-sheet",
                            "files-preview",
                            "files-preview-undrawable",
                            "machine-connected",
                            "machine-enroll",
                            "machine-enroll-failed",
                            "machine-error",
                            "machine-offline",
                            "pair-form",
                            "pair-commands",
                            "pair-error",
                            "ports",
                            "ports-empty",
                            "ports-error",
                            "workspaces-list",
                            "workspaces-locked",
                            "workspaces-failed",
                            "workspace-create-setup",
                            "workspace-create-loading",
                            "workspace-rename",
                            "files-attach",
                            "screen-connected",
                            "screen-workspace-empty",
                            "screen-empty",
                            "screen-locked",
                            "screen-offline",
                            "screen-enroll",
                            "screen-error",
                            "screen-connecting"};
    for (const char *scene : scenes) {
        QTest::addRow("%s light", scene) << QString::fromLatin1(scene) << false;
        QTest::addRow("%s dark", scene) << QString::fromLatin1(scene) << true;
    }
}

void TestMachineScreensGallery::scenes()
{
    QFETCH(QString, scene);
    QFETCH(bool, dark);

    // The view models outlive the view that shows them.
    ManualClock clock(kNow);
    auto controller = std::make_shared<appstate::FilesController>(clock);
    std::unique_ptr<QObject> keep; // the scene's view models
    std::unique_ptr<QObject> keep2;
    auto backend = std::make_shared<testing::RecordingBackend>();
    QQuickView view;
    registerQmlModules(view.engine());
    view.setInitialProperties({{"edition", dark ? 1 : 0}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/Gallery.qml")));
    QVERIFY2(view.status() == QQuickView::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    auto call = [root](const char *method, std::initializer_list<QVariant> args) {
        QVariantList list(args);
        bool ok = false;
        switch (list.size()) {
        case 1:
            ok = QMetaObject::invokeMethod(root, method, Q_ARG(QVariant, list.at(0)));
            break;
        case 2:
            ok = QMetaObject::invokeMethod(root, method, Q_ARG(QVariant, list.at(0)), Q_ARG(QVariant, list.at(1)));
            break;
        case 3:
            ok = QMetaObject::invokeMethod(root, method, Q_ARG(QVariant, list.at(0)), Q_ARG(QVariant, list.at(1)),
                                           Q_ARG(QVariant, list.at(2)));
            break;
        case 7:
            ok = QMetaObject::invokeMethod(root, method, Q_ARG(QVariant, list.at(0)), Q_ARG(QVariant, list.at(1)),
                                           Q_ARG(QVariant, list.at(2)), Q_ARG(QVariant, list.at(3)),
                                           Q_ARG(QVariant, list.at(4)), Q_ARG(QVariant, list.at(5)),
                                           Q_ARG(QVariant, list.at(6)));
            break;
        default:
            ok = QMetaObject::invokeMethod(root, method);
        }
        return ok;
    };
    auto obj = [](QObject *o) { return QVariant::fromValue(o); };

    QStringList expected; // items that must show

    if (scene.startsWith(u"files-preview")) {
        const QByteArray bytes = scene == u"files-preview" ? pngBytes() : QByteArray("plain text, not a picture");
        auto *m = new ImagePreviewModel(
            QStringLiteral("chart.png"), [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; },
            [](QByteArray, std::optional<QRectF>) -> QCoro::Task<> { co_return; });
        keep.reset(m);
        QTRY_VERIFY(m->phase() != QLatin1String("pending"));
        QVERIFY(call("showPreview", {obj(m)}));
        if (scene == u"files-preview")
            expected << "preview-picture"
                     << "preview-share";
    } else if (scene.startsWith(u"files-")) {
        FilesScreenServices services;
        services.clock = &clock;
        auto *m = new FilesScreenModel(controller, services);
        keep.reset(m);
        m->setFilesState(filesState(scene));
        m->setLink(scene == u"files-unreachable" ? LinkState::error : LinkState::value);
        m->setMachineLabel(QStringLiteral("buildbox"));
        QVERIFY(call("showFiles", {obj(m)}));
        const QString body = m->body();
        if (body == u"list")
            expected << "files-list"
                     << "files-new-folder";
        if (body == u"empty")
            expected << "files-empty";
        if (scene == u"files-transfers")
            expected << "files-transfers"
                     << "transfers-clear";
        if (scene == u"files-attach") {
            QTest::qWait(50);
            QVERIFY(call("upload", {}));
            expected << "attach-0"
                     << "attach-1"
                     << "attach-2"
                     << "attach-3";
        }
        if (scene == u"files-entry-sheet") {
            QTest::qWait(50);
            QVERIFY(call("entrySheet", {}));
            expected << "entry-action-view"
                     << "entry-action-share"
                     << "entry-action-remove";
        }
        QCOMPARE(m->canWrite(), body == u"list" || body == u"empty");
    } else if (scene.startsWith(u"screen-")) {
        const MachineConn conn = scene == u"screen-offline" ? MachineConn::offline
            : scene == u"screen-enroll"                     ? MachineConn::enrollNeeded
            : scene == u"screen-error"                      ? MachineConn::error
            : scene == u"screen-connecting"                 ? MachineConn::connecting
                                                            : MachineConn::connected;
        MachineScreenOps ops;
        ops.nowMs = [] { return kNow; };
        auto *m = new MachineScreenModel(QStringLiteral("m-7f3a"), ops);
        keep.reset(m);
        const FleetState fleet = machineFleet(conn, scene == u"screen-empty");
        MachineOps machineOps;
        machineOps.nowMs = [] { return kNow; };
        machineOps.enrollPanel = [] {
            return std::make_unique<EnrollPanelModel>([]() -> QCoro::Task<crypto::Device> {
                crypto::Device d;
                d.pub = QByteArray::fromHex("8d3f0a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccdd");
                co_return d;
            });
        };
        MachineScreenParts parts;
        parts.sessions = new SessionsViewModel(backend, clock);
        auto store = std::make_shared<AskStore>(clock, nullptr);
        store->setReducedMotion(true);
        parts.askField = new AskFieldModel(store, false);
        parts.vitals = new VitalsStripModel(fleet.machineList().first(), clock, [](const QString &) {});
        parts.vitals->setLatestBuild(QStringLiteral("1.4.0"));
        MachineVitals vitals;
        vitals = vitals.apply(
            wire::parseObject(QByteArray(R"({"t":"stats","cpu":41.5,"mem_used":6442450944,"mem_total":17179869184})")));
        parts.vitals->setReading(vitals);
        parts.actions = new MachineActionsModel(machineOps);
        m->setParts(parts);
        m->setFleet(fleet);
        m->setSyncStatus(
            state::AsyncValue<SyncStatus>::data(scene == u"screen-locked" ? SyncStatus::locked : SyncStatus::ready));
        if (scene == u"screen-workspace-empty")
            m->selectTab(QStringLiteral("ws-2"));
        QVERIFY(call("showMachine", {obj(m)}));
        expected << "machine-title"
                 << "machine-word"
                 << "machine-actions"
                 << "machine-new-session";
        if (conn == MachineConn::connected)
            expected << "machine-files"
                     << "machine-tabs"
                     << "machine-tab-__all__";
        if (scene == u"screen-connected")
            expected << "ask-field"
                     << "machine-row-s-run"
                     << "machine-row-s-done"
                     << "vitals-strip"
                     << "machine-tab-ws-1"
                     << "machine-tab-create";
        if (scene == u"screen-workspace-empty" || scene == u"screen-empty")
            expected << "machine-empty";
        if (scene == u"screen-locked")
            expected << "machine-tab-unlock";
        if (scene == u"screen-offline")
            expected << "machine-offline";
        if (scene == u"screen-enroll")
            expected << "machine-enroll"
                     << "enroll-command"
                     << "machine-enroll-retry";
        if (scene == u"screen-error")
            expected << "machine-error"
                     << "machine-error-retry";
        if (scene == u"screen-connecting")
            expected << "machine-connecting";
    } else if (scene.startsWith(u"machine-")) {
        MachineOps ops;
        ops.nowMs = [] { return kNow; };
        auto *actions = new MachineActionsModel(ops);
        keep.reset(actions);
        const bool enrollFails = scene == u"machine-enroll-failed";
        auto *enroll = new EnrollPanelModel([enrollFails]() -> QCoro::Task<crypto::Device> {
            if (enrollFails)
                throw Exception(QStringLiteral("The keyring is locked."));
            crypto::Device d;
            d.pub = QByteArray::fromHex("8d3f0a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccdd");
            co_return d;
        });
        keep2.reset(enroll);
        QTRY_VERIFY(enroll->phase() != QLatin1String("loading"));
        const int conn = scene == u"machine-connected" ? int(MachineConn::connected)
            : scene == u"machine-error"                ? int(MachineConn::error)
            : scene == u"machine-offline"              ? int(MachineConn::offline)
                                                       : int(MachineConn::enrollNeeded);
        QVERIFY(call("machineSheet",
                     {obj(actions), obj(enroll), conn, QStringLiteral("m-7f3a"), QStringLiteral("buildbox"),
                      double(kNow - 2 * 86'400'000), 3}));
        expected << "machine-action-workspaces"
                 << "machine-action-delete";
        if (conn == int(MachineConn::connected))
            expected << "machine-action-newSession"
                     << "machine-action-files"
                     << "machine-action-ports";
        if (conn == int(MachineConn::enrollNeeded))
            expected << (enrollFails ? "enroll-failed" : "enroll-command") << "machine-try-again";
    } else if (scene.startsWith(u"pair-")) {
        const bool fails = scene == u"pair-error";
        auto *m = new AddMachineModel(
            [fails](QString) -> QCoro::Task<PairingInfo> {
                if (fails)
                    throw NetworkError(NetworkError::Kind::Timeout);
                PairingInfo info;
                info.command = QStringLiteral("riduvazo pair --server https://quenmar.app --code 7KQ2MX");
                co_return info;
            },
            []() -> QCoro::Task<> { co_return; }, QStringLiteral("https://get.quenmar.app/install.sh"));
        keep.reset(m);
        if (scene != u"pair-form") {
            m->setLabel(QStringLiteral("buildbox"));
            m->create();
            QTRY_VERIFY(!m->busy());
        }
        QVERIFY(call("sheet",
                     {QStringLiteral("Add a machine"), QStringLiteral("qrc:/Quenmar/Machine/AddMachineBody.qml"),
                      QVariantMap{{"viewModel", obj(m)}}}));
        expected << (scene == u"pair-commands" ? "pair-command" : "pair-create");
        if (fails)
            expected << "pair-error";
    } else if (scene.startsWith(u"ports")) {
        PortsOps ops;
        auto *m = new PortsSheetModel(ops);
        keep.reset(m);
        if (scene == u"ports") {
            m->setPorts({{3000, QStringLiteral("node")},
                         {8080, QStringLiteral("python3")},
                         {5432, QStringLiteral("postgres")}});
            m->setPreviews(
                state::AsyncValue<QList<Preview>>::data({preview("a", 3000, "https://p.quenmar.app/9f2c1e/"),
                                                         preview("b", 3000, "https://p.quenmar.app/77d0aa/"),
                                                         preview("s", 5173, "https://p.quenmar.app/51e0c4/")}));
        } else {
            m->setPreviews(state::AsyncValue<QList<Preview>>::data({}));
        }
        if (scene == u"ports-error")
            QVERIFY(!m->submitManual(QStringLiteral("70000")));
        QVERIFY(call("sheet",
                     {QStringLiteral("Ports and previews"), QStringLiteral("qrc:/Quenmar/Machine/PortsBody.qml"),
                      QVariantMap{{"viewModel", obj(m)}}}));
        expected << "ports-manual-field";
        if (scene == u"ports")
            expected << "preview-url"
                     << "preview-revoke"
                     << "port-expose";
        else
            expected << "ports-none";
        if (scene == u"ports-error")
            expected << "ports-error";
    } else if (scene.startsWith(u"workspaces-")) {
        auto *m = new WorkspacesListModel(QStringLiteral("m1"), workspaceOps());
        keep.reset(m);
        if (scene == u"workspaces-list") {
            WorkspaceDoc doc;
            doc.workspaces = {{"ws-1", "Client work", "#F2545B", 0},
                              {"ws-2", "Side \u202Eproject", "#49CB7F", 1},
                              {"ws-3", "Ops", "ocean", 2}};
            m->setSyncStatus(state::AsyncValue<SyncStatus>::data(SyncStatus::ready));
            m->setDoc(state::AsyncValue<std::optional<WorkspaceDoc>>::data(doc));
            expected << "workspace-row"
                     << "workspaces-new";
        } else if (scene == u"workspaces-locked") {
            m->setSyncStatus(state::AsyncValue<SyncStatus>::data(SyncStatus::locked));
            expected << "workspaces-blocked";
        } else {
            m->setSyncStatus(state::AsyncValue<SyncStatus>::error(
                std::make_exception_ptr(NetworkError(NetworkError::Kind::Timeout))));
            expected << "workspaces-blocked";
        }
        QVERIFY(call("workspaces", {obj(m)}));
    } else if (scene.startsWith(u"workspace-create")) {
        auto *m = new WorkspaceCreateModel(workspaceOps());
        keep.reset(m);
        if (scene == u"workspace-create-setup") {
            m->setSyncStatus(state::AsyncValue<SyncStatus>::data(SyncStatus::none));
            m->save(); // no password yet
            expected << "create-password"
                     << "create-error";
        } else {
            expected << "create-loading";
        }
        QVERIFY(call("createWorkspace", {obj(m)}));
    } else if (scene == u"workspace-rename") {
        auto *m = new WorkspaceRenameModel(workspaceOps(), QStringLiteral("ws-1"), QStringLiteral("Client work"));
        keep.reset(m);
        QVERIFY(call("renameWorkspace", {obj(m)}));
        expected << "rename-workspace-field";
    }

    QTest::qWait(250);
    for (const QString &name : expected)
        QVERIFY2(shows(view.contentItem(), name), qPrintable(name));
    const QImage image = view.grabWindow();
    QVERIFY(!image.isNull());
    const QString path = QStringLiteral(QUENMAR_BINARY_DIR "/screens-%1-%2.png").arg(scene, dark ? "dark" : "light");
    QVERIFY(image.save(path));
}

QUENMAR_TEST_MAIN(TestMachineScreensGallery)
#include "tst_machine_screens_gallery.moc"
