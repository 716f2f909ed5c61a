#pragma once

#include "core/files/files_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quenmar::files {

// A folder listing (type 1).
struct FilesList
{
    QString root;
    QString path;
    QList<FileEntry> files;
};

// One chunk of a file (type 2): `size` is the whole file's size.
struct FilesChunk
{
    QString req;
    QString path;
    int64_t off = 0;
    int64_t size = 0;
    QByteArray data;
};

// The result of an upload (type 3).
struct FilesPut
{
    QString put;
    QString path;
    bool ok = false;
    QString message;
};

// A failed request (type 4).
struct FilesError
{
    QString req;
    QString message;
};

// A change request that succeeded (type 5).
struct FilesDone
{
    QString req;
};

using FilesFrame = std::variant<FilesList, FilesChunk, FilesPut, FilesError, FilesDone>;

// Reads one reply frame of the file exchange: a type byte and its body. nullopt for an empty
// frame, an unknown type, a body that is not a JSON object of the type's shape. Listing entries
// of the wrong shape, or whose names could not stand for one entry of a folder, are left out.
std::optional<FilesFrame> parseFilesFrame(const QByteArray &frame);

} // namespace quenmar::files
