// The workspace document: reading its JSON, the pure edits (which never change their input),
// ids, and the blob's failures.

#include "common/test_main.h"
#include "core/crypto/primitives.h"
#include "core/sync/sync_errors.h"
#include "core/sync/workspace_doc.h"
#include "core/wire/strict_json.h"

#include <QRegularExpression>
#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::WorkspaceDoc)

namespace {

Workspace ws(const char *id, int64_t position, const char *name = "", const char *color = "")
{
    return Workspace{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(color), position};
}

WorkspaceDoc docOf(QList<Workspace> workspaces, QMap<QString, QString> members = {})
{
    return WorkspaceDoc{std::move(workspaces), std::move(members)};
}

QString positions(const WorkspaceDoc &doc)
{
    QStringList out;
    for (const Workspace &w : doc.workspaces)
        out.append(w.id + QLatin1Char('@') + QString::number(w.position));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestWorkspaceDoc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<WorkspaceDoc>("doc");
        QTest::newRow("positions 3, 1, 2 read in order") << QByteArray(
            R"({"v":1,"workspaces":[{"id":"c","position":3},{"id":"a","position":1},{"id":"b","position":2}],"members":{}})")
                                                         << docOf({ws("a", 1), ws("b", 2), ws("c", 3)});
        QTest::newRow("equal positions keep their order")
            << QByteArray(R"({"workspaces":[{"id":"x","position":1},{"id":"y","position":0},{"id":"z","position":1}]})")
            << docOf({ws("y", 0), ws("x", 1), ws("z", 1)});
        QTest::newRow("no lists") << QByteArray(R"({"v":1})") << WorkspaceDoc{};
        QTest::newRow("null lists") << QByteArray(R"({"workspaces":null,"members":null})") << WorkspaceDoc{};
        QTest::newRow("defaults") << QByteArray(
            R"({"workspaces":[{"id":"a"},{"id":"b","name":null,"color":null,"position":null}]})")
                                  << docOf({ws("a", 0), ws("b", 0)});
        QTest::newRow("all fields, fractional position")
            << QByteArray("{\"workspaces\":[{\"id\":\"a\",\"name\":\"Ops\",\"color\":\"#123456\",\"position\":2.7}]}")
            << docOf({ws("a", 2, "Ops", "#123456")});
        QTest::newRow("non-text members skipped")
            << QByteArray(R"({"workspaces":[],"members":{"s1":"a","s2":3,"s3":null,"s4":["a"],"s5":"b"}})")
            << docOf({}, {{QStringLiteral("s1"), QStringLiteral("a")}, {QStringLiteral("s5"), QStringLiteral("b")}});
        QTest::newRow("unknown version read alike")
            << QByteArray(R"({"v":7,"workspaces":[{"id":"a"}]})") << docOf({ws("a", 0)});
    }

    void reads()
    {
        QFETCH(QByteArray, text);
        QFETCH(WorkspaceDoc, doc);
        QCOMPARE(WorkspaceDoc::fromJson(wire::parse(text)), doc);
    }

