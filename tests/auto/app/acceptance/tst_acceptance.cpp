// The whole program as a user meets it: the real quenmar (host and application library) against
// the stand-in service and machines, on a virtual X server with a throw-away keyring, driven only
// by real pointer and keyboard input through xdotool. What the test sees it reads through the
// program's read-only window probe (positions, texts, the location, terminal lines); it never
// acts through it. Steps, in order, each building on the last:
//   sign up and enrol the passkey; pair two machines with the command the sheet shows; enrol
//   this computer with the command shown; open a shell from the "New session" sheet, type
//   `echo hello` into its terminal and see the answer; start the agent simulator and answer it
//   from the agents page; open the waiting agent by a click on its question (agents page and
//   machine view); reply from its pane in the dark theme with Return; open the machine bar's
//   actions and ports sheets; drop a file on the shell's pane from another program and see the path
//   it was uploaded to typed at the prompt; upload a file from the files dock through "Browse
//   files…" and the file chooser; unlock the new account's pins with its password, start a shell
//   and pin it; put the first machine's panes in another order in its grid; rest the pointer on
//   the grid's columns picker, then on "New" beside it (one tooltip at a time, none over the
//   control under the pointer); type into a sheet
//   opened over a terminal (nothing reaches the terminal); come back to a pane this screen sized
//   (no foreign-size notice, drawn at full scale); pin the first shell too and type into both
//   terminals on the pinned wall, then go back to the machine view through a pane's machine link
//   (the same terminal, live, at this screen's size); let another screen of the account size
//   that shell (the pane shows it scaled under the notice, and a click on the notice takes the
//   size back); quit with Ctrl+Shift+Q and start again, still signed in with the pins, the
//   waiting agent's question and the pane order kept; sign out, lock the keyring and sign in,
//   cancel the keyring's own password prompt (the page says the keyring is locked), then sign
//   in again once the keyring service has restarted unlocked.
// Every wait polls the probe (or a process) until the screen shows what the step expects.

#include "common/test_main.h"
#include "core/crypto/device.h"
#include "core/crypto/tofu.h"
#include "core/relay/relay.h"
#include "core/session/terminal_session.h"
#include "core/storage/key_value_store.h"

#include "support/qml_errors/qml_errors.h"
#include "support/standin/standin_rig.h"
#include "support/test_keyring/test_keyring.h"
#include "support/wait.h"

#include "support/probe_driver.h"
#include "support/x_input.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using quenmar::testing::clickAt;
using quenmar::testing::dragWithPointer;
using quenmar::testing::keyringPromptWindow;
using quenmar::testing::ownQmlErrors;
using quenmar::testing::pressKeys;
using quenmar::testing::rectOf;
using quenmar::testing::Screen;
using quenmar::testing::StandinRig;
using quenmar::testing::typeText;
using quenmar::testing::waitUntil;
using quenmar::testing::xdotool;

namespace {

// The program under test: started as a user starts it, with the probe's socket named.
class Program
{
public:
    Program(const QString &apiBase, const QString &fleet, const QString &socket) : m_socketName(socket)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENMAR_API_BASE"), apiBase);
        env.insert(QStringLiteral("QUENMAR_WINDOW_PROBE"), socket);
        env.insert(QStringLiteral("QUENMAR_FLEET"), fleet);
        // Animations end at once, so a control stands still where the probe saw it.
        env.insert(QStringLiteral("QUENMAR_REDUCED_MOTION"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        m_process.start(QStringLiteral(QUENMAR_BINARY_DIR "/bin/quenmar"), {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool connectProbe()
    {
        return m_probe.connect(m_socketName, [this] { return m_process.state() != QProcess::NotRunning; });
    }

    std::optional<QJsonObject> ask(const char *question) { return m_probe.ask(question); }
    Screen screen() { return m_probe.screen(); }
    quenmar::testing::ProbeDriver &probe() { return m_probe; }

    QProcess &process() { return m_process; }
    QByteArray output() const { return m_output; }
    // What the program printed since the last call.
    QByteArray takeNewOutput()
    {
        m_output += m_process.readAll();
        const QByteArray out = m_output.mid(m_taken);
        m_taken = m_output.size();
        return out;
    }
    // The first report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer in the
    // program's output (the test command runs the program built with them), empty without one.
    QByteArray sanitizerReport() const
    {
        for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
            if (const qsizetype at = m_output.indexOf(mark); at >= 0)
                return m_output.mid(std::max<qsizetype>(0, at - 300), 6000);
        }
        return {};
    }

private:
    QString m_socketName;
    QProcess m_process;
    quenmar::testing::ProbeDriver m_probe{[this] { return m_output; }};
    QByteArray m_output;
    qsizetype m_taken = 0;
};

// A picture of the program's window as the X server shows it, for looking at after the run:
// build/acceptance/<name>.png.
void picture(const QRect &window, const QString &name)
{
    QDir().mkpath(QStringLiteral(QUENMAR_BINARY_DIR "/acceptance"));
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
    if (shot.isNull() || !shot.save(QStringLiteral(QUENMAR_BINARY_DIR "/acceptance/%1.png").arg(name)))
        qWarning("no picture of %s", qPrintable(name));
}

// How many pixels inside `area` (screen coordinates) stand out from its most common shade by
// at least a third of the range: the strokes of text that can be read there.
int legiblePixels(const QRect &area)
{
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QHash<int, int> shades;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            ++shades[qGray(shot.pixel(x, y))];
    }
    int ground = 0;
    for (auto it = shades.cbegin(); it != shades.cend(); ++it)
        ground = it.value() > shades.value(ground) ? it.key() : ground;
    int count = 0;
    for (auto it = shades.cbegin(); it != shades.cend(); ++it)
        count += std::abs(it.key() - ground) >= 85 ? it.value() : 0;
    return count;
}

} // namespace

class TestAcceptance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void signUpAndEnrolPasskey();
    void pairTwoMachines();
    void enrolThisComputer();
    void openSessionAndType();
    void answerAgentFromAgentsPage();
    void openAgentByItsQuestion();
    void replyFromDarkPane();
    void machineBarSheets();
    void dropFileOnPane();
    void browseFilesForUpload();
    void pinSession();
    void newTerminalInMachineView();
    void reorderPanes();
    void oneTipAtATime();
    void sheetOwnsTheKeyboard();
    void ownSizeKeptOnReturn();
    void pinnedWallKeepsTerminalsLive();
    void sizedByAnotherScreen();
    void quitAndStartAgain();
    void lockedKeyring();
    void cleanupTestCase();

private:
    bool start();
    // Waits until `ready` holds for what the window shows; the last look stays in m_screen.
    bool waitScreen(const std::function<bool(const Screen &)> &ready, const char *what, int timeoutMs = 20000);
    bool waitItem(const QString &name, int timeoutMs = 20000);
    // Waits until the item is enabled and stands still; the last look holds it.
    std::optional<QJsonObject> waitStill(const QString &name);
    // Waits for an enabled item and clicks its centre (button 3: a secondary click).
    bool click(const QString &name, int button = 1);
    bool clickItem(const QJsonObject &item, int button = 1);
    // Clicks a field, waits for its keyboard focus, types and waits to see the text in it.
    bool typeInto(const QString &name, const QString &text);
    // The add-machine sheet from `opener` to "I've paired": the label, the code, the command run
    // as shown; the machine's id.
    QString pairThroughSheet(const QString &opener, const QString &label);
    // Starts a session from the navigation column's "New session" sheet on a machine with a
    // launcher, then goes to the agents place.
    // The session's id, or an empty text.
    QString startSession(const QString &machineId, const QString &preset);
    // The sessions the machine was asked to start, in order.
    QStringList startedSessions(const QString &machineId);
    // The buffer lines of the shown terminal inside the item of that name, or nothing.
    std::optional<QStringList> terminalLines(const QString &within);
    std::optional<QJsonObject> terminalOf(const QString &within);
    // Opens the machine from the machines place; its view shows.
    bool openMachine(const QString &machineId);
    // The machine view in its grid: the panes' keys, left to right and top to bottom.
    std::optional<QStringList> gridOrder();
    // Clicks the terminal shown inside the named item once its shell prompts, types the command
    // and waits for a line that is exactly `answer`. With `clearFirst`, whatever stands at the
    // prompt goes first.
    bool runInPane(const QString &within, const QString &command, const QString &answer, bool clearFirst = true);
    // The enabled item named `name` inside the item named `container`, once it stands still.
    std::optional<QJsonObject> stillInside(const QString &container, const QString &name);
    // On the agents page: pins the session from the actions of its own row (the rows move as
    // sessions print, so the sheet is checked to be that session's, with "Pin to the top").
    bool pinFromItsRow(const QString &sessionId);

