#include "common/test_main.h"
#include "core/session/session_model.h"
#include "core/wire/strict_json.h"

#include <QtTest>

using namespace quenmar;
using wire::Json;

namespace {

// One line per view: id status cmd name seq hooks ask exit last, "|" between views.
QString describe(const SessionMap &map)
{
    QStringList parts;
    for (const auto &v : map.views()) {
        parts << QStringLiteral("%1 %2 cmd=%3 name=%4 seq=%5 hooks=%6 ask=%7 exit=%8 last=%9")
                     .arg(v->id(), toString(v->status()).section(u'.', 1), v->cmd(), v->name())
                     .arg(v->seq())
                     .arg(v->hooks().value_or(QStringLiteral("-")), v->ask() ? v->ask()->text : QStringLiteral("-"),
                          v->exitCode() ? QString::number(*v->exitCode()) : QStringLiteral("-"),
                          v->last() ? v->last()->text : QStringLiteral("-"));
    }
    return parts.join(QStringLiteral(" | "));
}

SessionMap baseMap()
{
    SessionMap map;
    map.put(std::make_shared<const SessionView>(QStringLiteral("s-aaaaaa"), QStringLiteral("bash"), QString(), 1,
                                                SessionStatus::running, QStringLiteral("none")));
    map.put(std::make_shared<const SessionView>(
        QStringLiteral("s-bbbbbb"), QStringLiteral("claude"), QStringLiteral("fix"), 2, SessionStatus::waiting,
        QStringLiteral("claude"), Ask{AskKind::permission, QStringLiteral("Run?"), QStringLiteral("Bash"), 5},
        std::nullopt, SessionLast{false, QStringLiteral("hello"), 7, 3}));
    return map;
}

const char *const A = "s-aaaaaa running cmd=bash name= seq=1 hooks=none ask=- exit=- last=-";
const char *const B = "s-bbbbbb waiting cmd=claude name=fix seq=2 hooks=claude ask=Run? exit=- last=hello";

} // namespace

