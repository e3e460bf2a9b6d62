#include "PhotoFiles.h"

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
    return d.entryList();
}

} // namespace PhotoFiles
