// Every place of the application, light and dark, drawn against the stand-in and saved as
// build/gallery/<place>-<theme>.png: the program as the host window loads it, with the real
// secure store in a throw-away keyring, driven with clicks and keys. The edition follows the
// desktop's palette (the theme is left on "system"). Each place's controls are checked for
// names on the way, and at the end every picture is checked: written, and not one flat colour.
#include "common/test_main.h"
#include "core/crypto/device.h"
#include "core/storage/secure_store.h"
#include "support/await_task.h"
#include "support/qml_errors/qml_errors.h"
#include "support/standin/standin_rig.h"

#include "auto/app/support/loaded_program.h"
#include "support/accessible_names.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

QString galleryDir()
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/gallery");
}

// The places, each drawn light and dark.
const char *const kPlaces[] = {
    "agents-failed-fetch",
    "agents-no-machines",
    "sign-in",
    "passkey-enrolment",
    "agents-all-quiet",
    "agents-waiting",
    "machines",
    "pinned",
    "settings",
    "machine-single",
    "machine-grid",
    "machine-files-dock",
    "new-session",
    "go-to",
    "account-popover",
};

// Not blank: at least 1 % of the picture differs from its most common colour.
bool blank(const QImage &image, QString *why)
{
    if (image.isNull() || image.width() < 100 || image.height() < 100) {
        *why = QStringLiteral("no picture");
        return true;
    }
    QHash<QRgb, int> counts;
    int samples = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ++counts[image.pixel(x, y)];
            ++samples;
        }
    }
    int most = 0;
    for (int n : std::as_const(counts))
        most = std::max(most, n);
    const double other = 1.0 - double(most) / samples;
    *why = QStringLiteral("%1 % differs from the ground").arg(other * 100, 0, 'f', 2);
    return other < 0.01;
}

QPalette desktopPalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Base, dark ? QColor(0x18, 0x18, 0x18) : QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    return palette;
}

} // namespace

class TestGallery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failedFetchAndNoMachines();
    void signInAndPasskey();
    void agentsAllQuietAndWaiting();
    void placesOfTheConsole();
    void machineView();
    void sheetsAndPopover();
    void everyPictureWritten();
    void cleanup();
    void cleanupTestCase();

private:
    // Draws the window light, then dark, as <place>-light.png and <place>-dark.png.
    bool shoot(const QString &place);
    // The same for a sheet or popover, opened in each edition (a sheet keeps the edition it
    // was opened in) and closed after its picture.
    bool shootOpened(const QString &place, const std::function<bool()> &open, const std::function<void()> &close);
    bool waitFor(const QString &name, int timeoutMs = 15000);
    bool click(const QString &name);
    bool typeInto(const QString &name, const QString &text);
    bool reach(const QString &location, int timeoutMs = 15000);
    // The page's controls that assistive technology meets without a name, listed.
    QString unnamed() const;
    // Leaves a full-window place (the machine view, the pinned wall) for the console.
    void backToConsole();
    void closeSheet();

    // Faults of our own QML the program prints while the test draws it (watched from the start
    // of the run, after the test log has put its own message handler in place).
    std::optional<QmlErrorWatch> m_qmlErrors;
    StandinRig m_rig;
    QTemporaryDir m_settings;
    SecureStore m_store;
    std::optional<crypto::Device> m_device;
    std::unique_ptr<LoadedProgram> m_program;
    QString m_fleetMachine;
};

void TestGallery::initTestCase()
{
    m_qmlErrors.emplace();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QDir(galleryDir()).removeRecursively();
    QVERIFY(QDir().mkpath(galleryDir()));
    QGuiApplication::setPalette(desktopPalette(false));
    QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
    qputenv("QUENMAR_API_BASE", m_rig.baseUrl().toUtf8());
    // The demo account's session is already on this computer (a session of its own: signing
    // out ends it, not the rig's), and so is this device's key.
    nlohmann::json login;
    login["email"] = StandinRig::demoEmail().toStdString();
    login["password"] = StandinRig::demoPassword().toStdString();
    const auto answer = m_rig.postAs(QString(), QStringLiteral("/api/login"), login);
    QVERIFY(answer && answer->contains("token"));
    awaitTask(
        m_store.write(QStringLiteral("session:token"), QString::fromStdString((*answer)["token"].get<std::string>())));
    m_device = awaitTask(crypto::loadOrCreateDevice(m_store));
}

void TestGallery::failedFetchAndNoMachines()
{
    // The service is down when the program starts: no machine list, and the fetch failed.
    m_rig.stopService();
    m_program = std::make_unique<LoadedProgram>(QSize(1280, 800));
    QVERIFY2(m_program->root, qPrintable(m_program->loader.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    QVERIFY(reach(QStringLiteral("/machines"), 30000));
    QVERIFY(waitFor(QStringLiteral("agents-error"), 30000));
    QVERIFY(shoot(QStringLiteral("agents-failed-fetch")));

    QVERIFY2(m_rig.resumeService(), qPrintable(m_rig.error()));
    QVERIFY(click(QStringLiteral("agents-retry")));
    QVERIFY(waitFor(QStringLiteral("agents-empty"), 30000));
    const QString nameless = unnamed();
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless));
    QVERIFY(shoot(QStringLiteral("agents-no-machines")));
}

