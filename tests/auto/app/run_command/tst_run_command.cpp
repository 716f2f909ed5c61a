// The run command started again and again over the same data, as a user does: the first start
// signs in with the demo account the command prints and adds this computer's passkey, the
// second comes straight to the console and signs out, the third signs in again with the e-mail
// and password (the passkey from the first start answers). Each start has its fleet of two
// machines and shows the program's pages with no prompt of the system in between: there is a
// display but no session bus, so the command brings its own, with a login keyring kept in the
// data folder.

#include "common/test_main.h"
#include "support/probe_driver.h"
#include "support/qml_errors/qml_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmar::testing;

namespace {

// One start of the run command, with the program's probe on `socket`.
class RunCommand
{
public:
    RunCommand(const QString &data, const QString &socket)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(QUENMAR_BINARY_DIR));
        env.insert(QStringLiteral("RUN_DATA"), data);
        env.insert(QStringLiteral("QUENMAR_WINDOW_PROBE"), socket);
        env.insert(QStringLiteral("QUENMAR_REDUCED_MOTION"), QStringLiteral("1"));
        // A display, and no desktop session around it.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        m_process.start(QStringLiteral("bash"), {QStringLiteral(QUENMAR_SOURCE_DIR "/scripts/start.sh")});
    }
    ~RunCommand()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QProcess &process() { return m_process; }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestRunCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstStartSignsInAndAddsPasskey();
    void secondStartShowsConsoleAndSignsOut();
    void thirdStartSignsInWithPasskey();
    void cleanup();

private:
    // Starts the run command and waits for the program's first place; reads the demo account
    // from what the command printed.
    bool start();
    // Quits with the menu's key: the program and the command end, the fleet with them.
    bool quit();
    // The console with both machines of the fleet listed and linked.
    bool consoleWithFleet();
    bool signIn();
    bool noSystemPrompt();

    QTemporaryDir m_data;
    QTemporaryDir m_socketDir;
    std::unique_ptr<RunCommand> m_run;
    std::unique_ptr<ProbeDriver> m_driver;
    QString m_email;
    QString m_password;
};

void TestRunCommand::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (scripts/setup.sh)");
    QVERIFY(m_data.isValid() && m_socketDir.isValid());
}

