#include "common/test_main.h"
#include "ui/media/quick_file_chooser.h"
#include "ui/media/upload_prep.h"

#include "core/errors/errors.h"
#include "support/await_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace quenmar::media;
using quenmar::testing::awaitTask;
using quenmar::testing::failureOf;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("fixture encoding failed: %s", qPrintable(writer.errorString()));
    return out;
}

QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// A JPEG whose pixels are stored sideways: left half red, right half blue, with an EXIF
// segment (big-endian TIFF, one entry) that says how it must be turned to stand upright.
QByteArray jpegWithOrientation(int w, int h, quint16 orientation)
{
    QImage image = filled(w, h, Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg = encode(image, "jpeg");

    QByteArray tiff;
    tiff += QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8);       // byte order, magic, first directory at 8
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // tag 274, SHORT, count 1
    char value[4] = {char(orientation >> 8), char(orientation & 0xff), 0, 0};
    tiff += QByteArray(value, 4);
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
    const quint16 length = quint16(body.size() + 2);
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += body;
    jpeg.insert(2, app1); // right after the start-of-image marker
    return jpeg;
}

// The header of a 24-bit BMP that declares the given size and carries no pixels.
QByteArray bmpHeaderOnly(qint32 w, qint32 h)
{
    QByteArray bmp(54, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, bmp.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    const quint32 rowBytes = (quint32(w) * 3 + 3) & ~3u;
    put32(2, 54 + rowBytes * quint32(h));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, 24);
    return bmp;
}

QImage decode(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (format)
        *format = reader.format();
    return reader.read();
}

bool near(QRgb c, int r, int g, int b)
{
    return qAbs(qRed(c) - r) < 40 && qAbs(qGreen(c) - g) < 40 && qAbs(qBlue(c) - b) < 40;
}

} // namespace

class TestUploadPrep final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaling_data();
    void scaling();
    void exifOrientationIsApplied();
    void transparencyStandsOnWhite();
    void pixelLimitIsCheckedBeforeDecoding();
    void undecodable_data();
    void undecodable();
    void prepareUploadByExtension_data();
    void prepareUploadByExtension();
    void batchUploadsPreparedImages();
    void fileDialogIsBuilt();
    void ownDialogListsTheFolder();
    void noDialogIsAnError_data();
    void noDialogIsAnError();
};

void TestUploadPrep::scaling_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape photo") << encode(filled(4000, 3000, Qt::darkGreen), "png") << QSize(1568, 1176);
    QTest::newRow("tall image") << encode(filled(1000, 3000, Qt::gray), "png") << QSize(523, 1568);
    QTest::newRow("exactly the limit") << encode(filled(1568, 1568, Qt::yellow), "png") << QSize(1568, 1568);
    QTest::newRow("small webp") << encode(filled(30, 10, Qt::cyan), "webp") << QSize(30, 10);
    QTest::newRow("tiff") << encode(filled(20, 40, Qt::cyan), "tiff") << QSize(20, 40);
    QTest::newRow("small jpeg") << encode(filled(64, 48, Qt::magenta), "jpeg") << QSize(64, 48);
    QTest::newRow("square above the limit") << encode(filled(2000, 2000, Qt::white), "bmp") << QSize(1568, 1568);
}

void TestUploadPrep::scaling()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    const std::optional<QByteArray> out = awaitTask(prepareImage(bytes));
    QVERIFY(out.has_value());
    QByteArray format;
    const QImage image = decode(*out, &format);
    QCOMPARE(format, QByteArray("jpeg")); // every decodable image is re-encoded
    QCOMPARE(image.size(), expected);
}

