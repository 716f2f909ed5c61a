#pragma once

// The camera source of the attach sheet on this computer: Qt Multimedia's default video input,
// one still picture, as PNG bytes.

#include "core/async/clock.h"
#include "core/media/image_sources.h"

#include <chrono>

namespace quenmar::media {

class QtCameraCapture final : public CameraCapture
{
public:
    // How long the camera may take to start and deliver the picture.
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    explicit QtCameraCapture(Clock &clock = Clock::system()) : m_clock(clock) {}

    // nullopt when the computer has no camera, it fails or it delivers nothing in time. The
    // camera is on only while the picture is taken. GUI thread only.
    QCoro::Task<std::optional<QByteArray>> takePicture() override;

private:
    Clock &m_clock;
};

} // namespace quenmar::media
