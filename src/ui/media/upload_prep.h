#pragma once

#include "core/media/upload_items.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quenmar::media {

// The longer side of an uploaded image is at most this many pixels.
inline constexpr int kMaxImageSide = 1568;
// Images whose header declares more pixels than this are not decoded.
inline constexpr qint64 kMaxImagePixels = 100'000'000;
inline constexpr int kJpegQuality = 80;

// Decodes an image with its EXIF orientation applied; nullopt when the bytes are not a decodable
// image or its header declares more than `maxPixels` pixels (checked before any pixel is
// decoded; the image reader's allocation limit bounds the decoding itself). Calling thread.
std::optional<QImage> decodeImageNow(const QByteArray &bytes, qint64 maxPixels = kMaxImagePixels);

// Decodes an image with its EXIF orientation applied, scales it so that its longer side is at
// most kMaxImageSide and encodes it as JPEG. nullopt when the bytes are not a decodable image.
// An image whose header declares more than `maxPixels` pixels is treated as undecodable before
// any pixel is decoded. Runs on the calling thread.
std::optional<QByteArray> prepareImageNow(const QByteArray &bytes, qint64 maxPixels = kMaxImagePixels);

// prepareImageNow on a worker thread of its own; the result comes back to the caller's loop.
QCoro::Task<std::optional<QByteArray>> prepareImage(QByteArray bytes);

// Images (by extension) that decode become JPEG with the extension "jpg"; everything else keeps
// its bytes and gets its cleaned extension.
QCoro::Task<PreparedUpload> prepareUpload(QByteArray bytes, QString name);

// uploadBatch with prepareUpload as the preparation.
QCoro::Task<void> uploadItems(QList<UploadItem> items, std::function<void(QString)> onError,
                              std::function<void(std::optional<double>)> onProgress,
                              std::function<void(QString)> insert, UploadFn upload, PathTyping typing);

} // namespace quenmar::media
