// The workspace sheets without their views: the stored colour's conversion (table), the list's
// case for each state of the sync status and the document, the create form (a spinner until the
// status is known, the password for the first workspace, busy submits ignored) and the rename
// form.

#include "common/test_main.h"
#include "core/async/completer.h"
#include "core/errors/errors.h"
#include "core/sync/sync_errors.h"
#include "ui/logic/workspace_color.h"
#include "ui/workspace/workspace_models.h"

#include "support/keyed_rows.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::async::Completer;

namespace {

using Status = state::AsyncValue<SyncStatus>;
using Doc = state::AsyncValue<std::optional<WorkspaceDoc>>;

struct FakeWorkspaces
{
    QStringList log;
    std::exception_ptr failure;
    Completer<bool> gate;
    bool holding = false;

    WorkspaceOps ops()
    {
        WorkspaceOps o;
        o.reloadStatus = [this] { log << QStringLiteral("reload status"); };
        o.reloadDoc = [this] { log << QStringLiteral("reload doc"); };
        o.setup = [this](QString password, QString name, QString color) -> QCoro::Task<QString> {
            log << QStringLiteral("setup %1 %2 %3").arg(password, name, color);
            if (holding)
                co_await gate.future();
            if (failure)
                std::rethrow_exception(failure);
            co_return QStringLiteral("ws-1");
        };
        o.create = [this](QString name, QString color) -> QCoro::Task<QString> {
            log << QStringLiteral("create %1 %2").arg(name, color);
            if (failure)
                std::rethrow_exception(failure);
            co_return QStringLiteral("ws-2");
        };
        o.rename = [this](QString id, QString name) -> QCoro::Task<> {
            log << QStringLiteral("rename %1 %2").arg(id, name);
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        };
        o.remove = [this](QString id) -> QCoro::Task<> {
            log << QStringLiteral("remove ") + id;
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        };
        return o;
    }
};

WorkspaceDoc docOf(std::initializer_list<std::pair<const char *, const char *>> spaces)
{
    WorkspaceDoc doc;
    int i = 0;
    for (const auto &[id, name] : spaces)
        doc.workspaces.append({QString::fromLatin1(id), QString::fromUtf8(name), QStringLiteral("#49CB7F"), i++});
    return doc;
}

// The document of a device without the data key (kept out of line: GCC's may-be-uninitialized
// check misreads an empty optional document built in place).
[[gnu::noinline]] Doc withoutKey()
{
    return Doc::data(std::optional<WorkspaceDoc>());
}

} // namespace

class TestWorkspaceSheets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void color_data();
    void color();
    void listModes_data();
    void listModes();
    void listRowsFollowTheDocument();
    void unlockOutcome();
    void createForm();
    void createFailuresAndBusy();
    void renameForm();
};

void TestWorkspaceSheets::color_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("rgb");
    const uint fallback = 0xFF123456;
    QTest::newRow("#F2545B") << "#F2545B" << 0xFFF2545Bu;
    QTest::newRow("no #") << "F2545B" << 0xFFF2545Bu;
    QTest::newRow("lower case") << "#f2545b" << 0xFFF2545Bu;
    QTest::newRow("abcdef") << "abcdef" << 0xFFABCDEFu;
    QTest::newRow("#ABC") << "#ABC" << fallback;
    QTest::newRow("with alpha") << "#F2545B80" << fallback;
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("word") << "ocean" << fallback;
    QTest::newRow("two #") << "##F2545B" << fallback;
    QTest::newRow("plus sign counts among the six") << "+ABCDE" << 0xFF0ABCDEu;
    QTest::newRow("minus sign: two's complement") << "-00001" << 0xFFFFFFFFu;
    QTest::newRow("sign alone") << "-" << fallback;
    QTest::newRow("non-ASCII digit") << "#F2545\u0661" << fallback;
}

