#pragma once

// Image sources whose picks the test sets: the image a pick answers (none by default) and the
// files a file pick answers. The read limit a destination asks its files with is recorded.

#include "core/media/image_sources.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace quenmar::testing {

class FakeImageSources final : public media::ImageSources
{
public:
    std::optional<QByteArray> image;
    QList<media::UploadItem> files;
    qint64 askedLimit = 0;

    QCoro::Task<std::optional<QByteArray>> pick(media::AttachSource) override { co_return image; }
    QCoro::Task<QList<media::UploadItem>> pickFiles() override { co_return files; }
    QCoro::Task<QList<media::UploadItem>> pickFilesUpTo(qint64 limit) override
    {
        askedLimit = limit;
        co_return files;
    }
};

} // namespace quenmar::testing
