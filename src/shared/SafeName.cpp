#include "SafeName.h"

namespace SafeName {

QString forbiddenCharacters() {
    return QStringLiteral("\\/:*?\"<>|");
}

bool isSafe(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
        return false;
    if (t.contains(QLatin1String("..")))
        return false;
    const QString bad = forbiddenCharacters();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c))
            return false;
    }
    // Windows drops trailing dots and blanks, which would make two names one folder.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return true;
}

} // namespace SafeName
