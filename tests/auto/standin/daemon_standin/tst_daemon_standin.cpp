// Daemons paired with and connected to the real stand-in service: pairing, the machine list,
// and a terminal session used through the service's relay by a client link with a ticket.

#include "common/test_main.h"
#include "support/daemon_harness.h"
#include "support/standin/standin_fixture.h"

#include <QUrlQuery>

using namespace harness;
namespace st = quenmar::standin::test;

class DaemonStandin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairRunAndUseThroughRelay();
};

void DaemonStandin::pairRunAndUseThroughRelay()
{
    st::StandinProcess service;
    QVERIFY2(service.start(), service.output().constData());
    st::HttpClient http(service.baseUrl);
    const st::HttpAnswer signup =
        http.post(QStringLiteral("/api/signup"), {{"email", "fleet@example.test"}, {"password", "correct horse"}});
    QVERIFY(signup.ok());
    const QString token = st::qs(signup.text("token"));

    // Two machines make a fleet on this computer.
    DaemonProcess first, second;
    for (DaemonProcess *d : {&first, &second}) {
        const st::HttpAnswer pairing = http.post(QStringLiteral("/api/pair"), {{"label", ""}}, token);
        QVERIFY(pairing.ok());
        const QString code = st::qs(pairing.text("code"));
        const auto [rc, out] =
            runTool({QStringLiteral("pair"), QStringLiteral("--server"), service.baseUrl, QStringLiteral("--code"),
                     code, QStringLiteral("--data"), d->data(), QStringLiteral("--label"),
                     d == &first ? QStringLiteral("one") : QStringLiteral("two")});
        QVERIFY2(rc == 0, out.constData());
        // A code works once.
        const auto [again, why] = runTool({QStringLiteral("pair"), QStringLiteral("--server"), service.baseUrl,
                                           QStringLiteral("--code"), code, QStringLiteral("--data"), d->data()});
        QVERIFY(again != 0);
        QVERIFY(QFile::exists(d->data() + QStringLiteral("/machine.json")));
    }

    QWebSocket ws;
    std::vector<QByteArray> received;
    QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [&](const QByteArray &m) { received.push_back(m); });

    QFile record(first.data() + QStringLiteral("/machine.json"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray recordBytes = record.readAll();
    const Json machine = Json::parse(recordBytes.constBegin(), recordBytes.constEnd());
    const QString machineId = QString::fromStdString(machine["machine_id"].get<std::string>());
    Client client(Pipe{[&](const QByteArray &f) { ws.sendBinaryMessage(f); }, &received}, machineId);
    QCOMPARE(runTool({QStringLiteral("enrol"), QStringLiteral("--data"), first.data(), QStringLiteral("--device"),
                      client.deviceB64()})
                 .first,
             0);

    first.start(service.baseUrl);
    second.start(QString()); // the paired server is remembered
    QVERIFY(harness::waitUntil([&] {
        const Json list = http.get(QStringLiteral("/api/machines"), token).body;
        if (!list.is_object() || !list["machines"].is_array() || list["machines"].size() != 2)
            return false;
        for (const Json &m : list["machines"]) {
            if (!m["last_seen"].is_number() || m.value("build", std::string()) != "0.1.0")
                return false;
        }
        return true;
    }));

    // A client link with a ticket, as the application opens it.
    const QString ticket =
        st::qs(http.post(QStringLiteral("/api/ticket"), {{"machine", machineId.toStdString()}}, token).text("ticket"));
    QVERIFY(!ticket.isEmpty());
    QUrl url(service.baseUrl);
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/term"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("machine"), machineId);
    q.addQueryItem(QStringLiteral("ticket"), ticket);
    url.setQuery(q);
    ws.open(url);
    QVERIFY(harness::waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    QVERIFY(harness::waitUntil([&] {
        return http.get(QStringLiteral("/standin/relay?machine=") + machineId, token).body.value("daemon", false);
    }));

    const QString id = QStringLiteral("s-relay1");
    ws.sendBinaryMessage(qr::encodeFrame(16, id, {}));
    const size_t since = client.mark();
    client.cmd(id, OJson{{"t", "start"}, {"cmd", ""}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(client.waitKind(QStringLiteral("started"), since, id));
    auto ch = client.attach(id);
    QVERIFY(ch);
    client.input(*ch, "echo relayed-$((40+2))\r");
    QVERIFY(client.waitText(*ch, "relayed-42"));

    // The session list comes back through the relay too.
    const size_t listed = client.mark();
    client.cmd(QString(), OJson{{"t", "list"}});
    const auto sessions = client.waitKind(QStringLiteral("sessions"), listed);
    QVERIFY(sessions);
    QCOMPARE(sessions->msg["sessions"].size(), size_t(1));
}

QUENMAR_TEST_GUILESS_MAIN(DaemonStandin)
#include "tst_daemon_standin.moc"