    StandinRig m_rig;
    QTemporaryDir m_socketDir;
    std::unique_ptr<Program> m_program;
    Screen m_screen;
    QString m_email;
    const QString m_password = QStringLiteral("correct horse battery");
    QStringList m_machines;
    QString m_agentSession;
    QString m_shellSession;
    QString m_echoSession;
    // One of the recovery codes the account got, for signing in as another screen would.
    QString m_recoveryCode;
    QStringList m_paneOrder;
    // Faults of our own QML the program printed, not yet reported.
    QStringList m_qmlErrors;
};

void TestAcceptance::initTestCase()
{
    QVERIFY2(QStandardPaths::findExecutable(QStringLiteral("xdotool")).size() > 0,
             "xdotool is not installed (scripts/setup.sh)");
    QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
    m_email = QStringLiteral("accept-%1@quenmar.test").arg(QRandomGenerator::global()->generate());
    QVERIFY(start());
}

void TestAcceptance::cleanupTestCase()
{
    m_program.reset();
}

void TestAcceptance::cleanup()
{
    // A fault the sanitizers saw in the program fails the step in which it happened.
    if (m_program) {
        const QByteArray report = m_program->sanitizerReport();
        QVERIFY2(report.isEmpty(), report.constData());
    }
    // What the window shows at the end of each step (the last look's frame).
    if (m_program && m_program->process().state() == QProcess::Running)
        picture(m_program->screen().window, QString::fromLatin1(QTest::currentTestFunction()));
    // No step leaves a fault of our own QML in the program's output.
    if (m_program)
        m_qmlErrors << ownQmlErrors(m_program->takeNewOutput());
    const QStringList errors = std::exchange(m_qmlErrors, {});
    QVERIFY2(errors.isEmpty(),
             qPrintable(QStringLiteral("the program printed QML errors:\n") + errors.join(QLatin1Char('\n'))));
}

bool TestAcceptance::start()
{
    // What a program that has quit printed since the last step (its own taking down included)
    // counts for the step that starts it again.
    if (m_program)
        m_qmlErrors << ownQmlErrors(m_program->takeNewOutput());
    m_program =
        std::make_unique<Program>(m_rig.baseUrl(), m_rig.fleetFolder(), m_socketDir.filePath(QStringLiteral("probe")));
    if (!m_program->connectProbe()) {
        qWarning("the program's probe did not answer:\n%s", m_program->output().constData());
        return false;
    }
    // The window is up, holds the keyboard and shows its first place.
    return waitScreen(
        [](const Screen &s) { return s.active && !s.location.isEmpty() && s.location != QLatin1String("/"); },
        "the active window on a first place");
}

// The waits and clicks are the probe driver's; the last look stays in m_screen.
bool TestAcceptance::waitScreen(const std::function<bool(const Screen &)> &ready, const char *what, int timeoutMs)
{
    const bool ok = m_program->probe().waitScreen(ready, what, timeoutMs);
    m_screen = m_program->probe().last();
    return ok;
}

bool TestAcceptance::waitItem(const QString &name, int timeoutMs)
{
    return waitScreen([&](const Screen &s) { return s.find(name).has_value(); }, qPrintable(name), timeoutMs);
}

bool TestAcceptance::clickItem(const QJsonObject &item, int button)
{
    return m_program->probe().clickItem(item, button);
}

std::optional<QJsonObject> TestAcceptance::waitStill(const QString &name)
{
    const std::optional<QJsonObject> item = m_program->probe().waitStill(name);
    m_screen = m_program->probe().last();
    return item;
}

bool TestAcceptance::click(const QString &name, int button)
{
    const bool ok = m_program->probe().click(name, button);
    m_screen = m_program->probe().last();
    return ok;
}

bool TestAcceptance::typeInto(const QString &name, const QString &text)
{
    const bool ok = m_program->probe().typeInto(name, text);
    m_screen = m_program->probe().last();
    return ok;
}

void TestAcceptance::signUpAndEnrolPasskey()
{
    QVERIFY(waitScreen([](const Screen &s) { return s.location == QLatin1String("/login"); }, "/login"));
    QVERIFY(click(QStringLiteral("login-mode-toggle")));
    QVERIFY(waitItem(QStringLiteral("login-consent")));
    QVERIFY(typeInto(QStringLiteral("login-email"), m_email));
    QVERIFY(typeInto(QStringLiteral("login-password"), m_password));
    QVERIFY(click(QStringLiteral("login-submit")));
    QVERIFY(waitScreen([](const Screen &s) { return s.location == QLatin1String("/enroll"); }, "/enroll"));

    QVERIFY(click(QStringLiteral("enroll-passkey")));
    QVERIFY(waitScreen(
        [](const Screen &s) { return s.text(QStringLiteral("enroll-codes")).split(QLatin1Char('\n')).size() == 10; },
        "ten recovery codes"));
    m_recoveryCode = m_screen.text(QStringLiteral("enroll-codes")).split(QLatin1Char('\n')).constFirst().trimmed();
    QVERIFY(click(QStringLiteral("enroll-codes-saved")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location.startsWith(QLatin1String("/machines")) && s.find(QStringLiteral("agents-empty"));
        },
        "the agents place without machines"));
    // The service holds the passkey this computer made: a password alone no longer signs in.
    const std::optional<nlohmann::json> login =
        m_rig.postAs(QString(), QStringLiteral("/api/login"),
                     {{"email", m_email.toStdString()}, {"password", m_password.toStdString()}});
    QVERIFY(login.has_value());
    QCOMPARE(login->value("twofa", false), true);
}

QString TestAcceptance::pairThroughSheet(const QString &opener, const QString &label)
{
    if (!click(opener) || !typeInto(QStringLiteral("pair-label"), label) || !click(QStringLiteral("pair-create")))
        return QString();
    if (!waitScreen(
            [](const Screen &s) {
                return s.text(QStringLiteral("pair-command")).startsWith(QLatin1String("riduvazo pair"));
            },
            "the pairing command"))
        return QString();
    const QString command = m_screen.text(QStringLiteral("pair-command"));
    // The command as the sheet shows it, run on the machine; the agent simulator answers as claude there.
    if (!m_rig.runPairingCommand(command, {QStringLiteral("--agent-as"), QStringLiteral("claude")})) {
        qWarning("%s: %s", qPrintable(command), qPrintable(m_rig.error()));
        return QString();
    }
    const QString id = m_rig.machineId(m_rig.machineCount() - 1);
    if (!click(QStringLiteral("pair-done"))
        || !waitScreen([](const Screen &s) { return !s.find(QStringLiteral("pair-done")); }, "the sheet closed"))
        return QString();
    return id;
}

void TestAcceptance::pairTwoMachines()
{
    const QString first = pairThroughSheet(QStringLiteral("Add a machine"), QStringLiteral("alpha"));
    QVERIFY(!first.isEmpty());
    QVERIFY(click(QStringLiteral("nav-machines")));
    QVERIFY(waitItem(QStringLiteral("machine-row-") + first));
    const QString second = pairThroughSheet(QStringLiteral("fleet-add-machine"), QStringLiteral("beta"));
    QVERIFY(!second.isEmpty());
    m_machines = {first, second};
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.find(QStringLiteral("machine-row-") + first) && s.find(QStringLiteral("machine-row-") + second);
        },
        "both machines"));
    QCOMPARE(m_screen.find(QStringLiteral("machine-row-") + first)->value(QStringLiteral("accessible")).toString(),
             QStringLiteral("alpha"));
    QCOMPARE(m_screen.find(QStringLiteral("machine-row-") + second)->value(QStringLiteral("accessible")).toString(),
             QStringLiteral("beta"));
    QCOMPARE(m_screen.text(QStringLiteral("machines-headline")).isEmpty(), false);
}

