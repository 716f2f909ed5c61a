// The view-model base: the action rule (one action at a time, busy and the error around the
// awaited call, nothing touched once the view model is gone, failures through humanError),
// the watches it keeps, and views made with their view model as a required property.

#include "common/test_main.h"
#include "core/async/completer.h"
#include "core/errors/errors.h"
#include "ui/root/quenmar_app_model.h"
#include "ui/ui_module.h"
#include "ui/view_model/view_factory.h"
#include "ui/view_model/view_model.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

// How the awaited call ends.
enum class Ending { Value, Failure, ThrowsAtOnce };

std::exception_ptr failureOf(const QString &kind)
{
    if (kind == "own sentence")
        return std::make_exception_ptr(Exception(QStringLiteral("That name is taken.")));
    if (kind == "service")
        return std::make_exception_ptr(ApiError(409, QStringLiteral("email taken")));
    if (kind == "unknown")
        return std::make_exception_ptr(std::runtime_error("disk on fire"));
    return {};
}

// What a test sees of an action from outside the view model, so it can still be read after
// the view model is gone.
struct Record
{
    int calls = 0;
    QList<int> applied;
    int busyChanges = 0;
    int errorChanges = 0;
    // Held by the call until the action has ended and its frame is freed.
    std::weak_ptr<int> actionAlive;
};

class Probe final : public ViewModel
{
public:
    explicit Probe(Record &record) : m_record(record)
    {
        connect(this, &ViewModel::busyChanged, this, [this] { ++m_record.busyChanges; });
        connect(this, &ViewModel::errorChanged, this, [this] { ++m_record.errorChanges; });
    }

    async::Completer<int> pending;
    bool throwAtOnce = false;
    std::exception_ptr applyFailure;

    bool submit()
    {
        auto alive = std::make_shared<int>(0);
        const bool accepted = act(
            [this, alive, pending = pending, throwAtOnce = throwAtOnce]() -> QCoro::Task<int> {
                ++m_record.calls; // before the first wait, while the probe surely lives
                if (throwAtOnce)
                    throw Exception(QStringLiteral("Fill in a name."));
                co_return co_await pending.future();
            },
            [this](int value) {
                m_record.applied.append(value);
                if (applyFailure)
                    std::rethrow_exception(applyFailure);
            });
        if (accepted)
            m_record.actionAlive = alive;
        return accepted;
    }
    void showError(const QString &text) { setError(text); }

private:
    Record &m_record;
};

// A watch handle: counts itself out when destroyed, into a log of ends.
class CountedWatch
{
public:
    CountedWatch(QStringList *ends, QString name) : m_ends(ends), m_name(std::move(name)) {}
    CountedWatch(CountedWatch &&other) noexcept
        : m_ends(std::exchange(other.m_ends, nullptr)), m_name(std::move(other.m_name))
    {
    }
    CountedWatch(const CountedWatch &) = delete;
    CountedWatch &operator=(const CountedWatch &) = delete;
    CountedWatch &operator=(CountedWatch &&) = delete;
    ~CountedWatch()
    {
        if (m_ends)
            m_ends->append(m_name);
    }

private:
    QStringList *m_ends;
    QString m_name;
};

} // namespace

class TestViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQmlModules(nullptr); }
    void action_data();
    void action();
    void watchesEndWithTheViewModel();
    void containerWatchEndsWithTheViewModel();
    void viewGetsItsViewModel();
    void viewWithoutItsModuleFails();
};

void TestViewModel::action_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("failure");      // the call's failure (Failure), or apply's (Value)
    QTest::addColumn<QString>("earlierError"); // shown before the action starts
    QTest::addColumn<int>("submits");          // while the first is awaited
    QTest::addColumn<bool>("destroyDuringWait");
    QTest::addColumn<QList<int>>("wantApplied");
    QTest::addColumn<QString>("wantError");
    QTest::addColumn<int>("wantErrorChanges");

    const QString fallback = QStringLiteral("Something went wrong \u2014 try again.");
    QTest::newRow("success") << Ending::Value << ""
                             << "" << 1 << false << QList<int>{42} << "" << 0;
    QTest::newRow("success clears an earlier error")
        << Ending::Value << ""
        << "Wrong email or password." << 1 << false << QList<int>{42} << "" << 1;
    QTest::newRow("failure with its own sentence") << Ending::Failure << "own sentence"
                                                   << "" << 1 << false << QList<int>{} << "That name is taken." << 1;
    QTest::newRow("failure of the service")
        << Ending::Failure << "service"
        << "" << 1 << false << QList<int>{} << "That email is already registered." << 1;
    QTest::newRow("failure of an unknown kind") << Ending::Failure << "unknown"
                                                << "" << 1 << false << QList<int>{} << fallback << 1;
    QTest::newRow("failure replaces an earlier error")
        << Ending::Failure << "own sentence"
        << "Wrong email or password." << 1 << false << QList<int>{} << "That name is taken." << 2;
    QTest::newRow("failure before the first wait") << Ending::ThrowsAtOnce << ""
                                                   << "" << 1 << false << QList<int>{} << "Fill in a name." << 1;
    QTest::newRow("apply fails") << Ending::Value << "own sentence"
                                 << "" << 1 << false << QList<int>{42} << "That name is taken." << 1;
    QTest::newRow("second submit while busy is ignored") << Ending::Value << ""
                                                         << "" << 3 << false << QList<int>{42} << "" << 0;
    QTest::newRow("destroyed during the wait, then success") << Ending::Value << ""
                                                             << "" << 1 << true << QList<int>{} << "" << 0;
    QTest::newRow("destroyed during the wait, then failure") << Ending::Failure << "own sentence"
                                                             << "" << 1 << true << QList<int>{} << "" << 0;
}

