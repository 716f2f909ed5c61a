#pragma once

#include "channels/channel_names.h"
#include "channels/messenger.h"

#include <functional>

namespace quenmar::host {

class AppDelegate;
class DockBadge;
class Pasteboard;

using channels::kBadgeChannel;
using channels::kClipboardImageChannel;
using channels::kUpdaterChannel;

void installBadgeChannel(channels::BinaryMessenger *messenger, DockBadge *badge);
void installClipboardImageChannel(channels::BinaryMessenger *messenger, const Pasteboard *pasteboard);
// Calls go to the delegate that the lookup returns at call time; with none, every method
// answers not-implemented.
void installUpdaterChannel(channels::BinaryMessenger *messenger, std::function<AppDelegate *()> delegate);

// The pasteboard's image as PNG bytes: PNG data as it is, else TIFF data re-encoded as PNG,
// else empty.
QByteArray pasteboardImagePng(const Pasteboard &pasteboard);
// The file-system paths of the pasteboard's file URLs, in order.
QStringList pasteboardFilePaths(const Pasteboard &pasteboard);

} // namespace quenmar::host