void TestAcceptance::enrolThisComputer()
{
    QCOMPARE(m_machines.size(), 2);
    const auto rowStatus = [](const Screen &s, const QString &id) {
        const std::optional<QJsonObject> row = s.find(QStringLiteral("machine-row-") + id);
        return row ? row->value(QStringLiteral("description")).toString() : QString();
    };
    // This computer is enrolled on neither machine yet: they keep their sessions from it.
    QVERIFY(
        waitScreen([&](const Screen &s) { return rowStatus(s, m_machines[0]).contains(QLatin1String("not enrolled")); },
                   "the first machine asking for enrolment", 30000));

    QVERIFY(click(QStringLiteral("machine-more-") + m_machines[0]));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.text(QStringLiteral("enroll-command")).startsWith(QLatin1String("riduvazo enroll "));
        },
        "the enrol command"));
    const auto [rc, out] = m_rig.runCommand(m_screen.text(QStringLiteral("enroll-command")));
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY(click(QStringLiteral("machine-try-again")));
    QVERIFY(waitScreen([&](const Screen &s) { return rowStatus(s, m_machines[0]).startsWith(QLatin1String("online")); },
                       "the first machine online", 30000));
    // The command enrolled this computer on every machine of the fleet: the second one needs
    // only another try.
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return rowStatus(s, m_machines[1]).contains(QLatin1String("not enrolled"))
                || rowStatus(s, m_machines[1]).startsWith(QLatin1String("online"));
        },
        "the second machine's state", 30000));
    if (!rowStatus(m_screen, m_machines[1]).startsWith(QLatin1String("online"))) {
        QVERIFY(click(QStringLiteral("machine-more-") + m_machines[1]));
        QVERIFY(click(QStringLiteral("machine-try-again")));
    }
    QVERIFY(waitScreen([&](const Screen &s) { return rowStatus(s, m_machines[1]).startsWith(QLatin1String("online")); },
                       "the second machine online", 30000));
    QCOMPARE(m_screen.text(QStringLiteral("machines-headline")), QStringLiteral("All 2 machines\nare online."));
}

QStringList TestAcceptance::startedSessions(const QString &machineId)
{
    // What the machines printed: `… command start on "<session>" (machine <id>)`.
    QStringList ids;
    const QString prefix = QStringLiteral("quenmar-standin-daemon: command start on \"");
    const QString suffix = QStringLiteral("\" (machine %1)").arg(machineId);
    for (const QString &line : QString::fromUtf8(m_rig.logs()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix) && line.endsWith(suffix))
            ids << line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
    }
    return ids;
}

QString TestAcceptance::startSession(const QString &machineId, const QString &preset)
{
    const qsizetype before = startedSessions(machineId).size();
    if (!click(QStringLiteral("nav-new-session")) || !click(QStringLiteral("machine-") + machineId) || !click(preset)
        || !click(QStringLiteral("new-session-start")))
        return QString();
    if (!waitUntil([&] { return startedSessions(machineId).size() > before; }, 20000)) {
        qWarning("the machine was never asked to start a session");
        return QString();
    }
    const QString started = startedSessions(machineId).constLast();
    // The sheet closes and the console opens the new session; the agents place is a shortcut
    // away.
    if (!waitScreen(
            [&](const Screen &s) {
                return !s.find(QStringLiteral("new-session-start"))
                    && s.query(QStringLiteral("open")) == machineId + QLatin1Char('|') + started;
            },
            "the sheet closed and the new session open", 30000))
        return QString();
    const bool back = pressKeys(QStringLiteral("ctrl+alt+1"))
        && waitScreen(
                          [](const Screen &s) {
                              return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
                          },
                          "the agents place");
    return back ? started : QString();
}

std::optional<QJsonObject> TestAcceptance::terminalOf(const QString &within)
{
    const std::optional<QJsonObject> answer = m_program->ask("terminals");
    if (!answer)
        return std::nullopt;
    for (const QJsonValue &v : answer->value(QStringLiteral("terminals")).toArray()) {
        const QJsonObject t = v.toObject();
        if (t.value(QStringLiteral("within")).toArray().contains(QJsonValue(within)))
            return t;
    }
    return std::nullopt;
}

std::optional<QStringList> TestAcceptance::terminalLines(const QString &within)
{
    const std::optional<QJsonObject> t = terminalOf(within);
    if (!t)
        return std::nullopt;
    QStringList lines;
    for (const QJsonValue &l : t->value(QStringLiteral("lines")).toArray())
        lines << l.toString();
    return lines;
}

void TestAcceptance::openSessionAndType()
{
    QCOMPARE(m_machines.size(), 2);
    const QString machine = m_machines[0];
    const qsizetype before = startedSessions(machine).size();
    QVERIFY(click(QStringLiteral("nav-new-session")));
    QVERIFY(click(QStringLiteral("machine-") + machine));
    QVERIFY(click(QStringLiteral("preset-shell")));
    QVERIFY(click(QStringLiteral("new-session-start")));
    QVERIFY2(waitUntil([&] { return startedSessions(machine).size() > before; }, 20000),
             "the machine was never asked to start a session");
    m_echoSession = startedSessions(machine).constLast();
    // The sheet closes and the console shows the new session on its machine.
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return !s.find(QStringLiteral("new-session-start"))
                && s.query(QStringLiteral("open")) == machine + QLatin1Char('|') + m_echoSession
                && s.find(QStringLiteral("single-") + m_echoSession);
        },
        "the new session in the machine view", 30000));
    const QString pane = QStringLiteral("single-") + m_echoSession;
    QVERIFY2(waitUntil(
                 [&] {
                     const std::optional<QStringList> lines = terminalLines(pane);
                     return lines && lines->join(QString()).contains(QLatin1Char('$'));
                 },
                 20000),
             "no prompt in the terminal");
    // A click in the terminal, as a user makes sure it has the keyboard, then the command.
    const std::optional<QJsonObject> terminal = terminalOf(pane);
    QVERIFY(terminal);
    QVERIFY(clickItem(*terminal));
    QVERIFY(typeText(QStringLiteral("echo hello")) && pressKeys(QStringLiteral("Return")));
    QVERIFY2(waitUntil(
                 [&] {
                     const std::optional<QStringList> lines = terminalLines(pane);
                     return lines && lines->contains(QStringLiteral("hello"))
                         && std::any_of(lines->cbegin(), lines->cend(),
                                        [](const QString &l) { return l.contains(QLatin1String("echo hello")); });
                 },
                 20000),
             qPrintable(terminalLines(pane).value_or(QStringList()).join(QLatin1Char('\n'))));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));
}

void TestAcceptance::answerAgentFromAgentsPage()
{
    QCOMPARE(m_machines.size(), 2);
    m_agentSession = startSession(m_machines[0], QStringLiteral("preset-claude"));
    QVERIFY(!m_agentSession.isEmpty());
    // The agent asks what to work on, in the red field, in its own row.
    const QString row = QStringLiteral("ask-") + m_machines[0] + QLatin1Char('-') + m_agentSession;
    QVERIFY(waitScreen([&](const Screen &s) { return s.find(row) && s.find(QStringLiteral("ask-reply")); },
                       "the agent's question on the agents page", 30000));
    QVERIFY(click(QStringLiteral("ask-reply")));
    QVERIFY(typeInto(QStringLiteral("ask-reply-field"), QStringLiteral("fix the flaky test")));
    QVERIFY(click(QStringLiteral("ask-reply-send")));
    // It works on it, then asks to run a command: allowed from the same place.
    QVERIFY(click(QStringLiteral("ask-allow")));
    const QString closing = QStringLiteral("Done with \"fix the flaky test\": the tests pass.");
    QVERIFY(waitScreen([&](const Screen &s) { return s.find(row) && s.text(QStringLiteral("ask-text")) == closing; },
                       "the agent's closing words", 30000));
    // Its closing words take a reply, no longer an Allow.
    QVERIFY(waitScreen(
        [](const Screen &s) { return s.find(QStringLiteral("ask-reply")) && !s.find(QStringLiteral("ask-allow")); },
        "the answers of the closing words"));
    QCOMPARE(m_rig.agentMessages(m_agentSession, 0), QStringList{QStringLiteral("fix the flaky test")});
}

void TestAcceptance::openAgentByItsQuestion()
{
    QVERIFY(!m_agentSession.isEmpty());
    const QString agent = m_machines[0] + QLatin1Char('|') + m_agentSession;
    const auto showing = [&](const QString &open) {
        return waitScreen(
            [&](const Screen &s) {
                return s.find(QStringLiteral("machine-view")) && s.query(QStringLiteral("open")) == open;
            },
            qPrintable(open));
    };
    // A click on the waiting agent's words in the red field opens it, from the agents page ...
    QVERIFY(click(QStringLiteral("ask-text")));
    QVERIFY(showing(agent));
    // ... and from its machine's session list while another session shows.
    QVERIFY(click(QStringLiteral("list-") + m_echoSession));
    QVERIFY(showing(m_machines[0] + QLatin1Char('|') + m_echoSession));
    QVERIFY(click(QStringLiteral("ask-text")));
    QVERIFY(showing(agent));
    QVERIFY(waitItem(QStringLiteral("single-") + m_agentSession));
}

