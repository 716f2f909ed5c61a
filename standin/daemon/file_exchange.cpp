#include "daemon/file_exchange.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quenmar::standin::daemon {

namespace {
QByteArray frame(char type, const OrderedJson &body)
{
    return QByteArray(1, type) + dumpJson(body);
}
std::string s(const QString &q)
{
    return q.toStdString();
}
} // namespace

FileExchange::FileExchange(QString root)
{
    QDir().mkpath(root);
    m_root = QFileInfo(root).canonicalFilePath();
}

bool FileExchange::validRelative(const QString &relative)
{
    if (relative.isEmpty())
        return true;
    if (relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)) || relative.contains(QLatin1Char('\\')))
        return false;
    for (const QString &part : relative.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool FileExchange::validName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > 255)
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

std::optional<QString> FileExchange::resolve(const QString &relative, bool mustExist) const
{
    if (m_root.isEmpty() || !validRelative(relative))
        return std::nullopt;
    if (relative.isEmpty())
        return m_root;
    const QString joined = m_root + QLatin1Char('/') + relative;
    auto inside = [this](const QString &canonical) {
        return canonical == m_root || canonical.startsWith(m_root + QLatin1Char('/'));
    };
    const QFileInfo info(joined);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || !inside(canonical))
            return std::nullopt;
        return canonical;
    }
    if (mustExist || info.isSymLink()) // a dangling link is never followed
        return std::nullopt;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || !inside(parent))
        return std::nullopt;
    return parent + QLatin1Char('/') + info.fileName();
}

QByteArray FileExchange::listing(const QString &path)
{
    const auto dir = resolve(path, true);
    if (!dir || !QFileInfo(*dir).isDir())
        return {};
    OrderedJson files = OrderedJson::array();
    const auto entries = QDir(*dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                  QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &e : entries) {
        OrderedJson f;
        f["name"] = s(e.fileName());
        f["dir"] = e.isDir();
        f["size"] = e.isDir() ? 0 : e.size();
        f["mtime"] = e.lastModified().toMSecsSinceEpoch();
        files.push_back(std::move(f));
    }
    OrderedJson body;
    body["root"] = s(m_root);
    body["path"] = s(path);
    body["files"] = std::move(files);
    return frame(1, body);
}

QByteArray FileExchange::errorFrame(const QString &req, const QString &message)
{
    OrderedJson body;
    body["req"] = s(req);
    body["message"] = s(message);
    return frame(4, body);
}

QByteArray FileExchange::doneFrame(const QString &req)
{
    OrderedJson body;
    body["req"] = s(req);
    return frame(5, body);
}

QByteArray FileExchange::putFrame(const QString &put, const QString &path, bool ok, const QString &message)
{
    OrderedJson body;
    body["put"] = s(put);
    body["path"] = s(path);
    body["ok"] = ok;
    body["message"] = s(message);
    return frame(3, body);
}

QByteArray FileExchange::chunk(const QString &req, const QString &path, qint64 start, qint64 len)
{
    const auto file = resolve(path, true);
    if (!file || !QFileInfo(*file).isFile())
        return errorFrame(req, QStringLiteral("no such file"));
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly))
        return errorFrame(req, QStringLiteral("cannot read the file"));
    const qint64 size = f.size();
    if (start < 0 || start > size)
        return errorFrame(req, QStringLiteral("offset out of range"));
    if (len <= 0 || len > kChunk)
        len = kChunk;
    f.seek(start);
    const QByteArray data = f.read(std::min(len, size - start));
    OrderedJson head;
    head["req"] = s(req);
    head["path"] = s(path);
    head["off"] = start;
    head["size"] = size;
    head["eof"] = start + data.size() >= size;
    return QByteArray(1, 2) + dumpJson(head) + '\n' + data;
}

std::optional<QString> FileExchange::store(const QString &folder, const QString &name, const QByteArray &bytes,
                                           QString *storedPath)
{
    if (!validName(name))
        return QStringLiteral("invalid file name");
    const auto dir = resolve(folder, true);
    if (!dir || !QFileInfo(*dir).isDir())
        return QStringLiteral("no such folder");
    const QString rel = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    const auto target = resolve(rel, false);
    if (!target || QFileInfo(*target).isDir())
        return QStringLiteral("cannot write there");
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return QStringLiteral("cannot write the file");
    if (storedPath)
        *storedPath = rel;
    return std::nullopt;
}

