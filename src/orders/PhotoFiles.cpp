#include "orders/PhotoFiles.h"

#include "data/DatabaseFiles.h"
#include "platform/SafeName.h"

#include <QDir>

namespace PhotoFiles {

QStringList list(const QString& folder) {
    if (folder.isEmpty())
        return {};
    QDir d(folder);
    d.setNameFilters({QStringLiteral("*.jpg")});
    d.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    d.setSorting(QDir::Name | QDir::IgnoreCase);
    // QDir matches name filters without regard to case, so "A.JPG" is listed too.
    QStringList names = d.entryList();
    // A ".jpg" that is a link to the database would be opened and closed by the copy.
    names.removeIf([&d](const QString& n) { return DatabaseFiles::isDatabaseFile(d.filePath(n)); });
    return names;
}

bool usableName(const QString& name) {
    return SafeName::isSafe(name);
}

} // namespace PhotoFiles