void TestAcceptance::replyFromDarkPane()
{
    // The theme whose toggle offers `next`.
    const auto theme = [&](const char *next) {
        const auto offers = [&](const Screen &s) {
            const std::optional<QJsonObject> toggle = s.find(QStringLiteral("theme-toggle"));
            return toggle && toggle->value(QStringLiteral("accessible")).toString() == QLatin1String(next);
        };
        return waitItem(QStringLiteral("theme-toggle")) && (offers(m_screen) || click(QStringLiteral("theme-toggle")))
            && waitScreen(offers, next);
    };
    QVERIFY(theme("Switch to light"));
    // In the grid the agent's pane shows its closing words over the terminal; its Reply opens
    // the field.
    QVERIFY(click(QStringLiteral("Grid")));
    // The Reply of the agent's pane, once the grid has laid it out and it stands still.
    const auto stillReply = [&]() -> std::optional<QJsonObject> {
        std::optional<QJsonObject> reply;
        QRect last;
        const bool found = waitScreen(
            [&](const Screen &s) {
                reply.reset();
                for (const QJsonValue &v : s.items) {
                    const QString name = v.toObject().value(QStringLiteral("name")).toString();
                    if (!name.startsWith(QLatin1String("pane-ask-")) || !name.endsWith(m_agentSession))
                        continue;
                    for (const QJsonObject &r : s.all(QStringLiteral("ask-reply"))) {
                        if (rectOf(v.toObject()).contains(rectOf(r)))
                            reply = r;
                    }
                }
                const QRect now = reply ? rectOf(*reply) : QRect();
                const bool still = reply && now == last;
                last = now;
                return still;
            },
            "Reply in the agent's pane, standing still");
        return found ? reply : std::nullopt;
    };
    // A click that the program took before its last layout pass misses the button; the field
    // not showing then is a miss, and the button is clicked again where it now stands.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        const std::optional<QJsonObject> reply = stillReply();
        QVERIFY(reply);
        QVERIFY(clickItem(*reply));
        opened =
            waitUntil([&] { return m_program->screen().find(QStringLiteral("ask-reply-field")).has_value(); }, 8000);
    }
    QVERIFY2(opened, "the reply field never opened");
    QVERIFY(typeInto(QStringLiteral("ask-reply-field"), QStringLiteral("second task")));
    // What is typed can be read on the dark sheet; Return sends it.
    const QRect field = rectOf(*m_screen.find(QStringLiteral("ask-reply-field"))).adjusted(6, 6, -6, -6);
    QVERIFY2(legiblePixels(field) >= 60, qPrintable(QStringLiteral("%1 legible pixels").arg(legiblePixels(field))));
    QVERIFY(pressKeys(QStringLiteral("Return")));
    QVERIFY(waitScreen([](const Screen &s) { return !s.find(QStringLiteral("ask-reply-field")); }, "the reply sent"));
    QVERIFY(waitUntil([&] { return m_rig.agentMessages(m_agentSession, 0).size() == 2; }, 20000));
    QCOMPARE(m_rig.agentMessages(m_agentSession, 0).constLast(), QStringLiteral("second task"));
    QVERIFY(click(QStringLiteral("ask-allow")));
    QVERIFY(waitScreen(
        [](const Screen &s) { return s.text(QStringLiteral("ask-text")).contains(QLatin1String("second task")); },
        "the second closing words", 30000));
    QVERIFY(click(QStringLiteral("Single")));
    QVERIFY(waitItem(QStringLiteral("single-") + m_agentSession));
    QVERIFY(theme("Switch to dark"));
}

void TestAcceptance::machineBarSheets()
{
    // The machine bar's "…" and ports buttons open their sheets in the machine view.
    QVERIFY(click(QStringLiteral("machine-more")));
    QVERIFY(waitItem(QStringLiteral("machine-status")));
    QVERIFY(click(QStringLiteral("sheet-close")));
    QVERIFY(waitScreen([](const Screen &s) { return !s.find(QStringLiteral("machine-status")); },
                       "the actions sheet closed"));
    QVERIFY(click(QStringLiteral("machine-ports")));
    QVERIFY(waitScreen(
        [](const Screen &s) { return s.shows(QStringLiteral("sheetTitle"), QStringLiteral("Ports and previews")); },
        "the ports sheet"));
    QVERIFY(click(QStringLiteral("sheet-close")));
    QVERIFY(
        waitScreen([](const Screen &s) { return !s.find(QStringLiteral("sheetTitle")); }, "the ports sheet closed"));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));
}

void TestAcceptance::pinSession()
{
    QCOMPARE(m_machines.size(), 2);
    // Pins are kept encrypted under the account's key, which a new account does not have yet:
    // the wall is locked, and unlocking it with the account password sets the key up.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+3")));
    QVERIFY(waitScreen(
        [](const Screen &s) { return s.find(QStringLiteral("pinned-empty")) && s.find(QStringLiteral("Unlock")); },
        "the locked pinned wall"));
    QVERIFY(click(QStringLiteral("Unlock")));
    QVERIFY(typeInto(QStringLiteral("ws-password"), m_password));
    QVERIFY(click(QStringLiteral("unlockButton")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.find(QStringLiteral("unlockError"))
                || (!s.find(QStringLiteral("unlockButton")) && !s.find(QStringLiteral("Unlock")));
        },
        "the pins unlocked", 30000));
    QVERIFY2(!m_screen.find(QStringLiteral("unlockError")), qPrintable(m_screen.text(QStringLiteral("unlockError"))));
    QVERIFY(m_screen.find(QStringLiteral("pinned-empty")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));

    // A shell on the second machine works; its actions, from a secondary click on its row, pin it.
    m_shellSession = startSession(m_machines[1], QStringLiteral("preset-shell"));
    QVERIFY(!m_shellSession.isEmpty());
    QVERIFY(pinFromItsRow(m_shellSession));
    QVERIFY(m_screen.shows(QStringLiteral("listTitle"), QStringLiteral("Pinned")));
}

void TestAcceptance::newTerminalInMachineView()
{
    QCOMPARE(m_machines.size(), 2);
    // "+ New" in the second machine's view starts a shell there and shows it; the program lives
    // on and the machine keeps the shell.
    const QString machine = m_machines[1];
    const qsizetype before = startedSessions(machine).size();
    QVERIFY(openMachine(machine));
    QVERIFY(click(QStringLiteral("machine-new")));
    QVERIFY2(waitUntil(
                 [&] {
                     return startedSessions(machine).size() > before
                         || m_program->process().state() != QProcess::Running;
                 },
                 20000),
             "the machine was never asked to start a session");
    QVERIFY2(m_program->process().state() == QProcess::Running, m_program->output().right(6000).constData());
    const QString started = startedSessions(machine).constLast();
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.query(QStringLiteral("open")) == machine + QLatin1Char('|') + started
                && s.find(QStringLiteral("single-") + started);
        },
        "the new shell shown in its machine's view", 30000));
    QVERIFY2(waitUntil(
                 [&] {
                     const std::optional<QStringList> lines = terminalLines(QStringLiteral("single-") + started);
                     return lines && lines->join(QString()).contains(QLatin1Char('$'));
                 },
                 20000),
             "no prompt in the new shell");
    QVERIFY(m_program->process().state() == QProcess::Running);
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));
}

bool TestAcceptance::openMachine(const QString &machineId)
{
    return click(QStringLiteral("nav-machines")) && click(QStringLiteral("machine-row-") + machineId)
        && waitScreen(
               [&](const Screen &s) {
                   return s.find(QStringLiteral("machine-view"))
                       && s.query(QStringLiteral("open")).startsWith(machineId + QLatin1Char('|'));
               },
               "the machine view");
}

