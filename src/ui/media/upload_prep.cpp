#include "ui/media/upload_prep.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace quenmar::media {

std::optional<QImage> decodeImageNow(const QByteArray &bytes, qint64 maxPixels)
{
    QByteArray input = bytes;
    QBuffer in(&input);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    // The header's size is checked before any pixel is decoded.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * qint64(declared.height()) > maxPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    if (qint64(image.width()) * qint64(image.height()) > maxPixels)
        return std::nullopt;
    return image;
}

std::optional<QByteArray> prepareImageNow(const QByteArray &bytes, qint64 maxPixels)
{
    std::optional<QImage> decoded = decodeImageNow(bytes, maxPixels);
    if (!decoded)
        return std::nullopt;
    QImage image = std::move(*decoded);
    const int w = image.width();
    const int h = image.height();
    if (w > kMaxImageSide || h > kMaxImageSide) {
        QSize target;
        if (w >= h)
            target = QSize(kMaxImageSide, qMax(1, qRound(double(h) * kMaxImageSide / w)));
        else
            target = QSize(qMax(1, qRound(double(w) * kMaxImageSide / h)), kMaxImageSide);
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha: transparent parts stand on white rather than on black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < flat.height(); ++y) {
            const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            QRgb *d = reinterpret_cast<QRgb *>(flat.scanLine(y));
            for (int x = 0; x < flat.width(); ++x) {
                const int a = qAlpha(s[x]);
                d[x] = qRgb(qRed(s[x]) + (255 - a), qGreen(s[x]) + (255 - a), qBlue(s[x]) + (255 - a));
            }
        }
        image = flat;
    }

    QByteArray out;
    QBuffer outBuffer(&out);
    if (!outBuffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&outBuffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

QCoro::Task<std::optional<QByteArray>> prepareImage(QByteArray bytes)
{
    // The worker gets its own copy and hands back its own result; nothing else is shared.
    QFuture<std::optional<QByteArray>> future =
        QtConcurrent::run([copy = QByteArray(bytes.constData(), bytes.size())]() { return prepareImageNow(copy); });
    co_return co_await future;
}

QCoro::Task<PreparedUpload> prepareUpload(QByteArray bytes, QString name)
{
    const QString ext = sanitizeExt(name);
    if (isImageExt(ext)) {
        std::optional<QByteArray> jpeg = co_await prepareImage(bytes);
        if (jpeg)
            co_return PreparedUpload{std::move(*jpeg), QStringLiteral("jpg")};
    }
    co_return PreparedUpload{std::move(bytes), ext};
}

QCoro::Task<void> uploadItems(QList<UploadItem> items, std::function<void(QString)> onError,
                              std::function<void(std::optional<double>)> onProgress,
                              std::function<void(QString)> insert, UploadFn upload, PathTyping typing)
{
    co_await uploadBatch(
        std::move(items),
        [](QByteArray bytes, QString name) { return prepareUpload(std::move(bytes), std::move(name)); },
        std::move(onError), std::move(onProgress), std::move(insert), std::move(upload), typing);
}

} // namespace quenmar::media