class TestSessionView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reducer_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("expected"); // "THROW" when the event must be refused

        const QString a = QString::fromLatin1(A), b = QString::fromLatin1(B);
        auto row = [](const char *name, const char *session, const char *event, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(session) << QString::fromUtf8(event) << expected;
        };

        row("started new appends", "s-cccccc", R"({"t":"started","cmd":"codex","hooks":"codex"})",
            a + " | " + b + " | s-cccccc running cmd=codex name= seq=0 hooks=codex ask=- exit=- last=-");
        row("started replaces in place and resets", "s-bbbbbb", R"({"t":"started","status":"waiting","hooks":""})",
            a + " | s-bbbbbb waiting cmd= name= seq=0 hooks=- ask=- exit=- last=-");
        row("started with cmd of wrong type", "s-cccccc", R"({"t":"started","cmd":3})", "THROW");
        row("status waiting keeps the question", "s-bbbbbb", R"({"t":"status","status":"waiting"})", a + " | " + b);
        row("status running clears the question", "s-bbbbbb", R"({"t":"status","status":"running","hooks":"x"})",
            a + " | s-bbbbbb running cmd=claude name=fix seq=2 hooks=x ask=- exit=- last=hello");
        row("status unknown word reads as running", "s-aaaaaa", R"({"t":"status","status":"thinking"})", a + " | " + b);
        row("status for unknown session", "s-zzzzzz", R"({"t":"status","status":"waiting"})", a + " | " + b);
        row("status missing", "s-aaaaaa", R"({"t":"status"})", "THROW");
        row("status not a string", "s-aaaaaa", R"({"t":"status","status":1})", "THROW");
        row("renamed", "s-aaaaaa", R"({"t":"renamed","name":"⠋ build"})",
            QStringLiteral("s-aaaaaa running cmd=bash name=⠋ build seq=1 hooks=none ask=- exit=- last=-") + " | " + b);
        row("renamed without name clears", "s-bbbbbb", R"({"t":"renamed"})",
            a + " | s-bbbbbb waiting cmd=claude name= seq=2 hooks=claude ask=Run? exit=- last=hello");
        row("renamed unknown session", "s-zzzzzz", R"({"t":"renamed","name":"x"})", a + " | " + b);
        row("renamed name of wrong type", "s-aaaaaa", R"({"t":"renamed","name":false})", "THROW");
        row("exited without code is done", "s-bbbbbb", R"({"t":"exited"})",
            a + " | s-bbbbbb done cmd=claude name=fix seq=2 hooks=claude ask=- exit=- last=hello");
        row("exited 0 is done", "s-aaaaaa", R"({"t":"exited","code":0})",
            QStringLiteral("s-aaaaaa done cmd=bash name= seq=1 hooks=none ask=- exit=0 last=-") + " | " + b);
        row("exited 137 crashed", "s-bbbbbb", R"({"t":"exited","code":137})",
            a + " | s-bbbbbb crashed cmd=claude name=fix seq=2 hooks=claude ask=- exit=137 last=hello");
        row("exited negative crashed", "s-aaaaaa", R"({"t":"exited","code":-1})",
            QStringLiteral("s-aaaaaa crashed cmd=bash name= seq=1 hooks=none ask=- exit=-1 last=-") + " | " + b);
        row("exited unknown session added", "s-zzzzzz", R"({"t":"exited","code":2})",
            a + " | " + b + " | s-zzzzzz crashed cmd= name= seq=0 hooks=- ask=- exit=2 last=-");
        row("exited fractional code", "s-aaaaaa", R"({"t":"exited","code":1.5})", "THROW");
        row("exited code 1.0 is not an integer", "s-aaaaaa", R"({"t":"exited","code":1.0})", "THROW");
        row("exited code beyond 64 bits", "s-aaaaaa", R"({"t":"exited","code":18446744073709551616})", "THROW");
        row("exited code just beyond int64", "s-aaaaaa", R"({"t":"exited","code":9223372036854775808})", "THROW");
        row("snapshot keeps order, appends, keeps missing", "",
            R"({"t":"sessions","sessions":[{"id":"s-cccccc","cmd":"zsh","seq":9},{"id":"s-aaaaaa","status":"done","cmd":"bash","name":"n"}]})",
            QStringLiteral("s-aaaaaa running cmd=bash name=n seq=0 hooks=- ask=- exit=- last=-") + " | " + b
                + " | s-cccccc running cmd=zsh name= seq=9 hooks=- ask=- exit=- last=-");
        row("snapshot carries question only with sealed ask", "",
            R"({"t":"sessions","sessions":[{"id":"s-bbbbbb","status":"waiting","ask":"Zm9v","hooks":"claude"}]})",
            a + " | s-bbbbbb waiting cmd= name= seq=0 hooks=claude ask=Run? exit=- last=hello");
        row("snapshot drops question without ask", "",
            R"({"t":"sessions","sessions":[{"id":"s-bbbbbb","status":"waiting"}]})",
            a + " | s-bbbbbb waiting cmd= name= seq=0 hooks=- ask=- exit=- last=hello");
        row("snapshot drops question when running", "",
            R"({"t":"sessions","sessions":[{"id":"s-bbbbbb","status":"running","ask":"Zm9v"}]})",
            a + " | s-bbbbbb running cmd= name= seq=0 hooks=- ask=- exit=- last=hello");
        row("snapshot without list", "", R"({"t":"sessions"})", a + " | " + b);
        row("snapshot list of wrong type", "", R"({"t":"sessions","sessions":{}})", "THROW");
        row("snapshot entry not an object", "", R"({"t":"sessions","sessions":[{"id":"s-x"},3]})", "THROW");
        row("snapshot entry without id", "", R"({"t":"sessions","sessions":[{"cmd":"x"}]})", "THROW");
        row("snapshot seq fractional", "", R"({"t":"sessions","sessions":[{"id":"s-x","seq":2.5}]})", "THROW");
        row("snapshot name of wrong type", "", R"({"t":"sessions","sessions":[{"id":"s-x","name":[]}]})", "THROW");
        row("unknown t", "s-aaaaaa", R"({"t":"ports","ports":[]})", a + " | " + b);
        row("no t", "s-aaaaaa", R"({"x":1})", a + " | " + b);
    }

    void reducer()
    {
        QFETCH(QString, session);
        QFETCH(QString, event);
        QFETCH(QString, expected);
        const SessionMap before = baseMap();
        const QString beforeText = describe(before);
        const Json ev = wire::parseObject(event.toUtf8());
        if (expected == QLatin1String("THROW")) {
            QVERIFY_THROWS_EXCEPTION(wire::JsonShapeError, reduceEvent(before, session, ev));
        } else {
            const SessionMap after = reduceEvent(before, session, ev);
            QCOMPARE(describe(after), expected.trimmed());
        }
        // The input map is never changed.
        QCOMPARE(describe(before), beforeText);
    }

    void reducerKeepsUntouchedViewsIdentical()
    {
        const SessionMap before = baseMap();
        const SessionMap after =
            reduceEvent(before, QStringLiteral("s-aaaaaa"), wire::parseObject(R"({"t":"renamed","name":"x"})"));
        QVERIFY(after.value(QStringLiteral("s-bbbbbb")) == before.value(QStringLiteral("s-bbbbbb")));
        QVERIFY(after.value(QStringLiteral("s-aaaaaa")) != before.value(QStringLiteral("s-aaaaaa")));
        const SessionMap same =
            reduceEvent(before, QStringLiteral("s-zzzzzz"), wire::parseObject(R"({"t":"status","status":"running"})"));
        QVERIFY(same.sameAs(before));
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("expected");
        QTest::newRow("braille spinner") << QStringLiteral("⠋ build") << "bash"
                                         << "build";
        QTest::newRow("mark alone stays") << QStringLiteral("* ") << "bash"
                                          << "* ";
        QTest::newRow("several marks with selector") << QStringLiteral("✳\uFE0F• \t fix tests") << ""
                                                     << "fix tests";
        QTest::newRow("no space after mark") << QStringLiteral("✳build") << "" << QStringLiteral("✳build");
        QTest::newRow("plain title") << QStringLiteral("deploy") << "bash"
                                     << "deploy";
        QTest::newRow("middle dot and nbsp") << QStringLiteral("·\u00A0x") << ""
                                             << "x";
        QTest::newRow("letters first") << QStringLiteral("a ⠋ b") << "" << QStringLiteral("a ⠋ b");
        QTest::newRow("empty name uses cmd") << QString() << "claude"
                                             << "claude";
        QTest::newRow("nothing uses id") << QString() << ""
                                         << "s-qqqqqq";
    }

    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, cmd);
        QFETCH(QString, expected);
        const SessionView v(QStringLiteral("s-qqqqqq"), cmd, name, 0, SessionStatus::running);
        QCOMPARE(v.displayName(), expected);
    }

    void unmonitored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("hooks");
        QTest::addColumn<bool>("expected");
        QTest::newRow("running none") << int(SessionStatus::running) << "none" << true;
        QTest::newRow("waiting none") << int(SessionStatus::waiting) << "none" << false;
        QTest::newRow("running claude") << int(SessionStatus::running) << "claude" << false;
        QTest::newRow("running absent") << int(SessionStatus::running) << "" << false;
    }

    void unmonitored()
    {
        QFETCH(int, status);
        QFETCH(QString, hooks);
        QFETCH(bool, expected);
        const SessionView v(QStringLiteral("s-q"), QString(), QString(), 0, SessionStatus(status),
                            hooks.isEmpty() ? std::nullopt : std::optional<QString>(hooks));
        QCOMPARE(v.unmonitored(), expected);
    }

    // The map finds views by id: after a removal in the middle, every later view is still
    // found, replaced in its place and removed; a copy changes apart from its original.
    void mapKeepsOrderAndFindsById()
    {
        const auto view = [](const char *id, const char *cmd) {
            return std::make_shared<const SessionView>(QString::fromLatin1(id), QString::fromLatin1(cmd), QString(), 0,
                                                       SessionStatus::running);
        };
        SessionMap map;
        for (const char *id : {"a", "b", "c", "d"})
            map.put(view(id, "one"));
        const SessionMap before = map;
        QVERIFY(map.remove(QStringLiteral("b")));
        QVERIFY(!map.remove(QStringLiteral("b")));
        QVERIFY(!map.contains(QStringLiteral("b")));
        QVERIFY(!map.value(QStringLiteral("b")));
        QCOMPARE(map.value(QStringLiteral("d"))->id(), QStringLiteral("d"));
        map.put(view("c", "two"));
        map.put(view("b", "two"));
        QCOMPARE(map.ids(), (QStringList{"a", "c", "d", "b"}));
        QCOMPARE(map.value(QStringLiteral("c"))->cmd(), QStringLiteral("two"));
        QVERIFY(map.remove(QStringLiteral("a")));
        QVERIFY(map.remove(QStringLiteral("d")));
        QCOMPARE(map.ids(), (QStringList{"c", "b"}));
        QCOMPARE(map.value(QStringLiteral("b"))->cmd(), QStringLiteral("two"));
        QCOMPARE(map.size(), 2);
        // The original is untouched.
        QCOMPARE(before.ids(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(before.value(QStringLiteral("c"))->cmd(), QStringLiteral("one"));
        QVERIFY(before.contains(QStringLiteral("b")));
    }

    void copyWithKeepsUnsetFields()
    {
        const SessionMap base = baseMap();
        const SessionViewPtr b = base.value(QStringLiteral("s-bbbbbb"));
        SessionView::Changes c;
        c.exitCode = 3;
        const SessionViewPtr next = b->copyWith(c);
        QVERIFY(next->status() == SessionStatus::waiting);
        QCOMPARE(next->name(), QStringLiteral("fix"));
        QCOMPARE(next->hooks(), std::optional<QString>(QStringLiteral("claude")));
        QCOMPARE(next->exitCode(), std::optional<int64_t>(3));
        QVERIFY(next->ask() == b->ask());
        QVERIFY(next->last() == b->last());
        QVERIFY(!b->exitCode()); // the original stays as it was
        QVERIFY(!b->withAsk(std::nullopt)->ask());
        QVERIFY(b->ask().has_value());
    }

    void askFromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // kind|text|tool|at, or "none"
        QTest::newRow("fraction truncated") << R"({"kind":"input","text":"Name?","at":1.5e12})"
                                            << "AskKind.input|Name?|-|1500000000000";
        QTest::newRow("permission with tool") << R"({"kind":"permission","text":"Run","tool":"Bash","at":7})"
                                              << "AskKind.permission|Run|Bash|7";
        QTest::newRow("empty tool is none") << R"({"kind":"done","text":"","tool":"","at":1})"
                                            << "AskKind.done||-|1";
        QTest::newRow("unknown kind") << R"({"kind":"question","text":"x","at":1})"
                                      << "none";
        QTest::newRow("text missing") << R"({"kind":"input","at":1})"
                                      << "none";
        QTest::newRow("at a string") << R"({"kind":"input","text":"x","at":"1"})"
                                     << "none";
        QTest::newRow("at beyond 64 bits") << R"({"kind":"input","text":"x","at":1e30})"
                                           << "none";
        QTest::newRow("tool a number") << R"({"kind":"input","text":"x","tool":5,"at":1})"
                                       << "none";
        QTest::newRow("not an object") << R"([1,2])"
                                       << "none";
    }

    void askFromJson()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto ask = Ask::fromJson(wire::parse(json.toUtf8()));
        if (expected == QLatin1String("none")) {
            QVERIFY(!ask);
            return;
        }
        QVERIFY(ask);
        QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                     .arg(toString(ask->kind), ask->text, ask->tool.value_or(QStringLiteral("-")))
                     .arg(ask->at),
                 expected);
    }

    void valueEquality()
    {
        const Ask a{AskKind::input, QStringLiteral("x"), std::nullopt, 1};
        Ask b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.tool = QStringLiteral("t");
        QVERIFY(!(a == b));
        b = a;
        b.at = 2;
        QVERIFY(!(a == b));
        const SessionLast l1{true, QStringLiteral("x"), 1, 2};
        SessionLast l2 = l1;
        QVERIFY(l1 == l2);
        QCOMPARE(qHash(l1), qHash(l2));
        l2.n = 3;
        QVERIFY(!(l1 == l2));
        QCOMPARE(toString(SessionStatus::crashed), QStringLiteral("SessionStatus.crashed"));
        QCOMPARE(toString(AskKind::permission), QStringLiteral("AskKind.permission"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSessionView)
#include "tst_session_view.moc"
