// The texts of the signed-in sessions' rows: which device an agent names, how old a session
// reads at the minute, hour and day boundaries, and country flags.
#include "common/test_main.h"
#include "core/async/clock.h"
#include "ui/logic/user_agent_text.h"

#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const char kChromeMac[] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/120.0.0.0 Safari/537.36";
const char kEdgeWindows[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91";
const char kSafariIphone[] = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
                             "Gecko) Version/17.1 Mobile/15E148 Safari/604.1";

} // namespace

class TestUserAgentText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void device_data();
    void device();
    void when_data();
    void when();
    void flag_data();
    void flag();
};

void TestUserAgentText::device_data()
{
    QTest::addColumn<std::optional<QString>>("agent");
    QTest::addColumn<QString>("text");
    const auto a = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("absent") << std::optional<QString>() << "Unknown device";
    QTest::newRow("empty") << a("") << "Unknown device";
    QTest::newRow("own on macos") << a("quenmar-app (macos)") << "quenmar app on macOS";
    QTest::newRow("own on linux") << a("quenmar-app (linux)") << "quenmar app on Linux";
    QTest::newRow("own on ios") << a("quenmar-app (ios)") << "quenmar app on iOS";
    QTest::newRow("own, word outside the table") << a("quenmar-app (beos)") << "quenmar app on beos";
    QTest::newRow("own without a bracketed word") << a("quenmar-app/2.0") << "quenmar app";
    QTest::newRow("own with an upper-case word") << a("quenmar-app (Linux)") << "quenmar app";
    // The own agent wins over everything a browser-like agent around it says.
    QTest::newRow("own inside a browser agent")
        << a("Mozilla/5.0 (Windows NT 10.0) quenmar-app (windows) Chrome/1") << "quenmar app on Windows";
    QTest::newRow("Chrome on a Mac") << a(kChromeMac) << "Chrome on macOS";
    QTest::newRow("Edge on Windows") << a(kEdgeWindows) << "Edge on Windows";
    QTest::newRow("Edge on Android") << a("Mozilla/5.0 (Linux; Android 10) Chrome/1 EdgA/1") << "Edge on Android";
    QTest::newRow("Safari on an iPhone") << a(kSafariIphone) << "Safari on iOS";
    QTest::newRow("Opera over Chrome") << a("Mozilla/5.0 (X11; Linux x86_64) Chrome/1 Safari/1 OPR/1")
                                       << "Opera on Linux";
    QTest::newRow("Firefox on iPad") << a("Mozilla/5.0 (iPad; CPU OS 17) FxiOS/120 Safari/605") << "Firefox on iPadOS";
    QTest::newRow("Chrome on ChromeOS") << a("Mozilla/5.0 (X11; CrOS x86_64) Chrome/1 Safari/1")
                                        << "Chrome on ChromeOS";
    QTest::newRow("case matters") << a("mozilla (windows nt) firefox/1") << "Unknown device";
    QTest::newRow("a command-line tool") << a("curl/8.4.0") << "Unknown device";
    QTest::newRow("a system alone") << a("SomeTool/1 (Windows NT 10.0)") << "Windows";
    QTest::newRow("a browser alone") << a("Firefox/115") << "Firefox";
}

void TestUserAgentText::device()
{
    QFETCH(std::optional<QString>, agent);
    QFETCH(QString, text);
    QCOMPARE(describeDevice(agent), text);
}

void TestUserAgentText::when_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("text");
    const qint64 minute = 60'000, hour = 60 * minute;
    QTest::newRow("now") << qint64(0) << "just now";
    QTest::newRow("in the future") << qint64(-5 * hour) << "just now";
    QTest::newRow("59.999 s") << qint64(59'999) << "just now";
    QTest::newRow("60 s") << minute << "1m ago";
    QTest::newRow("59 min") << 59 * minute << "59m ago";
    QTest::newRow("59 min 59 s") << 60 * minute - 1000 << "59m ago";
    QTest::newRow("60 min") << hour << "1h ago";
    QTest::newRow("23 h 59 min") << 24 * hour - minute << "23h ago";
    QTest::newRow("24 h") << 24 * hour << "1d ago";
    QTest::newRow("400 days") << 400 * 24 * hour << "400d ago";
}

void TestUserAgentText::when()
{
    QFETCH(qint64, ageMs);
    QFETCH(QString, text);
    ManualClock clock;
    QCOMPARE(whenText(clock.nowMs() - ageMs, clock), text);
}

void TestUserAgentText::flag_data()
{
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QString>("flag");
    const QString de = QStringLiteral("\U0001F1E9\U0001F1EA");
    const auto c = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("upper") << c("DE") << de;
    QTest::newRow("lower") << c("de") << de;
    QTest::newRow("mixed") << c("dE") << de;
    QTest::newRow("A and Z") << c("AZ") << QStringLiteral("\U0001F1E6\U0001F1FF");
    QTest::newRow("absent") << std::optional<QString>() << QString();
    QTest::newRow("empty") << c("") << QString();
    QTest::newRow("three letters") << c("DEU") << QString();
    QTest::newRow("a digit") << c("D1") << QString();
    QTest::newRow("one letter") << c("D") << QString();
    QTest::newRow("a letter outside ASCII") << c("\xc3\x84"
                                                 "T")
                                            << QString();
    QTest::newRow("a trailing line break") << c("DE\n") << QString();
}

void TestUserAgentText::flag()
{
    QFETCH(std::optional<QString>, code);
    QFETCH(QString, flag);
    QCOMPARE(flagEmoji(code), flag);
}

QUENMAR_TEST_GUILESS_MAIN(TestUserAgentText)
#include "tst_user_agent_text.moc"
