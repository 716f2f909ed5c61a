#pragma once

#include "core/session/upload_source.h"
#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quenmar::files {

// What the file-exchange client needs of its transport (a machine's "files" channel).
class FilesLink
{
public:
    virtual ~FilesLink() = default;
    // Completes when the exchange is usable; fails when it is not.
    virtual QCoro::Task<void> open() = 0;
    // Delivers every reply frame, in arrival order, to `onFrame` until the returned function
    // is called.
    virtual std::function<void()> listen(std::function<void(const QByteArray &)> onFrame) = 0;
    // Sends one request; nobody waits for it and its outcome is not reported.
    virtual void command(wire::OrderedJson request) = 0;
    // Sends a file into a folder as a chunked put, reading each chunk from `source` as it
    // goes. Asks `cancelled` before every chunk and stops when it answers true; reports the
    // fraction sent after every chunk. Fails with FilesException when the upload cannot be
    // sent, and with what the source raises when a piece cannot be read.
    virtual QCoro::Task<void> put(QString uploadId, QString folder, QString name, UploadSource source,
                                  std::function<bool()> cancelled, std::function<void(double)> progress) = 0;
    // Releases the channel.
    virtual QCoro::Task<void> close() = 0;
};

} // namespace quenmar::files