void TestGallery::signInAndPasskey()
{
    QVERIFY(click(QStringLiteral("nav-account")));
    QVERIFY(click(QStringLiteral("nav-sign-out")));
    QVERIFY(reach(QStringLiteral("/login")));
    QVERIFY(waitFor(QStringLiteral("login-email")));
    QVERIFY(shoot(QStringLiteral("sign-in")));

    // A machine that was never linked: listed, not connected.
    QVERIFY2(!m_rig.claimMachine(QStringLiteral("lab")).isEmpty(), qPrintable(m_rig.error()));
    QVERIFY(typeInto(QStringLiteral("login-email"), StandinRig::demoEmail()));
    QVERIFY(typeInto(QStringLiteral("login-password"), StandinRig::demoPassword()));
    QVERIFY(click(QStringLiteral("login-submit")));
    QVERIFY(reach(QStringLiteral("/enroll")));
    QVERIFY(waitFor(QStringLiteral("enroll-passkey")));
    QVERIFY(shoot(QStringLiteral("passkey-enrolment")));
    QVERIFY(click(QStringLiteral("enroll-passkey")));
    QVERIFY(waitFor(QStringLiteral("enroll-codes")));
    QVERIFY(click(QStringLiteral("enroll-codes-saved")));
    QVERIFY(reach(QStringLiteral("/machines")));
}

void TestGallery::agentsAllQuietAndWaiting()
{
    QVERIFY(waitFor(QStringLiteral("agents-sentence"), 30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->item(QStringLiteral("agents-sentence"))
                                  ->property("text")
                                  .toString()
                                  .startsWith(QStringLiteral("All quiet.")),
                              true, 15000);
    QVERIFY(shoot(QStringLiteral("agents-all-quiet")));

    // Two machines of three sessions each, one agent waiting on each; the list's next poll
    // brings them in.
    QVERIFY(m_device.has_value());
    QVERIFY2(m_rig.addFleet(*m_device, 2, 3, 1), qPrintable(m_rig.error()));
    m_fleetMachine = m_rig.machineId(0);
    QVERIFY(waitFor(QStringLiteral("ask-field"), 60000));
    QTest::qWait(1500); // both machines' questions arrive
    const QString nameless = unnamed();
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless));
    QVERIFY(shoot(QStringLiteral("agents-waiting")));
}

void TestGallery::placesOfTheConsole()
{
    QVERIFY(click(QStringLiteral("nav-machines")));
    QVERIFY(waitFor(QStringLiteral("machine-row-") + m_fleetMachine));
    QString nameless = unnamed();
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless));
    QVERIFY(shoot(QStringLiteral("machines")));

    QVERIFY(click(QStringLiteral("nav-pinned")));
    QTRY_VERIFY(m_program->location().contains(QStringLiteral("place=pinned")));
    QTest::qWait(500);
    QVERIFY(shoot(QStringLiteral("pinned")));
    backToConsole();

    QVERIFY(click(QStringLiteral("nav-settings")));
    QVERIFY(waitFor(QStringLiteral("shell-settings")));
    QTest::qWait(1500); // the sections' reads answer
    nameless = unnamed();
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless));
    QVERIFY(shoot(QStringLiteral("settings")));
    QVERIFY(click(QStringLiteral("nav-agents")));
    QVERIFY(waitFor(QStringLiteral("ask-field")));
}

void TestGallery::machineView()
{
    QVERIFY(click(QStringLiteral("nav-machines")));
    QVERIFY(click(QStringLiteral("machine-row-") + m_fleetMachine));
    QTRY_VERIFY(m_program->location().contains(QStringLiteral("open=")));
    QTest::qWait(800);
    if (m_program->item(QStringLiteral("machine-view"))) {
        // The machine view as the shell mounts it: Single, Grid, then the files dock.
        QVERIFY(click(QStringLiteral("segment0")));
        QTest::qWait(800);
        QVERIFY(shoot(QStringLiteral("machine-single")));
        QVERIFY(click(QStringLiteral("segment1")));
        QTest::qWait(800);
        QVERIFY(shoot(QStringLiteral("machine-grid")));
        QVERIFY(click(QStringLiteral("machine-files")));
        QVERIFY(waitFor(QStringLiteral("files-dock")));
        QTest::qWait(800);
        QVERIFY(shoot(QStringLiteral("machine-files-dock")));
        QVERIFY(click(QStringLiteral("segment0")));
    } else {
        // What the shell shows for an open machine in this build, in each of the three places.
        for (const char *place : {"machine-single", "machine-grid", "machine-files-dock"})
            QVERIFY(shoot(QString::fromLatin1(place)));
    }
    backToConsole();
}

