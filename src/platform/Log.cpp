/*
 * Appends one line per message to xuanpian.log in the folder given to setFolder. Before a write, a
 * file that has reached MaxBytes is rotated. The mutex covers the folder and the whole write, so
 * lines from different threads never interleave. Qt warnings and errors are routed in through a
 * message handler that also passes every message on to the handler installed before it. Every text
 * is scrubbed of password values first.
 */
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

namespace {
std::mutex mutex;
QString folder;
QtMessageHandler previous = nullptr;

// With Keep 5: .5 is deleted, .4→.5, .3→.4, .2→.3, .1→.2, then the live log becomes .1. A rename
// that fails leaves that file where it was.
void rotate(const QString& path) {
    QFile::remove(path + QStringLiteral(".%1").arg(Log::Keep));
    for (int i = Log::Keep - 1; i >= 1; --i)
        QFile::rename(path + QStringLiteral(".%1").arg(i), path + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

void write(const char* level, const QString& area, const QString& text) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("xuanpian.log"));
    // The size is checked before writing, so the file can pass MaxBytes by one line and is rotated
    // on the next write.
    if (QFileInfo(path).size() >= Log::MaxBytes)
        rotate(path);
    QFile f(path);
    // A log that cannot be written must never stop the program.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QString body = Log::scrub(text);
    // Keeps each entry on one physical line, e.g. "a\nb" is written as "a | b".
    body.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    const QString line = QStringLiteral("%1 %2 %3: %4\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                  QString::fromLatin1(level), area, body);
    f.write(line.toUtf8());
}

void qtHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug and info messages are not written to the log, but they still reach the previous
    // handler below.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        write(type == QtWarningMsg ? "WARN " : "ERROR", QStringLiteral("Qt"), message);
    if (previous)
        previous(type, context, message);
}
} // namespace

namespace Log {

void setFolder(const QString& f) {
    const std::lock_guard<std::mutex> lock(mutex);
    folder = f;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

QString file() {
    const std::lock_guard<std::mutex> lock(mutex);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("xuanpian.log"));
}

void error(const QString& area, const QString& text) {
    write("ERROR", area, text);
}

void info(const QString& area, const QString& text) {
    write("INFO ", area, text);
}

void installQtHandler() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previous = qInstallMessageHandler(qtHandler);
}

QString scrub(const QString& text) {
    // Keeps the key and separator and replaces the value, e.g. "pwd: 'a b'" or "password=abc;x"
    // become "pwd: ***" and "password=***;x".
    static const QRegularExpression secret(QStringLiteral("((?:password|passwd|pwd|密码)\\s*[=:：]\\s*)(\"[^\"]*\"|'[^']*'|[^\\s;,，；]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}

} // namespace Log