void TestRunCommand::cleanup()
{
    // The run command's program prints no fault of its own QML on the way.
    if (m_run) {
        const QStringList errors = ownQmlErrors(m_run->output());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
}

bool TestRunCommand::start()
{
    m_run = std::make_unique<RunCommand>(m_data.path(), m_socketDir.filePath(QStringLiteral("probe")));
    RunCommand *run = m_run.get();
    m_driver = std::make_unique<ProbeDriver>([run] { return run->output(); });
    // The command names the demo account once its fleet is up; the program starts after that.
    if (!waitUntil(
            [run] { return run->output().contains("service:") || run->process().state() == QProcess::NotRunning; },
            120000)) {
        qWarning("the run command did not start its fleet:\n%s", m_run->output().constData());
        return false;
    }
    if (!m_driver->connect(
            m_socketDir.filePath(QStringLiteral("probe")),
            [run] { return run->process().state() != QProcess::NotRunning; }, 120000)) {
        qWarning("the program's probe did not answer:\n%s", m_run->output().constData());
        return false;
    }
    // The command printed the demo account: "service:  <url>  (<e-mail> / <password>…)".
    static const QRegularExpression account(QStringLiteral("^service: +\\S+ +\\((\\S+) / ([^,)]+)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = account.match(QString::fromUtf8(m_run->output()));
    if (!match.hasMatch()) {
        qWarning("no demo account in what the run command printed:\n%s", m_run->output().constData());
        return false;
    }
    m_email = match.captured(1);
    m_password = match.captured(2);
    return m_driver->waitScreen(
        [](const Screen &s) { return s.active && !s.location.isEmpty() && s.location != QLatin1String("/"); },
        "the active window on a first place", 60000);
}

bool TestRunCommand::quit()
{
    if (!pressKeys(QStringLiteral("ctrl+shift+q")))
        return false;
    if (!waitUntil([&] { return m_run->process().state() == QProcess::NotRunning; }, 30000)) {
        qWarning("the run command did not end after Ctrl+Shift+Q:\n%s", m_run->output().constData());
        return false;
    }
    return m_run->process().exitStatus() == QProcess::NormalExit && m_run->process().exitCode() == 0;
}

bool TestRunCommand::consoleWithFleet()
{
    // The machines place lists both machines, linked to the service (this computer is not
    // enrolled on them: that is the machines' own step).
    if (!m_driver->click(QStringLiteral("nav-machines")))
        return false;
    return m_driver->waitScreen(
        [](const Screen &s) {
            int linked = 0;
            for (const QJsonValue &v : s.items) {
                const QJsonObject o = v.toObject();
                const QString description = o.value(QStringLiteral("description")).toString();
                if (o.value(QStringLiteral("name")).toString().startsWith(QLatin1String("machine-row-"))
                    && (description.startsWith(QLatin1String("online"))
                        || description.contains(QLatin1String("not enrolled"))))
                    ++linked;
            }
            return linked == 2;
        },
        "both machines of the fleet linked", 60000);
}

bool TestRunCommand::signIn()
{
    return m_driver->typeInto(QStringLiteral("login-email"), m_email)
        && m_driver->typeInto(QStringLiteral("login-password"), m_password)
        && m_driver->click(QStringLiteral("login-submit"));
}

bool TestRunCommand::noSystemPrompt()
{
    // The keyring asks through a window of its own (gcr-prompter): none came up.
    const QString found = quenmar::testing::keyringPromptWindow();
    if (!found.isEmpty())
        qWarning("a system prompt is open: window %s", qPrintable(found));
    return found.isEmpty();
}

void TestRunCommand::firstStartSignsInAndAddsPasskey()
{
    QVERIFY(start());
    QVERIFY(m_driver->waitScreen([](const Screen &s) { return s.location == QLatin1String("/login"); }, "/login"));
    QVERIFY(signIn());
    // The demo account has no passkey yet: this computer becomes one.
    QVERIFY(
        m_driver->waitScreen([](const Screen &s) { return s.location == QLatin1String("/enroll"); }, "/enroll", 30000));
    QVERIFY(m_driver->click(QStringLiteral("enroll-passkey")));
    QVERIFY(m_driver->waitScreen(
        [](const Screen &s) { return s.text(QStringLiteral("enroll-codes")).split(QLatin1Char('\n')).size() == 10; },
        "ten recovery codes", 30000));
    QVERIFY(m_driver->click(QStringLiteral("enroll-codes-saved")));
    QVERIFY(m_driver->waitScreen([](const Screen &s) { return s.location.startsWith(QLatin1String("/machines")); },
                                 "the console"));
    QVERIFY(consoleWithFleet());
    QVERIFY(noSystemPrompt());
    QVERIFY(quit());
    // The keyring the command brought keeps its data in the data folder.
    QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("keyring/keyrings/login.keyring"))));
}

void TestRunCommand::secondStartShowsConsoleAndSignsOut()
{
    QVERIFY(start());
    QStringList seen;
    // Still signed in: the console, never the sign-in.
    QVERIFY(m_driver->waitScreen(
        [&](const Screen &s) {
            seen << s.location;
            return s.location.startsWith(QLatin1String("/machines"));
        },
        "the console", 60000));
    QVERIFY2(!seen.contains(QStringLiteral("/login")), qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY(consoleWithFleet());
    QVERIFY(m_driver->click(QStringLiteral("nav-account")));
    QVERIFY(m_driver->click(QStringLiteral("nav-sign-out")));
    QVERIFY(m_driver->waitScreen([](const Screen &s) { return s.location == QLatin1String("/login"); },
                                 "/login after signing out"));
    QVERIFY(noSystemPrompt());
    QVERIFY(quit());
}

void TestRunCommand::thirdStartSignsInWithPasskey()
{
    QVERIFY(start());
    QVERIFY(
        m_driver->waitScreen([](const Screen &s) { return s.location == QLatin1String("/login"); }, "/login", 60000));
    QVERIFY(signIn());
    // The passkey of the first start answers: no enrolment page, no recovery code, no prompt.
    QStringList seen;
    QVERIFY(m_driver->waitScreen(
        [&](const Screen &s) {
            seen << s.location;
            return s.location.startsWith(QLatin1String("/machines"));
        },
        "the console", 30000));
    QVERIFY2(!seen.contains(QStringLiteral("/enroll")), qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY(consoleWithFleet());
    QVERIFY(noSystemPrompt());
    QVERIFY(quit());
}

QUENMAR_TEST_MAIN(TestRunCommand)

#include "tst_run_command.moc"
