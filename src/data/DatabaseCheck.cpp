/*
 * Checks the registered embedded database file at start-up and moves a damaged one aside without
 * writing into it. check() opens a private read-only connection under its own name, runs SQLite's
 * quick_check and sorts the result into Sound, Damaged or Unchecked. keepAside() renames the file
 * and any companion files beside it under a dated name. atStart() ties the two together for a
 * QSQLITE entry only and returns the text start-up shows, or an empty string when the program may
 * go on.
 */
#include "data/DatabaseCheck.h"

#include "platform/Clock.h"
#include "data/DataSource.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Numbers each check's connection name, so every call registers a connection name unlike the
// others.
QAtomicInt checkCounter;

const char* const companions[] = {"-wal", "-shm", "-journal"};

// SQLITE_CORRUPT and SQLITE_NOTADB.
bool meansDamage(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

} // namespace

namespace DatabaseCheck {

Result check(const QString& file) {
    const QFileInfo info(file);
    // A missing or empty file counts as Sound, since there is nothing yet to damage.
    if (!info.exists() || info.size() == 0)
        return {};
    Result r;
    const QString name = QStringLiteral("integrity-check-%1").arg(checkCounter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            r = {meansDamage(db.lastError()) ? Outcome::Damaged : Outcome::Unchecked, db.lastError().text()};
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                r = {meansDamage(q.lastError()) ? Outcome::Damaged : Outcome::Unchecked,
                     q.lastError().text()};
            } else {
                QStringList said;
                while (q.next())
                    said << q.value(0).toString();
                // A sound file answers with a single row, "ok". Anything else, including no rows
                // at all, counts as damage, and the rows it returned become the detail.
                if (said != QStringList{QStringLiteral("ok")})
                    r = {Outcome::Damaged, said.join(QLatin1Char('\n'))};
            }
            // The query is finished, the connection closed, and the QSqlDatabase copy goes out of
            // scope before removeDatabase() below, which expects no copy of the connection to
            // remain.
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

QString keepAside(const QString& file, const QDateTime& when) {
    const QFileInfo info(file);
    const QString stamp = QStringLiteral("-损坏-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString kept = info.dir().filePath(info.completeBaseName() + stamp + suffix);
    // An existing target is refused so that an earlier kept file is never overwritten. For
    // example, "data.db" becomes "data-损坏-<stamp>.db" in the same folder.
    if (QFileInfo::exists(kept) || !QFile::rename(file, kept))
        return QString();
    // A companion that fails to rename is passed over; the main file has already moved.
    for (const char* c : companions) {
        const QString from = file + QLatin1String(c);
        if (QFileInfo::exists(from))
            QFile::rename(from, kept + QLatin1String(c));
    }
    return kept;
}

QString atStart() {
    const DataSourceEntry e = DataSource::lookup(DataSource::Name);
    // A server entry, or no registered entry at all, is not checked.
    if (e.driver != QLatin1String("QSQLITE"))
        return QString();
    const Result r = check(e.database);
    if (r.outcome != Outcome::Damaged)
        return QString();
    qWarning("database check failed: %s", qUtf8Printable(r.detail));
    const QString kept = keepAside(e.database, Clock::now());
    const QString shownFile = QDir::toNativeSeparators(e.database);
    return kept.isEmpty() ? notMovedText(shownFile) : damagedText(shownFile, QDir::toNativeSeparators(kept));
}

} // namespace DatabaseCheck