void TestViewModel::action()
{
    QFETCH(Ending, ending);
    QFETCH(QString, failure);
    QFETCH(QString, earlierError);
    QFETCH(int, submits);
    QFETCH(bool, destroyDuringWait);
    QFETCH(QList<int>, wantApplied);
    QFETCH(QString, wantError);
    QFETCH(int, wantErrorChanges);

    Record record;
    auto *probe = new Probe(record);
    QPointer<Probe> guard(probe);
    probe->showError(earlierError);
    record.errorChanges = 0;
    probe->throwAtOnce = ending == Ending::ThrowsAtOnce;
    if (ending == Ending::Value)
        probe->applyFailure = failureOf(failure);
    async::Completer<int> pending = probe->pending;

    QVERIFY(probe->submit());
    if (ending != Ending::ThrowsAtOnce) {
        QVERIFY(probe->busy());
        QVERIFY(probe->error().isEmpty());
    }
    for (int i = 1; i < submits; ++i)
        QVERIFY2(!probe->submit(), "a second submit while busy is refused");
    QCOMPARE(record.calls, 1);

    if (destroyDuringWait) {
        delete probe;
        QVERIFY(!guard);
    }
    const int busyChangesBefore = record.busyChanges;
    if (ending == Ending::Value)
        pending.complete(42);
    else if (ending == Ending::Failure)
        pending.completeError(failureOf(failure));

    // The action has ended once its call's captures are released.
    QVERIFY(QTest::qWaitFor([&] { return record.actionAlive.expired(); }));
    QCOMPARE(record.applied, wantApplied);
    QCOMPARE(record.errorChanges, wantErrorChanges);
    if (destroyDuringWait) {
        QCOMPARE(record.busyChanges, busyChangesBefore);
        return;
    }
    QVERIFY(!probe->busy());
    QCOMPARE(record.busyChanges, 2);
    QCOMPARE(probe->error(), wantError);

    // Once it has ended, the next action is taken.
    async::Completer<int> next;
    probe->pending = next;
    QVERIFY(probe->submit());
    delete probe;
    // An action outliving its view model ends when its call does, and its frame is freed.
    next.complete(7);
    QVERIFY(QTest::qWaitFor([&] { return record.actionAlive.expired(); }));
    QCOMPARE(record.applied, wantApplied);
}

void TestViewModel::watchesEndWithTheViewModel()
{
    QStringList ends;
    Record record;
    auto *probe = new Probe(record);
    probe->keep(CountedWatch(&ends, QStringLiteral("sessions")));
    probe->keep(CountedWatch(&ends, QStringLiteral("vitals")));
    probe->keep(std::make_unique<CountedWatch>(&ends, QStringLiteral("owned")));
    QVERIFY(ends.isEmpty());
    delete probe;
    QCOMPARE(ends, (QStringList{QStringLiteral("owned"), QStringLiteral("vitals"), QStringLiteral("sessions")}));
}

// A member of the state container watched by a view model lives as long as the view model and
// no callback runs once it is gone.
void TestViewModel::containerWatchEndsWithTheViewModel()
{
    class Count final : public state::StateNotifier<int>
    {
    public:
        Count() : StateNotifier(0) {}
        void bump() { setState(state() + 1); }
    };
    static const auto countProvider =
        state::StateNotifierProvider<Count>("countProvider", {.release = state::Release::WhenUnwatched});
    state::Container container;
    Record record;
    auto *probe = new Probe(record);
    QList<int> seen;
    probe->watch(container, countProvider, [&](int n) { seen << n; });
    container.read(countProvider.notifier())->bump();
    QCOMPARE(seen, (QList<int>{0, 1}));
    const auto count = container.read(countProvider.notifier());
    delete probe;
    QCoreApplication::sendPostedEvents(); // the end of the turn: members nobody watches go
    QVERIFY(!container.contains(countProvider));
    count->bump();
    QCOMPARE(seen, (QList<int>{0, 1}));
}

void TestViewModel::viewGetsItsViewModel()
{
    QQmlEngine engine;
    registerQmlModules(&engine);
    auto model = std::make_unique<StartRefusedModel>(QStringLiteral("quenmar"));
    QPointer<StartRefusedModel> modelGuard(model.get());
    std::unique_ptr<QObject> view(
        createView(engine, QStringLiteral("Quenmar.Root"), QStringLiteral("StartRefused"), std::move(model)));
    QVERIFY(view);
    QCOMPARE(view->property("viewModel").value<QObject *>(), modelGuard.data());
    QCOMPARE(modelGuard->parent(), view.get());
    auto *text = view->findChild<QObject *>(QStringLiteral("startRefused"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("quenmar"));
    view.reset();
    QVERIFY2(!modelGuard, "the view model ends with its view");
}

void TestViewModel::viewWithoutItsModuleFails()
{
    QQmlEngine engine;
    registerQmlModules(&engine);
    auto model = std::make_unique<QuenmarAppModel>();
    QPointer<QuenmarAppModel> modelGuard(model.get());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QuenmarApp.*failed to load")));
    QObject *view =
        createView(engine, QStringLiteral("Quenmar.Nowhere"), QStringLiteral("QuenmarApp"), std::move(model));
    QVERIFY(!view);
    QVERIFY2(!modelGuard, "a view model whose view failed is deleted");
}

QUENMAR_TEST_MAIN(TestViewModel)
#include "tst_view_model.moc"
