#pragma once

#include "channels/method_channel.h"

#include <QCoro/QCoroTask>

namespace quenmar {

// Calls a method on one of the host's named channels. The host answers every call on the UI
// thread; a missing handler, a method the host does not implement, a platform error and a
// malformed answer all give the empty (null) result, so the application runs unchanged where
// the host lacks a channel.
QCoro::Task<channels::Value> invokeNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                          channels::Value arguments = channels::Value());

} // namespace quenmar
