#include "ui/media/camera_capture.h"

#include "core/async/completer.h"

#include <QBuffer>
#include <QCamera>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>

#include <memory>

namespace quenmar::media {

QCoro::Task<std::optional<QByteArray>> QtCameraCapture::takePicture()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        co_return std::nullopt;

    auto camera = std::make_unique<QCamera>(device);
    auto capture = std::make_unique<QImageCapture>();
    QMediaCaptureSession session;
    session.setCamera(camera.get());
    session.setImageCapture(capture.get());

    async::Completer<std::optional<QByteArray>> result;
    QObject::connect(capture.get(), &QImageCapture::imageCaptured, capture.get(),
                     [result](int, const QImage &image) mutable {
                         QByteArray png;
                         QBuffer buffer(&png);
                         buffer.open(QIODevice::WriteOnly);
                         if (image.isNull() || !image.save(&buffer, "PNG"))
                             result.complete(std::nullopt);
                         else
                             result.complete(png);
                     });
    QObject::connect(capture.get(), &QImageCapture::errorOccurred, capture.get(),
                     [result](int, QImageCapture::Error, const QString &) mutable { result.complete(std::nullopt); });
    QObject::connect(camera.get(), &QCamera::errorOccurred, camera.get(),
                     [result](QCamera::Error error, const QString &) mutable {
                         if (error != QCamera::NoError)
                             result.complete(std::nullopt);
                     });
    QObject::connect(capture.get(), &QImageCapture::readyForCaptureChanged, capture.get(),
                     [capture = capture.get()](bool ready) {
                         if (ready)
                             capture->capture();
                     });
    camera->start();
    if (capture->isReadyForCapture())
        capture->capture();
    auto picture = result.waitFor(kTimeout, m_clock);
    const std::optional<std::optional<QByteArray>> png = co_await std::move(picture);
    camera->stop();
    co_return png ? *png : std::nullopt;
}

} // namespace quenmar::media