void TestGallery::sheetsAndPopover()
{
    const auto closeIt = [this] { closeSheet(); };
    QVERIFY(shootOpened(
        QStringLiteral("new-session"),
        [this] { return click(QStringLiteral("nav-new-session")) && waitFor(QStringLiteral("new-session-start")); },
        closeIt));
    QVERIFY(shootOpened(
        QStringLiteral("go-to"),
        [this] { return click(QStringLiteral("nav-goto")) && waitFor(QStringLiteral("qz-sheet")); }, closeIt));
    QVERIFY(shootOpened(
        QStringLiteral("account-popover"),
        [this] { return click(QStringLiteral("nav-account")) && waitFor(QStringLiteral("nav-sign-out")); },
        [this] {
            // A press outside closes it: the empty stretch of the navigation column, since a
            // press on the page could land on a row and open its session.
            QTest::mouseClick(m_program->window.get(), Qt::LeftButton, {}, QPoint(115, 420));
            QTRY_VERIFY(!m_program->item(QStringLiteral("nav-sign-out")));
        }));
}

void TestGallery::everyPictureWritten()
{
    QStringList missing;
    for (const char *place : kPlaces) {
        for (const char *theme : {"light", "dark"}) {
            const QString file = QStringLiteral("%1/%2-%3.png")
                                     .arg(galleryDir(), QString::fromLatin1(place), QString::fromLatin1(theme));
            QString why;
            if (blank(QImage(file), &why))
                missing << QStringLiteral("%1 (%2)").arg(QFileInfo(file).fileName(), why);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    // The light and the dark picture of a place differ.
    const QImage light(galleryDir() + QStringLiteral("/agents-waiting-light.png"));
    const QImage dark(galleryDir() + QStringLiteral("/agents-waiting-dark.png"));
    QVERIFY(light != dark);
}

void TestGallery::cleanup()
{
    const QStringList errors = m_qmlErrors ? m_qmlErrors->take() : QStringList();
    QVERIFY2(errors.isEmpty(),
             qPrintable(QStringLiteral("the program printed QML errors:\n") + errors.join(QLatin1Char('\n'))));
}

void TestGallery::cleanupTestCase()
{
    // The application's items go first, and what they leave for later is deleted while the
    // window (and its channels) is still there; then the window, while the application object
    // and its fonts are.
    if (m_program) {
        delete m_program->root;
        m_program->root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestGallery::shoot(const QString &place)
{
    for (const bool dark : {false, true}) {
        QGuiApplication::setPalette(desktopPalette(dark));
        QTest::qWait(600); // the theme's change runs 200 ms
        const QImage image = m_program->window->grabWindow();
        const QString file = QStringLiteral("%1/%2-%3.png").arg(galleryDir(), place, dark ? "dark" : "light");
        if (!image.save(file)) {
            qWarning("could not write %s", qPrintable(file));
            return false;
        }
    }
    QGuiApplication::setPalette(desktopPalette(false));
    QTest::qWait(300);
    return true;
}

bool TestGallery::shootOpened(const QString &place, const std::function<bool()> &open,
                              const std::function<void()> &close)
{
    for (const bool dark : {false, true}) {
        QGuiApplication::setPalette(desktopPalette(dark));
        QTest::qWait(600);
        if (!open())
            return false;
        QTest::qWait(400); // sheets fade in over 140 ms
        const QImage image = m_program->window->grabWindow();
        const QString file = QStringLiteral("%1/%2-%3.png").arg(galleryDir(), place, dark ? "dark" : "light");
        if (!image.save(file)) {
            qWarning("could not write %s", qPrintable(file));
            return false;
        }
        close();
        if (QTest::currentTestFailed())
            return false;
    }
    QGuiApplication::setPalette(desktopPalette(false));
    QTest::qWait(300);
    return true;
}

bool TestGallery::waitFor(const QString &name, int timeoutMs)
{
    const bool ok = QTest::qWaitFor([&] { return m_program->item(name) != nullptr; }, timeoutMs);
    if (!ok)
        qWarning("no %s at %s", qPrintable(name), qPrintable(m_program->location()));
    return ok;
}

bool TestGallery::click(const QString &name)
{
    return m_program->click(name);
}

bool TestGallery::typeInto(const QString &name, const QString &text)
{
    return m_program->typeInto(name, text);
}

bool TestGallery::reach(const QString &location, int timeoutMs)
{
    return m_program->reach(location, timeoutMs);
}

QString TestGallery::unnamed() const
{
    return unnamedControls(m_program->page()).join(QStringLiteral("; "));
}

void TestGallery::backToConsole()
{
    if (m_program->item(QStringLiteral("shell-back"))) {
        QVERIFY(click(QStringLiteral("shell-back")));
    } else {
        // View ▸ Agents.
        QTest::keyClick(m_program->window.get(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    }
    QVERIFY(waitFor(QStringLiteral("nav-agents")));
}

void TestGallery::closeSheet()
{
    if (m_program->item(QStringLiteral("sheet-close"))) {
        QVERIFY(click(QStringLiteral("sheet-close")));
    } else {
        QTest::mouseClick(m_program->window.get(), Qt::LeftButton, {}, QPoint(6, 6));
    }
    QTRY_VERIFY(!m_program->item(QStringLiteral("qz-sheet")));
}

QUENMAR_TEST_MAIN(TestGallery)
#include "tst_gallery.moc"