void TestWorkspaceSheets::color()
{
    QFETCH(QString, text);
    QFETCH(uint, rgb);
    QCOMPARE(workspaceColor(text, 0xFF123456), uint32_t(rgb));
    QCOMPARE(workspaceColorPresets().first(), QString::fromLatin1(kDefaultWorkspaceColor));
    QCOMPARE(workspaceColorPresets().size(), 6);
}

void TestWorkspaceSheets::listModes_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rows");
    const auto failed = Status::error(std::make_exception_ptr(ApiError(500, QStringLiteral("x"))));
    QTest::newRow("status failed") << failed << Doc() << false << "failed" << 0;
    QTest::newRow("status failed beats unreadable") << failed << Doc() << true << "failed" << 0;
    QTest::newRow("unreadable") << Status::data(SyncStatus::ready) << Doc() << true << "unreadable" << 0;
    QTest::newRow("locked") << Status::data(SyncStatus::locked) << withoutKey() << false << "locked" << 0;
    QTest::newRow("status loading: the list") << Status() << Doc() << false << "list" << 0;
    QTest::newRow("ready with two") << Status::data(SyncStatus::ready)
                                    << Doc::data(docOf({{"ws-a", "Work"}, {"ws-b", "Home"}})) << false << "list" << 2;
    QTest::newRow("none") << Status::data(SyncStatus::none) << withoutKey() << false << "list" << 0;
}

void TestWorkspaceSheets::listModes()
{
    QFETCH(Status, status);
    QFETCH(Doc, doc);
    QFETCH(bool, unreadable);
    QFETCH(QString, mode);
    QFETCH(int, rows);
    FakeWorkspaces fake;
    WorkspacesListModel list(QStringLiteral("m1"), fake.ops());
    list.setSyncStatus(status);
    list.setDoc(doc);
    list.setUnreadable(unreadable);
    QCOMPARE(list.mode(), mode);
    QCOMPARE(list.rows()->count(), rows);
    if (mode == u"failed")
        QCOMPARE(list.failureLine(),
                 QStringLiteral("Couldn’t reach your workspaces — Server error — try again in a moment."));
}

// The list's rows are keyed by workspace id and show the name without its control and
// bidirectional-format characters; a new document changes, adds and removes rows by id.
void TestWorkspaceSheets::listRowsFollowTheDocument()
{
    FakeWorkspaces fake;
    WorkspacesListModel list(QStringLiteral("m1"), fake.ops());
    list.setSyncStatus(Status::data(SyncStatus::ready));
    list.setDoc(Doc::data(docOf({{"ws-a", "Work"}, {"ws-b", "Ho\u202Eme"}})));
    const KeyedListModel &rows = *list.rows();
    QCOMPARE(testing::keyedColumn(rows, "key"), (QVariantList{"ws-a", "ws-b"}));
    QCOMPARE(testing::keyedColumn(rows, "workspaceName"), (QVariantList{"Work", "Home"}));
    QCOMPARE(testing::keyedColumn(rows, "workspaceColor"), (QVariantList{"#49CB7F", "#49CB7F"}));

    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    list.setDoc(Doc::data(docOf({{"ws-b", "Away"}, {"ws-c", "New"}})));
    QCOMPARE(testing::keyedColumn(rows, "key"), (QVariantList{"ws-b", "ws-c"}));
    QCOMPARE(testing::keyedColumn(rows, "workspaceName"), (QVariantList{"Away", "New"}));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0);

    list.setDoc(withoutKey());
    QCOMPARE(rows.count(), 0);
}

void TestWorkspaceSheets::unlockOutcome()
{
    FakeWorkspaces fake;
    WorkspacesListModel list(QStringLiteral("m1"), fake.ops());
    list.setSyncStatus(Status::data(SyncStatus::locked));
    list.unlockClosed(QVariant());
    list.unlockClosed(false);
    QVERIFY(fake.log.isEmpty());
    list.unlockClosed(true);
    QCOMPARE(fake.log, QStringList{"reload status"});
    list.setUnreadable(true);
    list.unlockClosed(true);
    QCOMPARE(fake.log, (QStringList{"reload status", "reload status", "reload doc"}));

    // A failed delete is a toast while the list lives.
    fake.failure = std::make_exception_ptr(ApiError(500, QStringLiteral("x")));
    QSignalSpy toasts(&list, &WorkspacesListModel::toast);
    list.remove(QStringLiteral("ws-a"));
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Could not delete the workspace."));
}

