#include "core/media/image_sources.h"

#include "channels/channel_names.h"
#include "core/errors/errors.h"
#include "core/host_channel/native_channel.h"

namespace quenmar::media {

namespace {
const QString &kClipboardChannel = channels::kClipboardImageChannel;
}

QCoro::Task<std::optional<QByteArray>> readClipboardImage(channels::BinaryMessenger *messenger)
{
    const channels::Value answer = co_await invokeNative(messenger, kClipboardChannel, QStringLiteral("getImage"));
    if (!answer.isBytes() || answer.toBytes().isEmpty())
        co_return std::nullopt;
    co_return answer.toBytes();
}

QCoro::Task<QStringList> readClipboardFiles(channels::BinaryMessenger *messenger)
{
    const channels::Value answer = co_await invokeNative(messenger, kClipboardChannel, QStringLiteral("getFiles"));
    QStringList paths;
    for (const channels::Value &v : answer.toList()) {
        if (v.isString() && !v.toString().isEmpty())
            paths.append(v.toString());
    }
    co_return paths;
}

QCoro::Task<std::optional<QByteArray>> DeviceImageSources::pick(AttachSource source)
{
    switch (source) {
    case AttachSource::clipboard:
        co_return co_await readClipboardImage(m_messenger);
    case AttachSource::gallery: {
        if (!m_chooser)
            co_return std::nullopt;
        const QStringList paths = co_await m_chooser->chooseFiles(true, false);
        if (paths.isEmpty())
            co_return std::nullopt;
        UploadItem item = fileUploadItem(paths.first());
        if (item.size > readLimitFor(item.name))
            throw Exception(item.name + QStringLiteral(": file too large (max 10 MiB)"));
        co_return co_await item.read();
    }
    case AttachSource::camera:
        if (!m_camera)
            co_return std::nullopt;
        co_return co_await m_camera->takePicture();
    case AttachSource::file:
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<UploadItem>> DeviceImageSources::pickFiles()
{
    co_return co_await pickFilesUpTo(-1);
}

QCoro::Task<QList<UploadItem>> DeviceImageSources::pickFilesUpTo(qint64 readLimit)
{
    QList<UploadItem> items;
    if (!m_chooser)
        co_return items;
    const QStringList paths = co_await m_chooser->chooseFiles(false, true);
    for (const QString &path : paths)
        items.append(fileUploadItem(path, readLimit));
    co_return items;
}

} // namespace quenmar::media