std::optional<QStringList> TestAcceptance::gridOrder()
{
    if (!waitScreen([](const Screen &s) { return s.find(QStringLiteral("Grid")).has_value(); }, "the layout picker"))
        return std::nullopt;
    const bool inGrid = std::any_of(m_screen.items.cbegin(), m_screen.items.cend(), [](const QJsonValue &v) {
        return v.toObject().value(QStringLiteral("name")).toString().startsWith(QLatin1String("cell-"));
    });
    // Still in Single: the picker's other half.
    if (!inGrid && !click(QStringLiteral("Grid")))
        return std::nullopt;
    // Read once the grid stands still (it takes its stored columns after it first shows).
    QList<QJsonObject> cells;
    QList<QRect> last;
    if (!waitScreen(
            [&](const Screen &s) {
                cells.clear();
                QList<QRect> now;
                for (const QJsonValue &v : s.items) {
                    const QJsonObject o = v.toObject();
                    if (o.value(QStringLiteral("name")).toString().startsWith(QLatin1String("cell-"))) {
                        cells << o;
                        now << rectOf(o);
                    }
                }
                const bool still = cells.size() >= 2 && now == last;
                last = now;
                return still;
            },
            "the grid's panes, standing still"))
        return std::nullopt;
    std::sort(cells.begin(), cells.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const QRect ra = rectOf(a), rb = rectOf(b);
        return ra.y() != rb.y() ? ra.y() < rb.y() : ra.x() < rb.x();
    });
    QStringList keys;
    for (const QJsonObject &c : cells)
        keys << c.value(QStringLiteral("name")).toString().mid(5);
    return keys;
}

void TestAcceptance::dropFileOnPane()
{
    QCOMPARE(m_machines.size(), 2);
    QVERIFY(!m_echoSession.isEmpty());
    // The shell typed into earlier, shown alone in its machine's view.
    QVERIFY(openMachine(m_machines[0]));
    QVERIFY(click(QStringLiteral("list-") + m_echoSession));
    const QString pane = QStringLiteral("single-") + m_echoSession;
    QVERIFY(waitItem(pane));
    const std::optional<QJsonObject> terminal = terminalOf(pane);
    QVERIFY(terminal);
    const QRect target = rectOf(*terminal);

    // A file in a folder of this computer, held by another program's window away from the pane.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("field notes.txt")));
    const QByteArray content("dropped from another program\n");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();
    const QRect window = m_screen.window;
    QProcess source;
    source.start(QStringLiteral(QUENMAR_BINARY_DIR "/bin/quenmar-drag-source"),
                 {file.fileName(), QStringLiteral("--at"),
                  QStringLiteral("%1,%2").arg(window.x() + 40).arg(window.bottom() - 120)});
    QVERIFY(source.waitForStarted());
    QByteArray said;
    QVERIFY(waitUntil(
        [&] {
            said += source.readAllStandardOutput();
            return said.contains('\n');
        },
        10000));
    const QList<QByteArray> ready = said.trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    const QRect frame(ready.value(1).toInt(), ready.value(2).toInt(), ready.value(3).toInt(), ready.value(4).toInt());
    QVERIFY2(!frame.intersects(target), "the drag source covers the pane");

    QVERIFY(dragWithPointer(frame.center(), target.center()));
    QVERIFY(waitUntil(
        [&] {
            said += source.readAllStandardOutput();
            return said.contains("dropped") || said.contains("cancelled");
        },
        10000));
    QVERIFY2(said.contains("dropped"), said.constData());

    // The file is uploaded to the machine and the path it got there is typed at the prompt,
    // nothing run: the last line with a prompt ends in that path.
    QString typed;
    const bool ok = (waitUntil(
        [&] {
            const std::optional<QStringList> lines = terminalLines(pane);
            if (!lines)
                return false;
            for (const QString &line : *lines) {
                const qsizetype slash = line.indexOf(QLatin1Char('/'));
                if (line.contains(QLatin1Char('$')) && slash >= 0 && line.trimmed().endsWith(QLatin1String(".txt")))
                    typed = line.mid(slash).trimmed();
            }
            return !typed.isEmpty();
        },
        30000));
    // The program fetches the dropped data from the source after the drop: the source stays
    // until the upload is done.
    source.kill();
    source.waitForFinished();
    QVERIFY2(ok, qPrintable(terminalLines(pane).value_or(QStringList()).join(QLatin1Char('\n'))));
    // The stand-in's machines are folders of this computer: the path holds what was dropped.
    QFile uploaded(typed);
    QVERIFY2(uploaded.open(QIODevice::ReadOnly), qPrintable(typed));
    QCOMPARE(uploaded.readAll(), content);
    // The path is left unrun at the prompt; it goes, and the agents place is a shortcut away.
    QVERIFY(pressKeys(QStringLiteral("ctrl+u")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));
}

void TestAcceptance::browseFilesForUpload()
{
    QCOMPARE(m_machines.size(), 2);
    // A file of this computer, under a name no other step uses.
    QTemporaryDir dir;
    const QString name = QStringLiteral("browsed-%1.txt").arg(QRandomGenerator::global()->generate());
    const QByteArray content("chosen in the file chooser\n");
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();

    // Files dock, Upload, "Browse files…": a file chooser comes up and takes the keyboard (here,
    // with no desktop portal, Qt's own, drawn in the window).
    QVERIFY(openMachine(m_machines[0]));
    QVERIFY(click(QStringLiteral("machine-files")));
    QVERIFY(click(QStringLiteral("files-upload")));
    QVERIFY(click(QStringLiteral("attach-3")));
    QVERIFY2(waitScreen(
                 [](const Screen &s) {
                     return s.find(QStringLiteral("fileDialogListView"))
                         && s.focus.startsWith(QLatin1String("fileDialog"));
                 },
                 "a file chooser with the keyboard"),
             qPrintable(m_screen.focus));
    // The path typed into the chooser's location field picks the file.
    QVERIFY(pressKeys(QStringLiteral("ctrl+l")));
    QVERIFY(typeText(file.fileName()));
    QVERIFY(pressKeys(QStringLiteral("Return")));
    QVERIFY(waitScreen([&](const Screen &s) { return !s.find(QStringLiteral("fileDialogListView")) && s.find(name); },
                       "the chosen file in the files dock", 30000));
    // It went up to the machine, whose folders are folders of this computer here.
    QString uploaded;
    QVERIFY2(waitUntil(
                 [&] {
                     QDirIterator it(m_rig.fleetFolder(), {name}, QDir::Files, QDirIterator::Subdirectories);
                     uploaded = it.hasNext() ? it.next() : QString();
                     return !uploaded.isEmpty();
                 },
                 10000),
             "no such file on the machine");
    QFile up(uploaded);
    QVERIFY(up.open(QIODevice::ReadOnly));
    QCOMPARE(up.readAll(), content);
    QVERIFY(click(QStringLiteral("machine-files")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitScreen(
        [](const Screen &s) {
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("agents-page"));
        },
        "the agents place"));
}

void TestAcceptance::reorderPanes()
{
    QCOMPARE(m_machines.size(), 2);
    QVERIFY(openMachine(m_machines[0]));
    const std::optional<QStringList> before = gridOrder();
    QVERIFY(before);
    QCOMPARE(before->size(), 2);
    // The first pane's head, grabbed clear of its name and buttons, dropped on the right half of
    // the second pane.
    const std::optional<QJsonObject> head = m_screen.find(QStringLiteral("pane-head-") + before->at(0));
    const std::optional<QJsonObject> other = m_screen.find(QStringLiteral("cell-") + before->at(1));
    QVERIFY(head && other);
    const QRect grab = rectOf(*head);
    const QRect onto = rectOf(*other);
    // Released once the program marks the far side of the second pane as where the pane will
    // go: it has taken in the moves up to the last one (a marker on the near side, shown on the
    // way there, would drop the pane where it already is).
    // A slow program may start the drag after the last move has gone by: the pointer keeps
    // stirring a pixel while it waits, so that the drag learns where the pointer is.
    const QPoint dropAt(onto.right() - 20, onto.center().y());
    const QStringList expected{before->at(1), before->at(0)};
    // A drag the program lost the pointer in (the card stuck short of the far side) drops the
    // pane where it was, which leaves the order as it is: that drag is made again.
    bool reordered = false;
    for (int attempt = 0; attempt < 3 && !reordered; ++attempt) {
        QElapsedTimer sinceStir;
        sinceStir.start();
        bool stirred = false;
        const bool over = dragWithPointer(QPoint(grab.x() + 5, grab.center().y()), dropAt, [&] {
            for (const QJsonObject &marker : m_program->screen().all(QStringLiteral("drop-marker"))) {
                if (rectOf(marker).center().x() > onto.center().x())
                    return true;
            }
            if (sinceStir.elapsed() > 500) {
                stirred = !stirred;
                quenmar::testing::movePointer(dropAt + QPoint(stirred ? -2 : 0, 0));
                sinceStir.restart();
            }
            return false;
        });
        if (!over) {
            // Where the card and the marker were when the drag was given up.
            const Screen lost = m_program->screen();
            const std::optional<QJsonObject> card = lost.find(QStringLiteral("drag-card"));
            QStringList markers;
            for (const QJsonObject &marker : lost.all(QStringLiteral("drop-marker")))
                markers << QString::number(rectOf(marker).center().x());
            qWarning("lost drag %d: card %s at x %d, markers at x %s, far side beyond x %d", attempt,
                     card ? (card->value(QStringLiteral("visible")).toBool() ? "shown" : "hidden") : "absent",
                     card ? rectOf(*card).x() : -1, qPrintable(markers.join(QLatin1Char(','))), onto.center().x());
            picture(lost.window, QStringLiteral("reorderPanes-lost-%1").arg(attempt));
        }
        if (over)
            reordered =
                waitScreen([&](const Screen &) { return gridOrder() == expected; }, "the panes in their new order");
        else
            QVERIFY(waitScreen(
                [&](const Screen &s) { return !s.find(QStringLiteral("drop-marker")) && gridOrder() == *before; },
                "the panes back in their old order after a lost drag"));
    }
    QVERIFY2(reordered, "the panes never took their new order");
    m_paneOrder = expected;
}