// The first workspace of an account without a key asks for the password, and the form waits
// for the status before it decides.
void TestWorkspaceSheets::createForm()
{
    FakeWorkspaces fake;
    WorkspaceCreateModel form(fake.ops());
    QCOMPARE(form.phase(), QStringLiteral("loading"));
    form.save();
    QVERIFY(fake.log.isEmpty());

    form.setSyncStatus(Status::data(SyncStatus::none));
    QCOMPARE(form.phase(), QStringLiteral("form"));
    QVERIFY(form.needsSetup());
    form.save();
    QCOMPARE(form.error(), QStringLiteral("Enter your account password"));
    QVERIFY(fake.log.isEmpty());
    QVERIFY(!form.busy());

    QSignalSpy closed(&form, &WorkspaceCreateModel::closeRequested);
    form.setPassword(QStringLiteral(" pw "));
    form.setName(QStringLiteral("   "));
    form.setColor(QStringLiteral("#6CA0F5"));
    form.save();
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(fake.log, QStringList{"setup  pw  Personal #6CA0F5"});

    WorkspaceCreateModel ready(fake.ops());
    ready.setSyncStatus(Status::data(SyncStatus::ready));
    QVERIFY(!ready.needsSetup());
    ready.setName(QStringLiteral("  Work "));
    ready.save();
    QTRY_COMPARE(fake.log.last(), QStringLiteral("create Work #F2545B"));

    WorkspaceCreateModel failed(fake.ops());
    failed.setSyncStatus(Status::error(std::make_exception_ptr(ApiError(500, QStringLiteral("x")))));
    QCOMPARE(failed.phase(), QStringLiteral("failed"));
    failed.retryStatus();
    QCOMPARE(fake.log.last(), QStringLiteral("reload status"));
}

void TestWorkspaceSheets::createFailuresAndBusy()
{
    FakeWorkspaces fake;
    fake.holding = true;
    WorkspaceCreateModel form(fake.ops());
    form.setSyncStatus(Status::data(SyncStatus::none));
    form.setPassword(QStringLiteral("pw"));
    form.save();
    form.save(); // ignored while busy
    QCOMPARE(fake.log.size(), 1);
    fake.failure = std::make_exception_ptr(SyncKeyExistsException());
    fake.gate.complete(true);
    QTRY_VERIFY(!form.busy());
    QCOMPARE(form.error(),
             QStringLiteral("This account already has workspaces — unlock them with your account password "
                            "instead of setting them up again."));
}

void TestWorkspaceSheets::renameForm()
{
    FakeWorkspaces fake;
    WorkspaceRenameModel form(fake.ops(), QStringLiteral("ws-a"), QStringLiteral("Work"));
    QSignalSpy closed(&form, &WorkspaceRenameModel::closeRequested);
    QSignalSpy toasts(&form, &WorkspaceRenameModel::toast);
    form.setName(QStringLiteral("   "));
    form.save();
    QVERIFY(fake.log.isEmpty());
    QCOMPARE(toasts.count(), 0);
    fake.failure = std::make_exception_ptr(ApiError(500, QStringLiteral("x")));
    form.setName(QStringLiteral(" Deep work "));
    form.save();
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(fake.log, QStringList{"rename ws-a Deep work"});
    fake.failure = nullptr;
    form.save();
    QTRY_COMPARE(closed.count(), 1);
}

QUENMAR_TEST_MAIN(TestWorkspaceSheets)
#include "tst_workspace_sheets.moc"
