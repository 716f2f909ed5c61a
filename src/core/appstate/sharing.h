#pragma once

// Handing things to the desktop: a file the user wants to keep (the share sheet's place) and a
// link to open in the browser. The core names what it needs; the UI library supplies the
// desktop's implementations and start-up installs them in the application's container.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace quenmar::appstate {

// Gives the user a file made from bytes. Fails with the reason (an invalid name, a failed
// write); nothing half-written is left behind.
class FileSharer
{
public:
    virtual ~FileSharer() = default;
    // `fileName` is a bare name, without any folder; `origin` is where on screen the action
    // started, when known.
    virtual QCoro::Task<void> share(QString fileName, QByteArray bytes, std::optional<QRectF> origin) = 0;
};

// Opens a link in the user's browser. Answers whether it was handed over; false (and nothing
// opened) for anything but an absolute http or https URL.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual QCoro::Task<bool> open(QString url) = 0;
};

// The URL of `text` when it may be opened: absolute, http or https, with a host. nullopt for
// anything else (other schemes such as file, javascript or mailto, relative or empty text).
std::optional<QUrl> openableUrl(const QString &text);

// Whether `name` can name a new file in a folder: not "", "." or "..", no "/", no NUL or other
// control character, at most 255 bytes of UTF-8.
bool isShareableFileName(const QString &name);

// The n-th name tried for `name` (n from 1): the name itself, then "a (2).txt", "a (3).txt", …
// (the number goes before the last extension; a leading dot starts no extension). The stem is
// shortened when the number would take the name past 255 bytes.
QString numberedFileName(const QString &name, int n);

// Saves `bytes` as a new file in `folder` under the first free name of numberedFileName and
// answers its path. The bytes go to a temporary file created exclusively, without following
// links, mode 0600, are flushed to disk, and the file is then renamed to its name without
// replacing anything that exists (a file, a folder or a symbolic link of that name makes the
// next number be tried). Fails with Exception ("invalid file name" for a name that
// isShareableFileName refuses; otherwise what went wrong), leaving nothing behind.
QString saveNewFile(const QString &folder, const QString &name, const QByteArray &bytes);

} // namespace quenmar::appstate