void TestAcceptance::oneTipAtATime()
{
    // The tooltips a look shows: texts drawn over the window's content.
    const auto tipsOf = [](const Screen &s) {
        QList<QJsonObject> tips;
        for (const QJsonValue &v : s.items) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("overlay")).toBool() && !o.value(QStringLiteral("text")).toString().isEmpty())
                tips << o;
        }
        return tips;
    };
    // Rests the pointer on the control until its tip, `tip`, shows alone, stays, and lies
    // clear of the control. No look on the way shows two tips at once (the tip of the control the pointer
    // came from may show until the program has seen the pointer move).
    const auto restOn = [&](const QString &control, const QString &tip) {
        const std::optional<QJsonObject> item = waitStill(control);
        if (!item
            || !quenmar::testing::movePointer(
                QPoint(item->value(QStringLiteral("cx")).toInt(), item->value(QStringLiteral("cy")).toInt())))
            return false;
        QStringList piled;
        // Seen in three looks in a row: it stays while the pointer rests there.
        int looks = 0;
        const bool shown = waitScreen(
            [&](const Screen &s) {
                const QList<QJsonObject> tips = tipsOf(s);
                if (tips.size() > 1) {
                    QStringList texts;
                    for (const QJsonObject &t : tips)
                        texts << t.value(QStringLiteral("text")).toString();
                    piled << texts.join(QStringLiteral(" + "));
                }
                looks =
                    tips.size() == 1 && tips.first().value(QStringLiteral("text")).toString() == tip ? looks + 1 : 0;
                return looks >= 3;
            },
            qPrintable(QStringLiteral("the tip \"%1\" alone").arg(tip)));
        if (!piled.isEmpty())
            qWarning("tips at once over %s: %s", qPrintable(control), qPrintable(piled.join(QStringLiteral(" | "))));
        const std::optional<QJsonObject> over = m_screen.find(control);
        const bool clear = shown && over && !rectOf(tipsOf(m_screen).first()).intersects(rectOf(*over));
        if (shown && !clear)
            qWarning("the tip \"%s\" covers %s", qPrintable(tip), qPrintable(control));
        return shown && piled.isEmpty() && clear;
    };
    QCOMPARE(m_machines.size(), 2);
    // The first machine's grid of two panes, as the step before left it, its columns picker
    // below "New".
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.find(QStringLiteral("machine-view"))
                && s.query(QStringLiteral("open")).startsWith(m_machines[0] + QLatin1Char('|'));
        },
        "the first machine's view"));
    QVERIFY(gridOrder());
    QVERIFY(waitItem(QStringLiteral("columns-picker")));
    // A column count: its own tip, never the picker's along with it.
    QVERIFY(restOn(QStringLiteral("columns-2"), QStringLiteral("2 columns")));
    QVERIFY(restOn(QStringLiteral("columns-3"), QStringLiteral("3 columns")));
    picture(m_screen.window, QStringLiteral("oneTipAtATime-columns"));
    // On to "New" above it: the picker's tip goes at once and New's shows alone, beside it.
    QVERIFY(restOn(QStringLiteral("machine-new"), QStringLiteral("New terminal  Ctrl+Shift+T")));
    picture(m_screen.window, QStringLiteral("oneTipAtATime-new"));
    // The layout picker's Grid has no tip of its own: the picker's.
    QVERIFY(restOn(QStringLiteral("Grid"), QStringLiteral("Layout for All")));
    // A click on what the pointer rests on puts the tip away.
    QVERIFY(restOn(QStringLiteral("columns-2"), QStringLiteral("2 columns")));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QVERIFY(waitScreen([&](const Screen &s) { return tipsOf(s).isEmpty(); }, "no tip after the click"));
    quenmar::testing::movePointerAway(m_screen);
    QVERIFY(waitScreen([&](const Screen &s) { return tipsOf(s).isEmpty(); }, "no tip with the pointer away"));
}

bool TestAcceptance::runInPane(const QString &within, const QString &command, const QString &answer, bool clearFirst)
{
    const auto lines = [&] { return terminalLines(within).value_or(QStringList()); };
    const bool prompt = waitUntil([&] { return lines().join(QString()).contains(QLatin1Char('$')); }, 20000);
    // Clicked where it stands still (a view still taking its layout moves its panes).
    std::optional<QJsonObject> terminal;
    QRect last;
    const bool steady = waitUntil(
        [&] {
            terminal = terminalOf(within);
            const QRect now = terminal ? rectOf(*terminal) : QRect();
            const bool still = terminal && now == last;
            last = now;
            if (!still)
                QTest::qWait(40);
            return still;
        },
        20000);
    const bool ran = prompt && steady && terminal && clickItem(*terminal)
        && (!clearFirst || pressKeys(QStringLiteral("ctrl+u"))) && typeText(command)
        && pressKeys(QStringLiteral("Return")) && waitUntil([&] { return lines().contains(answer); }, 20000);
    if (!ran)
        qWarning("%s shows:\n%s", qPrintable(within), qPrintable(lines().join(QLatin1Char('\n'))));
    return ran;
}

std::optional<QJsonObject> TestAcceptance::stillInside(const QString &container, const QString &name)
{
    std::optional<QJsonObject> found;
    QRect last;
    const bool shown = waitScreen(
        [&](const Screen &s) {
            found.reset();
            const std::optional<QJsonObject> outer = s.find(container);
            for (const QJsonObject &o : s.all(name)) {
                if (outer && rectOf(*outer).contains(rectOf(o)) && o.value(QStringLiteral("enabled")).toBool())
                    found = o;
            }
            const QRect now = found ? rectOf(*found) : QRect();
            const bool still = found && now == last && !s.coverOf(*found);
            last = now;
            return still;
        },
        qPrintable(name + QStringLiteral(" in ") + container));
    return shown ? found : std::nullopt;
}

bool TestAcceptance::pinFromItsRow(const QString &sessionId)
{
    // A shell's row is announced by its name, its session id.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<QJsonObject> area = stillInside(sessionId, QStringLiteral("session-row-area"));
        if (!area || !clickItem(*area, 3))
            return false;
        if (!waitScreen([](const Screen &s) { return s.find(QStringLiteral("action-pin")).has_value(); },
                        "the session's actions"))
            return false;
        if (m_screen.shows(QStringLiteral("sheetTitle"), sessionId)) {
            const QString action =
                m_screen.find(QStringLiteral("action-pin"))->value(QStringLiteral("accessible")).toString();
            if (action != QLatin1String("Pin to the top")) {
                qWarning("%s offers %s", qPrintable(sessionId), qPrintable(action));
                return false;
            }
            return click(QStringLiteral("action-pin"))
                && waitScreen(
                       [&](const Screen &s) {
                           const std::optional<QJsonObject> row = s.find(sessionId);
                           return row && std::any_of(s.items.cbegin(), s.items.cend(), [&](const QJsonValue &v) {
                                      const QJsonObject o = v.toObject();
                                      return o.value(QStringLiteral("name")).toString()
                                          == QLatin1String("session-pinned")
                                          && rectOf(*row).contains(rectOf(o));
                                  });
                       },
                       "the pinned row");
        }
        // The list moved under the pointer: another session's actions opened.
        if (!click(QStringLiteral("sheet-close"))
            || !waitScreen([](const Screen &s) { return !s.find(QStringLiteral("action-pin")); }, "the actions closed"))
            return false;
    }
    return false;
}