    void damagedDocumentsFail_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("entry without id") << QByteArray(R"({"workspaces":[{"id":"a"},{"name":"x"}]})");
        QTest::newRow("id not text") << QByteArray(R"({"workspaces":[{"id":7}]})");
        QTest::newRow("entry not an object") << QByteArray(R"({"workspaces":["a"]})");
        QTest::newRow("name not text") << QByteArray(R"({"workspaces":[{"id":"a","name":5}]})");
        QTest::newRow("position not a number") << QByteArray(R"({"workspaces":[{"id":"a","position":"1"}]})");
        QTest::newRow("workspaces not a list") << QByteArray(R"({"workspaces":{}})");
        QTest::newRow("members not an object") << QByteArray(R"({"members":[]})");
        QTest::newRow("not an object") << QByteArray(R"([1])");
    }

    void damagedDocumentsFail()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(SyncFormatError, WorkspaceDoc::fromJson(wire::parse(text)));
    }

    void writtenJsonReadsBack()
    {
        const WorkspaceDoc doc =
            docOf({ws("b", 0, "B", "#000000"), ws("a", 4, "A\u00e9")},
                  {{QStringLiteral("s2"), QStringLiteral("a")}, {QStringLiteral("s1"), QStringLiteral("b")}});
        QCOMPARE(WorkspaceDoc::fromJson(wire::parse(wire::dump(doc.toJson()))), doc);
        QCOMPARE(wire::dump(WorkspaceDoc{}.toJson()), QByteArray(R"({"v":1,"workspaces":[],"members":{}})"));
    }

    // Each edit returns the expected document and leaves its input as it was.
    void edits_data()
    {
        QTest::addColumn<WorkspaceDoc>("input");
        QTest::addColumn<std::function<WorkspaceDoc(const WorkspaceDoc &)>>("edit");
        QTest::addColumn<WorkspaceDoc>("expected");
        using Edit = std::function<WorkspaceDoc(const WorkspaceDoc &)>;
        const QMap<QString, QString> members{{QStringLiteral("s1"), QStringLiteral("a")},
                                             {QStringLiteral("s2"), QStringLiteral("b")},
                                             {QStringLiteral("s3"), QStringLiteral("a")}};
        const WorkspaceDoc abc = docOf({ws("a", 0), ws("b", 1), ws("c", 2)}, members);

        QTest::newRow("add to empty takes 0")
            << WorkspaceDoc{} << Edit([](const WorkspaceDoc &d) { return addWorkspaceDoc(d, "N", "#111111", "n"); })
            << docOf({ws("n", 0, "N", "#111111")});
        QTest::newRow("add after remove takes a free position")
            << docOf({ws("a", 0), ws("c", 2)})
            << Edit([](const WorkspaceDoc &d) { return addWorkspaceDoc(d, "", "", "n"); })
            << docOf({ws("a", 0), ws("c", 2), ws("n", 3)});
        QTest::newRow("rename") << abc
                                << Edit([](const WorkspaceDoc &d) { return renameWorkspaceDoc(d, "b", "Build"); })
                                << docOf({ws("a", 0), ws("b", 1, "Build"), ws("c", 2)}, members);
        QTest::newRow("rename unknown id")
            << abc << Edit([](const WorkspaceDoc &d) { return renameWorkspaceDoc(d, "x", "X"); }) << abc;
        QTest::newRow("recolor") << abc
                                 << Edit([](const WorkspaceDoc &d) { return recolorWorkspaceDoc(d, "c", "#abcdef"); })
                                 << docOf({ws("a", 0), ws("b", 1), ws("c", 2, "", "#abcdef")}, members);
        QTest::newRow("remove keeps other positions and drops its members")
            << abc << Edit([](const WorkspaceDoc &d) { return removeWorkspaceDoc(d, "b"); })
            << docOf({ws("a", 0), ws("c", 2)},
                     {{QStringLiteral("s1"), QStringLiteral("a")}, {QStringLiteral("s3"), QStringLiteral("a")}});
        QTest::newRow("move first after last renumbers")
            << docOf({ws("a", 1), ws("b", 2), ws("c", 3)})
            << Edit([](const WorkspaceDoc &d) { return moveWorkspaceDoc(d, "a", "c", Side::after); })
            << docOf({ws("b", 0), ws("c", 1), ws("a", 2)});
        QTest::newRow("move before") << abc << Edit([](const WorkspaceDoc &d) {
            return moveWorkspaceDoc(d, "c", "a", Side::before);
        }) << docOf({ws("c", 0), ws("a", 1), ws("b", 2)}, members);
        QTest::newRow("move onto itself still renumbers")
            << docOf({ws("a", 5), ws("b", 9)})
            << Edit([](const WorkspaceDoc &d) { return moveWorkspaceDoc(d, "a", "a", Side::after); })
            << docOf({ws("a", 0), ws("b", 1)});
        QTest::newRow("move of a damaged document loses no workspace")
            << docOf({ws("a", 0, "one"), ws("b", 1), ws("a", 2, "two")})
            << Edit([](const WorkspaceDoc &d) { return moveWorkspaceDoc(d, "a", "b", Side::after); })
            << docOf({ws("b", 0), ws("a", 1, "one"), ws("a", 2, "two")});
        QTest::newRow("moveSession into a workspace")
            << abc << Edit([](const WorkspaceDoc &d) { return setWorkspaceMember(d, "s2", QStringLiteral("c")); })
            << docOf({ws("a", 0), ws("b", 1), ws("c", 2)},
                     {{QStringLiteral("s1"), QStringLiteral("a")},
                      {QStringLiteral("s2"), QStringLiteral("c")},
                      {QStringLiteral("s3"), QStringLiteral("a")}});
        QTest::newRow("moveSession to none")
            << abc << Edit([](const WorkspaceDoc &d) { return setWorkspaceMember(d, "s1", std::nullopt); })
            << docOf({ws("a", 0), ws("b", 1), ws("c", 2)},
                     {{QStringLiteral("s2"), QStringLiteral("b")}, {QStringLiteral("s3"), QStringLiteral("a")}});
    }

    void edits()
    {
        QFETCH(WorkspaceDoc, input);
        QFETCH(std::function<WorkspaceDoc(const WorkspaceDoc &)>, edit);
        QFETCH(WorkspaceDoc, expected);
        const WorkspaceDoc before = input;
        const WorkspaceDoc out = edit(input);
        QCOMPARE(positions(out), positions(expected));
        QCOMPARE(out, expected);
        QCOMPARE(input, before);
    }

    // Stored positions of any size read within the safe range; a tab added to such a document
    // goes last, also once the document is written and read again.
    void outsizedPositions_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("added");
        const QString max = QString::number(kMaxWorkspacePosition);
        QTest::newRow("largest signed 64-bit")
            << QByteArray(R"({"workspaces":[{"id":"a","position":0},{"id":"b","position":9223372036854775807}]})")
            << QStringLiteral("a@0 b@%1").arg(max) << QStringLiteral("a@0 b@%1 n@%1").arg(max);
        QTest::newRow("beyond 64 bits unsigned")
            << QByteArray(R"({"workspaces":[{"id":"b","position":18446744073709551615},{"id":"a","position":3}]})")
            << QStringLiteral("a@3 b@%1").arg(max) << QStringLiteral("a@3 b@%1 n@%1").arg(max);
        QTest::newRow("huge fraction") << QByteArray(
            R"({"workspaces":[{"id":"b","position":1e300},{"id":"a","position":1}]})")
                                       << QStringLiteral("a@1 b@%1").arg(max)
                                       << QStringLiteral("a@1 b@%1 n@%1").arg(max);
        QTest::newRow("largest negative")
            << QByteArray(R"({"workspaces":[{"id":"a","position":-9223372036854775808},{"id":"b","position":-1e300}]})")
            << QStringLiteral("a@-%1 b@-%1").arg(max) << QStringLiteral("a@-%1 b@-%1 n@0").arg(max);
        QTest::newRow("at the bound") << QByteArray(R"({"workspaces":[{"id":"a","position":9007199254740990}]})")
                                      << QStringLiteral("a@9007199254740990")
                                      << QStringLiteral("a@9007199254740990 n@%1").arg(max);
    }

    void outsizedPositions()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        QFETCH(QString, added);
        const WorkspaceDoc doc = WorkspaceDoc::fromJson(wire::parse(text));
        QCOMPARE(positions(doc), read);
        const WorkspaceDoc grown = addWorkspaceDoc(doc, "", "", "n");
        QCOMPARE(positions(grown), added);
        const WorkspaceDoc again = WorkspaceDoc::fromJson(wire::parse(wire::dump(grown.toJson())));
        QCOMPARE(positions(again), added);
        QCOMPARE(again.workspaces.constLast().id, QStringLiteral("n"));
    }

    void addAfterRemoveGivesNoDuplicatePosition()
    {
        WorkspaceDoc doc;
        doc = addWorkspaceDoc(doc, "", "", "a");
        doc = addWorkspaceDoc(doc, "", "", "b");
        doc = addWorkspaceDoc(doc, "", "", "c");
        doc = removeWorkspaceDoc(doc, "a");
        doc = addWorkspaceDoc(doc, "", "", "d");
        QCOMPARE(positions(doc), QStringLiteral("b@1 c@2 d@3"));
    }

    void workspaceOfTakesTheLastWithTheId()
    {
        const WorkspaceDoc doc =
            docOf({ws("a", 0, "first"), ws("a", 1, "second"), ws("b", 2)},
                  {{QStringLiteral("s1"), QStringLiteral("a")}, {QStringLiteral("s2"), QStringLiteral("gone")}});
        QCOMPARE(doc.workspaceOf("s1")->name, QStringLiteral("second"));
        QVERIFY(!doc.workspaceOf("s2"));
        QVERIFY(!doc.workspaceOf("s3"));
    }

    void newIdsAreFifteenCharacters()
    {
        static const QRegularExpression shape(QStringLiteral("^ws-[0-9a-f]{12}$"));
        const QString a = newWorkspaceId();
        QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != newWorkspaceId());
    }

    void blobFailures_data()
    {
        QTest::addColumn<QString>("blob");
        QTest::addColumn<bool>("formatError");
        const QByteArray key(32, '\x07');
        const QByteArray aad = workspaceAad(QStringLiteral("m1"));
        QTest::newRow("not base64") << QStringLiteral("***") << true;
        QTest::newRow("too short to open") << crypto::b64("short") << false;
        QTest::newRow("another key") << crypto::b64(crypto::seal(QByteArray(32, '\x08'), "{}", aad)) << false;
        QTest::newRow("another machine") << crypto::b64(crypto::seal(key, "{}", workspaceAad(QStringLiteral("m2"))))
                                         << false;
        QTest::newRow("opens, not UTF-8") << crypto::b64(crypto::seal(key, "{\"v\":\"\xff\"}", aad)) << true;
        QTest::newRow("opens, not JSON") << crypto::b64(crypto::seal(key, "{\"v\":", aad)) << true;
        QTest::newRow("opens, entry without id")
            << crypto::b64(crypto::seal(key, R"({"workspaces":[{}]})", aad)) << true;
    }

    void blobFailures()
    {
        QFETCH(QString, blob);
        QFETCH(bool, formatError);
        const QByteArray key(32, '\x07');
        if (formatError)
            QVERIFY_THROWS_EXCEPTION(SyncFormatError, decryptWorkspaceBlob(key, QStringLiteral("m1"), blob));
        else
            QVERIFY(!decryptWorkspaceBlob(key, QStringLiteral("m1"), blob).has_value());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestWorkspaceDoc)
#include "tst_workspace_doc.moc"
