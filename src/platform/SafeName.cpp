/*
 * Checks a single user or database name for use as one path component, and words the refusal
 * message from the same forbidden set that isSafe tests.
 */
#include "platform/SafeName.h"

#include <QStringList>

namespace SafeName {

QString forbiddenCharacters() {
    return QStringLiteral("\\/:*?\"<>|");
}

bool isSafe(const QString& name) {
    // Trimmed, so an all-blank name is refused. Any "..", even inside as in "a..b", is refused
    // too.
    const QString t = name.trimmed();
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
        return false;
    if (t.contains(QLatin1String("..")))
        return false;
    const QString bad = forbiddenCharacters();
    // Characters are checked on the untrimmed name: control characters below 0x20, DEL and the
    // forbidden set are all refused.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c))
            return false;
    }
    // Windows drops trailing dots and blanks, which would make two names one folder.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return true;
}

QString refusalText(const QString& subject) {
    QStringList shown;
    for (const QChar c : forbiddenCharacters())
        shown << QString(c);
    return subject + QStringLiteral("不能含有 ") + shown.join(QLatin1Char(' ')) +
           QStringLiteral(" 等字符或 ..，也不能以 . 或空格结尾，请重新输入！");
}

} // namespace SafeName
