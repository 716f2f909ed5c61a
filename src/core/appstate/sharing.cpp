#include "core/appstate/sharing.h"

#include "core/errors/errors.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmar::appstate {

namespace {

constexpr qsizetype kMaxNameBytes = 255;
constexpr int kMaxNumber = 9999;

Exception failure(const QString &what, int error)
{
    return Exception(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// Closes a descriptor when it goes out of scope.
class Fd final
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Closes now; the error of close() (a write that failed late), 0 when none.
    int closeNow()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Renames without replacing anything. Where the file system has no such rename, a hard link
// and an unlink do the same: the link fails when the name exists.
int renameNoReplace(int dir, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(dir, from.constData(), 0);
    return 0;
}

// Cuts UTF-8 text to at most `bytes`, at a character boundary.
QByteArray cutUtf8(const QByteArray &text, qsizetype bytes)
{
    if (text.size() <= bytes)
        return text;
    qsizetype end = bytes;
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

} // namespace

std::optional<QUrl> openableUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool isShareableFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > kMaxNameBytes)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString numberedFileName(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const QByteArray suffix = QStringLiteral(" (%1)").arg(n).toUtf8() + extension.toUtf8();
    const QByteArray cut = cutUtf8(stem.toUtf8(), std::max<qsizetype>(kMaxNameBytes - suffix.size(), 1));
    return QString::fromUtf8(cut + suffix);
}

QString saveNewFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!isShareableFileName(name))
        throw Exception(QStringLiteral("invalid file name"));
    const QByteArray folderPath = QFile::encodeName(folder);
    Fd dir(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        throw failure(QStringLiteral("could not open the folder"), errno);

    // The bytes first go to a hidden temporary file of our own.
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        temp = ".quenmar-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        fd = ::openat(dir.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || tries >= 16))
            throw failure(QStringLiteral("could not create the file"), errno);
    }
    Fd file(fd);
    auto dropTemp = [&] { ::unlinkat(dir.get(), temp.constData(), 0); };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            dropTemp();
            throw failure(QStringLiteral("could not write the file"), error);
        }
        written += n;
    }
    int error = ::fsync(file.get()) == 0 ? 0 : errno;
    if (const int closeError = file.closeNow(); !error)
        error = closeError;
    if (error) {
        dropTemp();
        throw failure(QStringLiteral("could not write the file"), error);
    }

    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = numberedFileName(name, n);
        error = renameNoReplace(dir.get(), temp, QFile::encodeName(candidate));
        if (error == 0) {
            ::fsync(dir.get());
            return folder + u'/' + candidate;
        }
        if (error != EEXIST && error != ENOTEMPTY)
            break;
    }
    dropTemp();
    throw failure(QStringLiteral("could not name the file"), error ? error : EEXIST);
}

} // namespace quenmar::appstate
