/*
 * Writes through QSaveFile, which only replaces the target on commit.
 */
#include "platform/WholeFile.h"

#include <QSaveFile>

namespace WholeFile {

bool write(const QString& path, const char* data, qint64 size) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(data, size) != size) {
        // Cancelling means commit never renames, so the old file stays untouched.
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace WholeFile