std::vector<QByteArray> FileExchange::handle(const Json &request)
{
    const QString t = stringAt(request, "t").value_or(QString());
    const QString req = stringAt(request, "req").value_or(QString());
    const auto path = stringAt(request, "path");
    if (t == QLatin1String("files-list")) {
        if (!path)
            return {errorFrame(req, QStringLiteral("missing path"))};
        const QByteArray list = listing(*path);
        if (list.isEmpty())
            return {errorFrame(req, QStringLiteral("no such folder"))};
        return {list};
    }
    if (t == QLatin1String("files-get")) {
        const auto start = intAt(request, "start");
        if (!path || !start)
            return {errorFrame(req, QStringLiteral("bad request"))};
        return {chunk(req, *path, *start, intAt(request, "len").value_or(kChunk))};
    }
    if (t == QLatin1String("files-mkdir")) {
        const auto dir = path ? resolve(*path, false) : std::nullopt;
        if (!dir || path->isEmpty() || !validName(path->section(QLatin1Char('/'), -1)))
            return {errorFrame(req, QStringLiteral("invalid path"))};
        if (QFileInfo::exists(*dir))
            return {errorFrame(req, QStringLiteral("already exists"))};
        if (!QDir().mkdir(*dir))
            return {errorFrame(req, QStringLiteral("cannot create the folder"))};
        return {doneFrame(req), listing(path->section(QLatin1Char('/'), 0, -2))};
    }
    if (t == QLatin1String("files-delete")) {
        if (!path || path->isEmpty() || !validRelative(*path))
            return {errorFrame(req, QStringLiteral("invalid path"))};
        // The entry itself may be a link: its parent must lie inside, the link is removed, not followed.
        const QString parentRel = path->section(QLatin1Char('/'), 0, -2);
        const auto parent = resolve(parentRel, true);
        if (!parent)
            return {errorFrame(req, QStringLiteral("invalid path"))};
        const QString target = *parent + QLatin1Char('/') + path->section(QLatin1Char('/'), -1);
        const QFileInfo info(target);
        bool ok = false;
        if (info.isSymLink() || info.isFile())
            ok = QFile::remove(target);
        else if (info.isDir())
            ok = QDir(target).removeRecursively();
        else
            return {errorFrame(req, QStringLiteral("no such file or folder"))};
        if (!ok)
            return {errorFrame(req, QStringLiteral("cannot delete"))};
        return {doneFrame(req), listing(parentRel)};
    }
    if (t == QLatin1String("files-move")) {
        const auto to = stringAt(request, "to");
        if (!path || !to || path->isEmpty() || to->isEmpty() || !validRelative(*path) || !validRelative(*to)
            || !validName(to->section(QLatin1Char('/'), -1)))
            return {errorFrame(req, QStringLiteral("invalid path"))};
        const auto fromParent = resolve(path->section(QLatin1Char('/'), 0, -2), true);
        const auto dest = resolve(*to, false);
        if (!fromParent || !dest)
            return {errorFrame(req, QStringLiteral("invalid path"))};
        const QString from = *fromParent + QLatin1Char('/') + path->section(QLatin1Char('/'), -1);
        if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink())
            return {errorFrame(req, QStringLiteral("no such file or folder"))};
        if (QFileInfo::exists(*dest))
            return {errorFrame(req, QStringLiteral("already exists"))};
        if (from == m_root || dest->startsWith(from + QLatin1Char('/')) || !QDir().rename(from, *dest))
            return {errorFrame(req, QStringLiteral("cannot move"))};
        return {doneFrame(req), listing(path->section(QLatin1Char('/'), 0, -2))};
    }
    if (!t.startsWith(QLatin1String("files-")))
        return {};
    return {errorFrame(req, QStringLiteral("unknown request"))};
}

} // namespace quenmar::standin::daemon