void TestAcceptance::sheetOwnsTheKeyboard()
{
    const QString within = QStringLiteral("terminal-") + m_machines[0] + QLatin1Char('/') + m_echoSession;
    // The terminal has the keyboard (a command ran there last) when a sheet opens over it.
    QVERIFY(runInPane(within, QStringLiteral("echo before-the-sheet"), QStringLiteral("before-the-sheet")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+n")));
    // The sheet is open (its start button may lie below the fold).
    QVERIFY(
        waitScreen([](const Screen &s) { return s.shows(QStringLiteral("sheetTitle"), QStringLiteral("New session")); },
                   "the new-session sheet"));
    QVERIFY(typeText(QStringLiteral("echo leak")));
    QVERIFY(click(QStringLiteral("sheet-close")));
    QVERIFY(waitScreen([](const Screen &s) { return !s.find(QStringLiteral("qz-sheet")); }, "the sheet closed"));
    // Typed at the prompt as it stands: had the sheet's keys gone through, they would be in front
    // of the command and its answer would not be the line alone.
    QVERIFY(runInPane(within, QStringLiteral("echo after-the-sheet"), QStringLiteral("after-the-sheet"), false));
    const QStringList lines = terminalLines(within).value_or(QStringList());
    QVERIFY2(!lines.join(QLatin1Char('\n')).contains(QLatin1String("leak")), qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestAcceptance::ownSizeKeptOnReturn()
{
    const QString key = m_machines[0] + QLatin1Char('/') + m_echoSession;
    const QString within = QStringLiteral("terminal-") + key;
    // The terminal at the size its pane fits, drawn at full scale, with no word of another
    // screen in its pane; its columns go above `wider` than.
    const auto atOwnSize = [&](const Screen &s, int wider) {
        const QJsonObject t = terminalOf(within).value_or(QJsonObject());
        const int fit = t.value(QStringLiteral("fitColumns")).toInt();
        const std::optional<QJsonObject> cell = s.find(QStringLiteral("terminal-") + key);
        const bool notice = cell && std::any_of(s.items.cbegin(), s.items.cend(), [&](const QJsonValue &v) {
                                const QJsonObject o = v.toObject();
                                return o.value(QStringLiteral("name")).toString() == QLatin1String("pane-foreign")
                                    && rectOf(*cell).intersects(rectOf(o));
                            });
        return cell && fit > wider && t.value(QStringLiteral("columns")).toInt() == fit
            && t.value(QStringLiteral("rows")).toInt() == t.value(QStringLiteral("fitRows")).toInt()
            && t.value(QStringLiteral("scale")).toDouble() == 1.0 && !notice;
    };
    // This screen sized the shell. Away to the agents and back: its screen is there again, at
    // this screen's size.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitItem(QStringLiteral("agents-page")));
    QVERIFY(openMachine(m_machines[0]));
    QVERIFY(waitUntil(
        [&] { return terminalLines(within).value_or(QStringList()).contains(QStringLiteral("after-the-sheet")); },
        20000));
    QVERIFY(waitScreen([&](const Screen &s) { return atOwnSize(s, 0); }, "the pane at this screen's size on return"));
    const int fitBefore = terminalOf(within).value_or(QJsonObject()).value(QStringLiteral("fitColumns")).toInt();
    // Panes of another width, nothing clicked: the terminal takes this screen's new size.
    QVERIFY(click(QStringLiteral("columns-1")));
    QVERIFY(waitScreen([&](const Screen &s) { return atOwnSize(s, fitBefore); }, "the pane at this screen's new size"));
}

void TestAcceptance::pinnedWallKeepsTerminalsLive()
{
    QVERIFY(!m_echoSession.isEmpty() && !m_shellSession.isEmpty());
    const QString echoKey = m_machines[0] + QLatin1Char('/') + m_echoSession;
    const QString shellKey = m_machines[1] + QLatin1Char('/') + m_shellSession;
    // The first machine's shell gets the second pin, from the actions of its row on the agents
    // page.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(waitItem(QStringLiteral("agents-page")));
    QVERIFY(pinFromItsRow(m_echoSession));
    QVERIFY(waitScreen([&](const Screen &s) { return s.all(QStringLiteral("session-pinned")).size() == 2; },
                       "two pinned rows"));
    // On the wall both terminals are live: each prompts, and a command typed there runs.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+3")));
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.find(QStringLiteral("pinned-view")) && s.find(QStringLiteral("terminal-") + echoKey)
                && s.find(QStringLiteral("terminal-") + shellKey);
        },
        "both pinned terminals on the wall"));
    QVERIFY(runInPane(QStringLiteral("terminal-") + shellKey, QStringLiteral("echo on-the-other-machine"),
                      QStringLiteral("on-the-other-machine")));
    QVERIFY(runInPane(QStringLiteral("terminal-") + echoKey, QStringLiteral("echo on-the-wall"),
                      QStringLiteral("on-the-wall")));
    picture(m_screen.window, QStringLiteral("pinnedWallKeepsTerminalsLive-wall"));
    // Back in the machine view through the machine's name in the pane's head, the same
    // terminal still shows what ran on the wall and takes keys, at this screen's size.
    const int attaches = m_rig.commandCount(QStringLiteral("hello"), m_echoSession, 0);
    const std::optional<QJsonObject> machineLink =
        stillInside(QStringLiteral("pane-head-") + echoKey, QStringLiteral("pane-machine"));
    QVERIFY(machineLink);
    QVERIFY(clickItem(*machineLink));
    // The view opens on its layout once it has read it: the grid the earlier steps left.
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.find(QStringLiteral("machine-view")) && !s.find(QStringLiteral("pinned-view"))
                && s.query(QStringLiteral("open")) == m_machines[0] + QLatin1Char('|') + m_echoSession
                && s.find(QStringLiteral("cell-") + echoKey);
        },
        "the machine view in its grid"));
    QVERIFY(waitUntil(
        [&] {
            return terminalLines(QStringLiteral("terminal-") + echoKey)
                .value_or(QStringList())
                .contains(QStringLiteral("on-the-wall"));
        },
        20000));
    QVERIFY(runInPane(QStringLiteral("terminal-") + echoKey, QStringLiteral("echo back-in-the-view"),
                      QStringLiteral("back-in-the-view")));
    // One terminal for the session, handed from the wall to the view: it was not attached again.
    QCOMPARE(m_rig.commandCount(QStringLiteral("hello"), m_echoSession, 0), attaches);
    const QString within = QStringLiteral("terminal-") + echoKey;
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            const QJsonObject t = terminalOf(within).value_or(QJsonObject());
            const std::optional<QJsonObject> cell = s.find(within);
            const bool notice = cell && std::any_of(s.items.cbegin(), s.items.cend(), [&](const QJsonValue &v) {
                                    const QJsonObject o = v.toObject();
                                    return o.value(QStringLiteral("name")).toString() == QLatin1String("pane-foreign")
                                        && rectOf(*cell).intersects(rectOf(o));
                                });
            return cell && !notice && t.value(QStringLiteral("scale")).toDouble() == 1.0
                && t.value(QStringLiteral("columns")).toInt() == t.value(QStringLiteral("fitColumns")).toInt();
        },
        "the pane at this screen's size, with no foreign-size notice"));
}

