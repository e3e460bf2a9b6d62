#pragma once
#include <QByteArray>
#include <QString>

// A file written whole or not at all: under a temporary name in the same folder, renamed to its
// name once every byte is on disk. A crash or a full disk never leaves it cut short.
namespace WholeFile {
bool write(const QString& path, const char* data, qint64 size);
inline bool write(const QString& path, const QByteArray& bytes) {
    return write(path, bytes.constData(), bytes.size());
}
} // namespace WholeFile
