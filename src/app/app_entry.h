#pragma once

// The one entry point of the application library. The host resolves it by name at run time.

class QQmlEngine;
class QQuickItem;

namespace quenmar::channels {
class BinaryMessenger;
}

#define QUENMAR_APP_ENTRY_SYMBOL "quenmar_app_start"

extern "C" {
// Starts the application on the host's QML engine and method-channel messenger and returns
// its root item, which the host places into its window; nullptr when the root view failed to load.
// Both arguments stay owned by the host and outlive the application.
using QuenmarAppStartFn = QQuickItem *(*)(QQmlEngine *engine, quenmar::channels::BinaryMessenger *messenger);
}