void TestUploadPrep::exifOrientationIsApplied()
{
    const QByteArray sideways = jpegWithOrientation(40, 20, 6);
    {
        // The fixture really carries the tag: a reader without auto-transform sees it.
        QByteArray copy = sideways;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        QImageReader r(&b);
        QCOMPARE(r.transformation(), QImageIOHandler::TransformationRotate90);
    }
    const std::optional<QByteArray> out = awaitTask(prepareImage(sideways));
    QVERIFY(out.has_value());

    QByteArray copy = *out;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    QImageReader reader(&b);
    // The orientation is in the pixels now and no longer in the metadata.
    QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
    reader.setAutoTransform(false);
    const QImage upright = reader.read();
    QCOMPARE(upright.size(), QSize(20, 40));
    // Turned a quarter clockwise: the red left half is now on top.
    QVERIFY(near(upright.pixel(10, 5), 255, 0, 0));
    QVERIFY(near(upright.pixel(10, 34), 0, 0, 255));

    // Orientation 1 leaves the picture as it is.
    const QImage plain = decode(*awaitTask(prepareImage(jpegWithOrientation(40, 20, 1))));
    QCOMPARE(plain.size(), QSize(40, 20));
    QVERIFY(near(plain.pixel(5, 10), 255, 0, 0));
}

void TestUploadPrep::transparencyStandsOnWhite()
{
    const QImage clear = filled(8, 8, Qt::transparent, QImage::Format_ARGB32);
    const QImage out = decode(*awaitTask(prepareImage(encode(clear, "png"))));
    QVERIFY(near(out.pixel(4, 4), 255, 255, 255));
}

void TestUploadPrep::pixelLimitIsCheckedBeforeDecoding()
{
    const QByteArray png = encode(filled(40, 30, Qt::red), "png");
    QVERIFY(prepareImageNow(png, 1200).has_value());
    QCOMPARE(prepareImageNow(png, 1199), std::optional<QByteArray>());
}

void TestUploadPrep::undecodable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("hello, not an image");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated png") << encode(filled(50, 50, Qt::red), "png").left(40);
    QTest::newRow("header declares 400 megapixels") << bmpHeaderOnly(20000, 20000);
    QTest::newRow("header declares 101 megapixels") << bmpHeaderOnly(10100, 10000);
}

void TestUploadPrep::undecodable()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(awaitTask(prepareImage(bytes)), std::optional<QByteArray>());
}

void TestUploadPrep::prepareUploadByExtension_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("reencoded");
    const QByteArray png = encode(filled(20, 10, Qt::red), "png");
    QTest::newRow("png becomes jpg") << png << "shot.PNG"
                                     << "jpg" << true;
    QTest::newRow("image bytes under another name stay") << png << "data.dat"
                                                         << "dat" << false;
    QTest::newRow("undecodable heic stays") << QByteArray("ftypheic....") << "IMG_0001.HEIC"
                                            << "heic" << false;
    QTest::newRow("text named png stays") << QByteArray("not really") << "fake.png"
                                          << "png" << false;
    QTest::newRow("no extension") << QByteArray("#!/bin/sh\n") << "run"
                                  << "bin" << false;
}

void TestUploadPrep::prepareUploadByExtension()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(bool, reencoded);
    const PreparedUpload prepared = awaitTask(prepareUpload(bytes, name));
    QCOMPARE(prepared.ext, ext);
    if (reencoded) {
        QByteArray format;
        QCOMPARE(decode(prepared.bytes, &format).size(), QSize(20, 10));
        QCOMPARE(format, QByteArray("jpeg"));
    } else {
        QCOMPARE(prepared.bytes, bytes);
    }
}

void TestUploadPrep::batchUploadsPreparedImages()
{
    // A photo above the per-file limit is accepted once re-encoding made it small.
    QImage noisy(3000, 2000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noisy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = seed | 0xff000000u;
        }
    }
    const QByteArray bmp = encode(noisy, "bmp");
    QVERIFY(bmp.size() > kMaxUploadBytes);

    UploadItem photo;
    photo.name = QStringLiteral("big.bmp");
    photo.size = bmp.size();
    photo.read = [bmp]() -> QCoro::Task<QByteArray> { co_return bmp; };
    UploadItem text;
    text.name = QStringLiteral("notes.TXT");
    text.read = []() -> QCoro::Task<QByteArray> { co_return QByteArray("plain"); };

    QList<QPair<qsizetype, QString>> sent;
    QStringList inserted, errors;
    awaitTask(uploadItems(
        {photo, text}, [&](QString e) { errors.append(e); }, [](std::optional<double>) {},
        [&](QString t) { inserted.append(t); },
        [&](QByteArray b, QString ext, std::function<void(double)>) -> QCoro::Task<QString> {
            sent.append({b.size(), ext});
            co_return QStringLiteral("/up/%1").arg(sent.size());
        },
        PathTyping::shell));
    QCOMPARE(errors, QStringList());
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].second, QStringLiteral("jpg"));
    QVERIFY(sent[0].first <= kMaxUploadBytes);
    QCOMPARE(sent[1], (QPair<qsizetype, QString>{5, "txt"}));
    QCOMPARE(inserted, (QStringList{"/up/1 ", "/up/2 "}));
}

