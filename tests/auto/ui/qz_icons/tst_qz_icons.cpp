#include "common/test_main.h"
#include "ui/kit/qz_icons.h"
#include "ui/kit/qz_paint.h"
#include "ui/ui_module.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

using namespace quenmar::ui;

namespace {

constexpr int kSide = 48;

QImage render(const QString &name, bool *known = nullptr)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool drawn = paintQzGlyph(&painter, QRectF(0, 0, kSide, kSide), name, Qt::black);
    painter.end();
    if (known)
        *known = drawn;
    return image;
}

// How many pixels the icon covers, and whether it stays inside its box with a margin.
struct Coverage
{
    int inked = 0;
    QRect bounds;
};

Coverage coverage(const QImage &image)
{
    Coverage c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 64) {
                ++c.inked;
                c.bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return c;
}

// Every icon the screens and kit parts ask for, by the name the kit gives it.
const QStringList &iconsInUse()
{
    static const QStringList names = {
        "alert-circle",      // error strips, transfer failed, machine could not be reached
        "antenna",           // ports and previews in the machine bar
        "arrow-down",        // special key, jump to the bottom, a download
        "arrow-down-circle", // an update of the daemon is available
        "arrow-left",        // back, special key
        "arrow-right",       // special key, command entries of the jump sheet
        "arrow-up",          // special key, send line, an upload
        "bell",              // mute alerts, notifications
        "bell-off",          // unmute alerts, muted session, notifications off
        "camera",            // attach from the camera
        "check",             // transfer done
        "chevron-down",      // next match, workspace chip menu, step list closed
        "chevron-right",     // link rows, folders, machine rows
        "chevron-up",        // previous match, step list open
        "circle",            // another workspace in the move sheet
        "circle-dot",        // the current workspace in the move sheet
        "clipboard",         // paste an image
        "clock",             // stale list, a chat message being sent
        "close",             // close find, clear a pane, remove a passkey
        "copy",              // copy a path, copy a preview link
        "desktop",           // machine entries of the jump sheet
        "enter",             // the Enter key of the special keys
        "file",              // a file in the file list
        "folder",            // files, a folder, a workspace, remove from workspace
        "folder-open",       // browse files
        "folder-plus",       // new folder
        "image",             // a picture file, view, photo library, wallpaper picker
        "keyboard",          // show the keyboard
        "keyboard-hide",     // hide the keyboard
        "link",              // ports and previews in the machine actions
        "lock",              // locked workspaces, encryption fingerprint
        "more",              // session and machine actions, a file's actions
        "moon",              // switch to dark
        "paperclip",         // attachments of a chat message
        "pencil",            // rename
        "pin",               // pin, pinned terminals
        "pin-filled",        // unpin, a pinned session
        "play",              // launch caps
        "plus",              // new session, new workspace, attach, add a machine
        "refresh",           // workspaces unavailable, try again
        "search",            // find in scrollback, go to
        "share",             // save or share
        "shield-lock",       // a passkey
        "stack",             // workspaces
        "stop-circle",       // stop session
        "sun",               // switch to light
        "trash",             // delete
        "warning",           // a machine this computer is not enrolled on
        "wifi-off",          // a machine that is offline
    };
    return names;
}

} // namespace

class TestQzIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQmlModules(nullptr); }

    void everyIconInUseIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : iconsInUse())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyIconInUseIsDrawn()
    {
        QFETCH(QString, name);
        bool known = false;
        const Coverage c = coverage(render(name, &known));
        QVERIFY2(known, qPrintable(name + QLatin1String(" is not in the kit")));
        // Visible as a shape, not a speck, and inside its box.
        QVERIFY2(c.inked > kSide * kSide / 40, qPrintable(QString::number(c.inked)));
        QVERIFY(c.bounds.width() >= kSide / 3 || c.bounds.height() >= kSide / 3);
        QVERIFY(QRect(0, 0, kSide, kSide).contains(c.bounds));
    }

    void noTwoNamesDrawTheSameIcon()
    {
        const QStringList names = qzGlyphNames();
        QHash<QByteArray, QString> seen;
        for (const QString &name : names) {
            const QImage image = render(name);
            const QByteArray key(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(key), qPrintable(name + QLatin1String(" looks like ") + seen.value(key)));
            seen.insert(key, name);
        }
    }

    void unknownNameIsReportedAndDrawsNothing()
    {
        bool known = true;
        QCOMPARE(coverage(render(QStringLiteral("spaceship"), &known)).inked, 0);
        QVERIFY(!known);

        QzIcon icon;
        QVERIFY(icon.known());
        QTest::ignoreMessage(QtWarningMsg, "QzIcon: no icon named \"spaceship\"");
        icon.setName(QStringLiteral("spaceship"));
        QVERIFY(!icon.known());
        icon.setName(QStringLiteral("folder"));
        QVERIFY(icon.known());
    }

    // Every icon the kit's own views name exists.
    void kitViewsNameKnownIcons()
    {
        // `icon: "…"` of any view, and `name: "…"` of an icon itself.
        const QRegularExpression named(
            QStringLiteral(R"re(\bicon\s*:\s*"([a-z0-9-]+)"|QzIcon\s*\{[^}]*?\bname\s*:\s*"([a-z0-9-]+)")re"));
        int found = 0;
        QDirIterator files(QStringLiteral(":/Quenmar/Kit"), {QStringLiteral("*.qml")});
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = named.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                ++found;
                QVERIFY2(qzGlyph(name).has_value(), qPrintable(file.fileName() + QLatin1String(": ") + name));
            }
        }
        // The back arrow, the link row's chevron and the error strip's mark at least.
        QVERIFY2(found >= 3, qPrintable(QString::number(found)));
    }

    void iconSheet()
    {
        // A picture of the whole set, for people to look at.
        const QStringList names = qzGlyphNames();
        const int columns = 10;
        const int cell = 40;
        QImage sheet(columns * cell * 2, ((names.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32);
        sheet.fill(QColor(0xFBFBF9));
        QPainter painter(&sheet);
        for (int i = 0; i < names.size(); ++i) {
            const int x = (i % columns) * cell;
            const int y = (i / columns) * cell;
            const QRectF box(x + 8, y + 8, 24, 24);
            QVERIFY(paintQzGlyph(&painter, box, names.at(i), QColor(0x181816)));
            painter.fillRect(QRectF(columns * cell + x, y, cell, cell), QColor(0x131311));
            QVERIFY(paintQzGlyph(&painter, box.translated(columns * cell, 0), names.at(i), QColor(0xF0F0EE)));
        }
        painter.end();
        QVERIFY(sheet.save(QStringLiteral(QUENMAR_BINARY_DIR "/qz-icons.png")));
    }
};

QUENMAR_TEST_MAIN(TestQzIcons)
#include "tst_qz_icons.moc"