void TestAcceptance::sizedByAnotherScreen()
{
    const QString key = m_machines[0] + QLatin1Char('/') + m_echoSession;
    const QString within = QStringLiteral("terminal-") + key;
    QVERIFY(waitItem(within));
    // Another screen of the account (signed in with a recovery code, its own device key enrolled
    // on the machine) opens the shell with the keyboard at 200 x 20: the shell takes its size.
    const std::optional<nlohmann::json> login =
        m_rig.postAs(QString(), QStringLiteral("/api/login"),
                     {{"email", m_email.toStdString()}, {"password", m_password.toStdString()}});
    QVERIFY(login && login->contains("handle"));
    const std::optional<nlohmann::json> signedIn =
        m_rig.postAs(QString(), QStringLiteral("/api/login/recovery"),
                     {{"handle", login->value("handle", std::string())}, {"code", m_recoveryCode.toStdString()}});
    QVERIFY(signedIn && signedIn->contains("token"));
    const QString token = QString::fromStdString(signedIn->value("token", std::string()));
    const std::optional<nlohmann::json> ticket =
        m_rig.postAs(token, QStringLiteral("/api/ticket"), {{"machine", m_machines[0].toStdString()}});
    QVERIFY(ticket && ticket->contains("ticket"));
    QCOMPARE(m_rig.machineId(0), m_machines[0]);
    const quenmar::crypto::Device device = quenmar::crypto::Device::fromSeed(quenmar::crypto::randomBytes(32));
    QVERIFY2(m_rig.enrol(device, 0), qPrintable(m_rig.error()));
    std::unique_ptr<quenmar::relay::Relay> link =
        quenmar::relay::Relay::connect(quenmar::relay::Relay::baseFromApiBase(m_rig.baseUrl()), m_machines[0],
                                       QString::fromStdString(ticket->value("ticket", std::string())));
    QVERIFY(link);
    quenmar::InMemoryKeyValueStore pins;
    auto other = std::make_shared<quenmar::TerminalSession>(std::move(link), m_machines[0], device,
                                                            quenmar::crypto::TofuStore(pins));
    const auto leave = qScopeGuard([&] { other->dispose(); });
    QCoro::waitFor(other->attach(m_echoSession));
    other->focus(m_echoSession, 200, 20);

    // This screen shows the shell at the other screen's size, scaled down to fit its pane, under
    // the notice.
    const auto notice = [&](const Screen &s) -> std::optional<QJsonObject> {
        const std::optional<QJsonObject> pane = s.find(within);
        for (const QJsonObject &o : s.all(QStringLiteral("pane-foreign"))) {
            if (pane && rectOf(*pane).contains(rectOf(o)))
                return o;
        }
        return std::nullopt;
    };
    const bool foreign = waitScreen(
        [&](const Screen &s) {
            const QJsonObject t = terminalOf(within).value_or(QJsonObject());
            return notice(s) && t.value(QStringLiteral("columns")).toInt() == 200
                && t.value(QStringLiteral("rows")).toInt() == 20 && t.value(QStringLiteral("scale")).toDouble() < 1.0;
        },
        "the pane at the other screen's size, with the notice", 30000);
    QVERIFY(foreign);
    QCOMPARE(notice(m_screen)->value(QStringLiteral("text")).toString(),
             QStringLiteral("Sized for another screen. Click to size it for this one."));
    picture(m_screen.window, QStringLiteral("sizedByAnotherScreen-scaled"));

    // A click on the notice sizes the shell for this screen again.
    const std::optional<QJsonObject> strip = stillInside(within, QStringLiteral("pane-foreign"));
    QVERIFY(strip);
    QVERIFY(clickItem(*strip));
    int columns = 0;
    int rows = 0;
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            const QJsonObject t = terminalOf(within).value_or(QJsonObject());
            columns = t.value(QStringLiteral("columns")).toInt();
            rows = t.value(QStringLiteral("rows")).toInt();
            return !notice(s) && t.value(QStringLiteral("scale")).toDouble() == 1.0 && columns < 200
                && columns == t.value(QStringLiteral("fitColumns")).toInt()
                && rows == t.value(QStringLiteral("fitRows")).toInt();
        },
        "the pane at this screen's size again", 30000));
    // The shell has this screen's size.
    QVERIFY(runInPane(within, QStringLiteral("echo sized-$(stty size | tr ' ' x)"),
                      QStringLiteral("sized-%1x%2").arg(rows).arg(columns)));
}

void TestAcceptance::quitAndStartAgain()
{
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+q")));
    QVERIFY2(waitUntil([&] { return m_program->process().state() == QProcess::NotRunning; }, 15000),
             "Ctrl+Shift+Q did not quit");
    // LeakSanitizer reports as the program ends.
    QVERIFY2(m_program->sanitizerReport().isEmpty(), m_program->sanitizerReport().constData());
    QCOMPARE(m_program->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->process().exitCode(), 0);

    QVERIFY(start());
    QStringList seen;
    // Still signed in: the console comes up on its first place, never through sign-in.
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            seen << s.location;
            return s.location == QLatin1String("/machines") && s.find(QStringLiteral("session-pinned"));
        },
        "the console with the pin", 30000));
    QVERIFY2(!seen.contains(QStringLiteral("/login")), qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY(m_screen.shows(QStringLiteral("listTitle"), QStringLiteral("Pinned")));
    // The pinned row is the shell's (its row is announced by the session's name); the rows of
    // the list come in as the machines answer.
    QVERIFY(waitScreen([&](const Screen &s) { return s.find(m_shellSession).has_value(); }, "the shell's pinned row"));
    // The agent still waits, and its row shows what it asks (what it asks last depends on the
    // replies of the steps before), not an empty block.
    const QString agentRow = QStringLiteral("ask-") + m_machines[0] + QLatin1Char('-') + m_agentSession;
    QVERIFY(waitScreen(
        [&](const Screen &s) { return s.find(agentRow) && !s.text(QStringLiteral("ask-text")).trimmed().isEmpty(); },
        "the waiting agent's question after the restart", 30000));
    // The first machine's panes come back in the order they were put in (once the view has read
    // its stored order).
    QVERIFY(!m_paneOrder.isEmpty());
    QVERIFY(openMachine(m_machines[0]));
    QStringList shown;
    const bool kept = waitUntil(
        [&] {
            shown = gridOrder().value_or(QStringList());
            return shown == m_paneOrder;
        },
        10000);
    QVERIFY2(
        kept,
        qPrintable(shown.join(QLatin1Char(' ')) + QStringLiteral(" instead of ") + m_paneOrder.join(QLatin1Char(' '))));
}

void TestAcceptance::lockedKeyring()
{
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+1")));
    QVERIFY(click(QStringLiteral("nav-account")));
    QVERIFY(click(QStringLiteral("nav-sign-out")));
    QVERIFY(
        waitScreen([](const Screen &s) { return s.location == QLatin1String("/login"); }, "/login after signing out"));
    // Locked as a screen lock leaves it: the passkey this computer holds cannot be read, and the
    // page says why and what to do.
    QVERIFY(quenmar::testing::lockKeyring());
    QVERIFY(typeInto(QStringLiteral("login-email"), m_email));
    QVERIFY(typeInto(QStringLiteral("login-password"), m_password));
    QVERIFY(click(QStringLiteral("login-submit")));
    // The keyring service asks for the password that unlocks it, in a window of its own; the
    // user cancels it.
    QString prompt;
    QVERIFY2(waitUntil(
                 [&] {
                     prompt = keyringPromptWindow();
                     return !prompt.isEmpty();
                 },
                 30000),
             "the keyring asked for no password");
    // Escape cancels it once the prompt has taken the keyboard, which it does a while after it
    // shows: Escape again until it has gone.
    const bool cancelled = waitUntil(
        [&] {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), prompt});
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            return waitUntil([] { return keyringPromptWindow().isEmpty(); }, 2000);
        },
        30000);
    QVERIFY2(cancelled, "the keyring's prompt stayed after Escape");
    const QString locked = QStringLiteral("Your login keyring is locked \u2014 unlock it, then try again.");
    QVERIFY(waitScreen(
        [&](const Screen &s) {
            return s.find(QStringLiteral("login-error")) && s.shows(QStringLiteral("errorMessage"), locked);
        },
        "the locked keyring's sentence", 30000));
    QCOMPARE(m_screen.location, QStringLiteral("/login"));
    // The keyring service restarts, unlocked: the program reaches it again on a new connection,
    // and the next try signs in with the passkey.
    QVERIFY(quenmar::testing::restartKeyringService());
    QVERIFY(click(QStringLiteral("login-submit")));
    QVERIFY(waitScreen([](const Screen &s) { return s.location.startsWith(QLatin1String("/machines")); }, "the console",
                       30000));
    // The machines answer this computer's device again: the waiting agent shows.
    const QString agentRow = QStringLiteral("ask-") + m_machines[0] + QLatin1Char('-') + m_agentSession;
    QVERIFY(waitScreen([&](const Screen &s) { return s.find(agentRow).has_value(); },
                       "the waiting agent after signing in again", 30000));
}

QUENMAR_TEST_MAIN(TestAcceptance)

#include "tst_acceptance.moc"