void TestUploadPrep::fileDialogIsBuilt()
{
    QQmlEngine engine;
    QuickFileChooser chooser(&engine);
    std::unique_ptr<QObject> images(chooser.createDialog(true, false));
    QVERIFY(images);
    QVERIFY(images->property("nameFilters").toStringList().join(' ').contains("*.jpeg"));
    std::unique_ptr<QObject> files(chooser.createDialog(false, true));
    QVERIFY(files);
    QVERIFY(files->property("fileMode").toInt() != images->property("fileMode").toInt());
    // The caller's filters replace the built-in ones, in the caller's order.
    const QStringList own{QStringLiteral("images (*.png *.jpg)"), QStringLiteral("text (*.txt)")};
    std::unique_ptr<QObject> filtered(chooser.createFilteredDialog(own, false));
    QVERIFY(filtered);
    QCOMPARE(filtered->property("nameFilters").toStringList(), own);
    QCOMPARE(filtered->property("fileMode").toInt(), images->property("fileMode").toInt());

    // The dialog belongs to the shown window (Qt's own dialog draws inside it) and, without the
    // desktop portal, is Qt's own: a portal-backed native dialog would never show.
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const bool portal : {false, true}) {
        QuickFileChooser here(&engine, [portal] { return portal; });
        std::unique_ptr<QObject> dialog(here.createDialog(false, true));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("parentWindow").value<QWindow *>(), static_cast<QWindow *>(&window));
        // No other option is set: any is DontUseNativeDialog.
        QCOMPARE(dialog->property("options").toInt() != 0, !portal);
    }
}

namespace {

// The item of that name drawn in the scene under `root` (popups draw in the window's overlay,
// a child of its content item), or nullptr.
QQuickItem *shownItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

void TestUploadPrep::ownDialogListsTheFolder()
{
    // Qt's own dialog (no desktop portal) opens inside the shown window and lists the folder it
    // is pointed at; its parts come from modules that must be installed for it to load at all.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"a.txt", "b.txt", "c.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuickFileChooser chooser(&engine, [] { return false; });
    std::unique_ptr<QObject> dialog(chooser.createDialog(false, true));
    QVERIFY(dialog);
    QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path())));
    // The dialog opens when its choice asks, and reports its outcome there.
    FileChoice *choice = FileChoice::of(dialog.get());
    QVERIFY(choice);
    QSignalSpy finished(choice, &FileChoice::finished);
    choice->open();
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = shownItem(window.contentItem(), QStringLiteral("fileDialogListView"))) != nullptr);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QVERIFY(dialog->property("visible").toBool());
    QVERIFY(finished.isEmpty());
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "reject"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toStringList(), QStringList());
}

void TestUploadPrep::noDialogIsAnError_data()
{
    QTest::addColumn<bool>("withEngine");
    QTest::newRow("no engine") << false;
    QTest::newRow("Qt's dialog not found") << true;
}

void TestUploadPrep::noDialogIsAnError()
{
    // A chooser that cannot show fails with a sentence, rather than choosing nothing in silence.
    QFETCH(bool, withEngine);
    QQmlEngine engine;
    engine.setImportPathList({});
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuickFileChooser chooser(withEngine ? &engine : nullptr, [] { return false; });
    QVERIFY(!std::unique_ptr<QObject>(chooser.createDialog(false, true)));
    const std::exception_ptr failure = failureOf(chooser.chooseFiles(false, true));
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const quenmar::Exception &e) {
        // A plain sentence: what the user is shown as it stands.
        QCOMPARE(e.message(), noChooserSentence());
    } catch (...) {
        QFAIL("another kind of failure");
    }
}

QUENMAR_TEST_MAIN(TestUploadPrep)
#include "tst_upload_prep.moc"
