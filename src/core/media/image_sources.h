#pragma once

#include "core/media/upload_items.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::media {

// Where an attachment comes from, in the order the attach sheet offers them.
enum class AttachSource { clipboard, gallery, camera, file };

// The PNG bytes of the pasteboard's image, or nullopt (also where the host has no such channel).
QCoro::Task<std::optional<QByteArray>> readClipboardImage(channels::BinaryMessenger *messenger);
// The paths of the files on the pasteboard, in pasteboard order; empty when there are none.
QCoro::Task<QStringList> readClipboardFiles(channels::BinaryMessenger *messenger);

// The computer's file-open dialog. Yields the chosen local paths, empty when cancelled.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    virtual QCoro::Task<QStringList> chooseFiles(bool imagesOnly, bool multiple) = 0;
    // The same with the caller's name filters ("images (*.png *.jpg)"), in the order given; the
    // first is the one in force when the dialog opens.
    virtual QCoro::Task<QStringList> chooseMatching(QStringList nameFilters, bool multiple) = 0;
};

// The computer's camera: one picture, or nullopt when there is no camera, it cannot be used or
// nothing was taken.
class CameraCapture
{
public:
    virtual ~CameraCapture() = default;
    virtual QCoro::Task<std::optional<QByteArray>> takePicture() = 0;
};

// The sources of attachments: one image by source, or files.
class ImageSources
{
public:
    virtual ~ImageSources() = default;
    virtual QCoro::Task<std::optional<QByteArray>> pick(AttachSource source) = 0;
    virtual QCoro::Task<QList<UploadItem>> pickFiles() = 0;
    // pickFiles for a destination that takes files up to `readLimit` bytes: each item's reader
    // refuses a bigger file unread (pickFiles reads with the terminal's limits).
    virtual QCoro::Task<QList<UploadItem>> pickFilesUpTo(qint64 readLimit)
    {
        Q_UNUSED(readLimit);
        return pickFiles();
    }
};

// The sources of this computer: the pasteboard through the host's channel, the file-open
// dialog (filtered to images for the gallery) and the camera. Without a chooser or a camera
// those sources yield nothing.
class DeviceImageSources final : public ImageSources
{
public:
    DeviceImageSources(channels::BinaryMessenger *messenger, FileChooser *chooser, CameraCapture *camera = nullptr)
        : m_messenger(messenger), m_chooser(chooser), m_camera(camera)
    {
    }
    QCoro::Task<std::optional<QByteArray>> pick(AttachSource source) override;
    QCoro::Task<QList<UploadItem>> pickFiles() override;
    QCoro::Task<QList<UploadItem>> pickFilesUpTo(qint64 readLimit) override;

private:
    channels::BinaryMessenger *m_messenger;
    FileChooser *m_chooser;
    CameraCapture *m_camera;
};

} // namespace quenmar::media
