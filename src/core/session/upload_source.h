#pragma once

#include <QByteArray>

#include <functional>

namespace quenmar {

// The bytes of an upload, read one piece at a time as they are sent, so a large file never
// sits in memory whole. A value: copies share the same reader. Runs on the caller's thread.
class UploadSource final
{
public:
    // Returns exactly `length` bytes from `offset` (within the size), or raises.
    using Reader = std::function<QByteArray(qint64 offset, qint64 length)>;

    // Bytes already in memory.
    UploadSource(QByteArray bytes); // NOLINT(google-explicit-constructor): bytes are a source
    // `size` bytes read through `read`, which raises when it cannot give them (a file that
    // shrank or went away); the error reaches whoever sends the upload.
    UploadSource(qint64 size, Reader read);

    qint64 size() const { return m_size; }
    // The bytes from `offset` to `offset + length`, both within the size.
    QByteArray read(qint64 offset, qint64 length) const;

private:
    qint64 m_size = 0;
    Reader m_read;
};

} // namespace quenmar
