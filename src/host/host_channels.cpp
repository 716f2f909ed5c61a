#include "host/host_channels.h"

#include "channels/method_channel.h"
#include "host/app_delegate.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

namespace quenmar::host {

using channels::MethodCall;
using channels::MethodChannel;
using channels::MethodResult;
using channels::Value;

void installBadgeChannel(channels::BinaryMessenger *messenger, DockBadge *badge)
{
    MethodChannel(messenger, kBadgeChannel).setMethodCallHandler([badge](const MethodCall &call, MethodResult &result) {
        if (call.method != QLatin1String("set")) {
            result.notImplemented();
            return;
        }
        if (call.arguments.isString())
            badge->setLabel(call.arguments.toString());
        else
            badge->clear();
        result.success(Value());
    });
}

QByteArray pasteboardImagePng(const Pasteboard &pasteboard)
{
    const QByteArray png = pasteboard.data(QStringLiteral("image/png"));
    if (!png.isEmpty())
        return png;
    const QByteArray tiff = pasteboard.data(QStringLiteral("image/tiff"));
    if (tiff.isEmpty())
        return {};
    QImage image;
    if (!image.loadFromData(tiff, "TIFF") || image.isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

QStringList pasteboardFilePaths(const Pasteboard &pasteboard)
{
    QStringList paths;
    for (const QUrl &url : pasteboard.urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

void installClipboardImageChannel(channels::BinaryMessenger *messenger, const Pasteboard *pasteboard)
{
    MethodChannel(messenger, kClipboardImageChannel)
        .setMethodCallHandler([pasteboard](const MethodCall &call, MethodResult &result) {
            if (call.method == QLatin1String("getImage")) {
                const QByteArray png = pasteboardImagePng(*pasteboard);
                result.success(png.isEmpty() ? Value() : Value(png));
            } else if (call.method == QLatin1String("getFiles")) {
                channels::ValueList list;
                for (const QString &path : pasteboardFilePaths(*pasteboard))
                    list.emplace_back(path);
                result.success(Value(list));
            } else {
                result.notImplemented();
            }
        });
}

void installUpdaterChannel(channels::BinaryMessenger *messenger, std::function<AppDelegate *()> delegate)
{
    MethodChannel(messenger, kUpdaterChannel)
        .setMethodCallHandler([delegate](const MethodCall &call, MethodResult &result) {
            AppDelegate *d = delegate ? delegate() : nullptr;
            if (!d) {
                result.notImplemented();
                return;
            }
            d->handleUpdaterCall(call, result);
        });
}

} // namespace quenmar::host
