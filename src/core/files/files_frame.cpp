#include "core/files/files_frame.h"

#include "core/wire/lenient_json.h"

#include <cmath>

namespace quenmar::files {

namespace {

using wire::Json;
using wire::stringOf;

// A finite number of at least 0, truncated to an integer.
std::optional<int64_t> countAt(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const uint64_t u = it->get<uint64_t>();
        if (u > uint64_t(INT64_MAX))
            return std::nullopt;
        return int64_t(u);
    }
    if (it->is_number_integer()) {
        const int64_t i = it->get<int64_t>();
        return i < 0 ? std::nullopt : std::optional<int64_t>(i);
    }
    const double d = it->get<double>();
    if (!std::isfinite(d) || d < 0 || d >= 9.2e18)
        return std::nullopt;
    return int64_t(d);
}

std::optional<FilesFrame> parseList(const Json &obj)
{
    const auto root = stringOf(obj, "root");
    const auto path = stringOf(obj, "path");
    if (!root || !path)
        return std::nullopt;
    FilesList list{*root, *path, {}};
    const auto files = obj.find("files");
    if (files != obj.end() && !files->is_null()) {
        if (!files->is_array())
            return std::nullopt;
        for (const Json &e : *files) {
            if (!e.is_object())
                continue;
            const auto name = stringOf(e, "name");
            const auto size = countAt(e, "size");
            const auto mtime = countAt(e, "mtime");
            if (!name || !size || !mtime || !isSafeEntryName(*name))
                continue;
            const auto dir = e.find("dir");
            list.files.append(FileEntry{*name, dir != e.end() && dir->is_boolean() && dir->get<bool>(), *size, *mtime});
        }
    }
    return list;
}

std::optional<FilesFrame> parseChunk(const QByteArray &body)
{
    const qsizetype nl = body.indexOf('\n');
    if (nl < 0)
        return std::nullopt;
    Json head;
    try {
        head = wire::parseObject(body.left(nl));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const auto req = stringOf(head, "req");
    const auto path = stringOf(head, "path");
    const auto off = countAt(head, "off");
    const auto size = countAt(head, "size");
    if (!req || !path || !off || !size)
        return std::nullopt;
    return FilesChunk{*req, *path, *off, *size, QByteArray(body.constData() + nl + 1, body.size() - nl - 1)};
}

} // namespace

std::optional<FilesFrame> parseFilesFrame(const QByteArray &frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const int type = static_cast<unsigned char>(frame.at(0));
    const QByteArray body = frame.mid(1);
    if (type == 2)
        return parseChunk(body);
    if (type < 1 || type > 5)
        return std::nullopt;
    Json obj;
    try {
        obj = wire::parseObject(body);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    switch (type) {
    case 1:
        return parseList(obj);
    case 3: {
        const auto put = stringOf(obj, "put");
        if (!put)
            return std::nullopt;
        const auto ok = obj.find("ok");
        return FilesPut{*put, stringOf(obj, "path").value_or(QString()),
                        ok != obj.end() && ok->is_boolean() && ok->get<bool>(),
                        stringOf(obj, "message").value_or(QString())};
    }
    case 4:
        return FilesError{stringOf(obj, "req").value_or(QString()),
                          stringOf(obj, "message").value_or(QStringLiteral("request failed"))};
    case 5:
        return FilesDone{stringOf(obj, "req").value_or(QString())};
    }
    return std::nullopt;
}

} // namespace quenmar::files
