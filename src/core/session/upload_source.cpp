#include "core/session/upload_source.h"

#include "core/session/session_errors.h"

#include <stdexcept>

namespace quenmar {

UploadSource::UploadSource(QByteArray bytes)
    : m_size(bytes.size()),
      m_read([bytes = std::move(bytes)](qint64 offset, qint64 length) { return bytes.mid(offset, length); })
{
}

UploadSource::UploadSource(qint64 size, Reader read) : m_size(size), m_read(std::move(read)) {}

QByteArray UploadSource::read(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || offset + length > m_size)
        throw std::out_of_range("a piece outside the upload");
    QByteArray piece = m_read(offset, length);
    if (piece.size() != length)
        throw UploadError(QStringLiteral("the upload's source gave a short piece"));
    return piece;
}

} // namespace quenmar
