#include "core/media/upload_items.h"

#include "core/errors/errors.h"
#include "core/files/files_types.h"
#include "core/session/session_errors.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace quenmar::media {

QString sanitizeExt(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("bin");
    const QString ext = name.mid(dot + 1).toLower();
    if (ext.isEmpty() || ext.size() > 8)
        return QStringLiteral("bin");
    for (const QChar c : ext) {
        const bool ok =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!ok)
            return QStringLiteral("bin");
    }
    return ext;
}

bool isImageExt(const QString &ext)
{
    static const QStringList kImage = {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                       QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                       QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
                                       QStringLiteral("tiff")};
    return kImage.contains(ext);
}

qint64 readLimitFor(const QString &name)
{
    return isImageExt(sanitizeExt(name)) ? kMaxImageReadBytes : kMaxUploadBytes;
}

namespace {

QString tooLarge(const QString &name)
{
    return name + QStringLiteral(": file too large (max 10 MiB)");
}

QString overLimit(const QString &name, qint64 limit)
{
    if (limit == kMaxUploadBytes || limit == kMaxImageReadBytes)
        return tooLarge(name);
    return name + QStringLiteral(": file too large");
}

// Reads at most limit + 1 bytes, so that a file that grew past its limit after it was checked
// is still caught by the size check that follows, without being read whole.
QCoro::Task<QByteArray> readFile(QString path, QString name, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Could not read ") + name);
    if (file.size() > limit)
        throw Exception(overLimit(name, limit));
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Could not read ") + name);
    co_return bytes;
}

} // namespace

UploadItem fileUploadItem(const QString &path, qint64 readLimit)
{
    UploadItem item;
    item.name = path.section(QLatin1Char('/'), -1);
    const QFileInfo info(path);
    item.size = info.exists() ? info.size() : -1;
    const QString name = item.name;
    const qint64 limit = readLimit < 0 ? readLimitFor(name) : readLimit;
    item.read = [path, name, limit]() { return readFile(path, name, limit); };
    return item;
}

QString uploadFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UploadError &e) {
        // The session's refusals carry a sentence meant for the user as it stands.
        return e.message();
    } catch (const Error &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("upload failed");
    }
}

QString typedUploadPath(const QString &path, PathTyping typing)
{
    return (typing == PathTyping::shell ? files::shellWord(path) : path) + QLatin1Char(' ');
}

QCoro::Task<void> uploadBatch(QList<UploadItem> items, PrepareFn prepare, std::function<void(QString)> onError,
                              std::function<void(std::optional<double>)> onProgress,
                              std::function<void(QString)> insert, UploadFn upload, PathTyping typing)
{
    if (items.isEmpty())
        co_return;
    std::optional<QString> failure;
    if (items.size() > kMaxItemsPerBatch) {
        failure = QStringLiteral("too many files (max 10 per drop)");
    } else {
        const qsizetype n = items.size();
        for (qsizetype i = 0; i < n && !failure; ++i) {
            const UploadItem &item = items[i];
            try {
                // A file whose size is known is refused before it is read when it cannot fit.
                if (item.size > readLimitFor(item.name)) {
                    failure = tooLarge(item.name);
                    break;
                }
                QByteArray bytes = co_await item.read();
                PreparedUpload prepared = co_await prepare(std::move(bytes), item.name);
                if (prepared.bytes.size() > kMaxUploadBytes) {
                    failure = tooLarge(item.name);
                    break;
                }
                auto fileProgress = [onProgress, i, n](double p) {
                    if (onProgress)
                        onProgress((double(i) + p) / double(n));
                };
                const QString path = co_await upload(std::move(prepared.bytes), prepared.ext, fileProgress);
                if (insert)
                    insert(typedUploadPath(path, typing));
            } catch (...) {
                failure = uploadFailureText(std::current_exception());
            }
        }
    }
    std::exception_ptr errorOfOnError;
    if (failure && onError) {
        try {
            onError(*failure);
        } catch (...) {
            errorOfOnError = std::current_exception();
        }
    }
    if (onProgress)
        onProgress(std::nullopt);
    if (errorOfOnError)
        std::rethrow_exception(errorOfOnError);
}

} // namespace quenmar::media
