/*
 * Supports crash tests in two steps. run starts this same test executable again as a child that
 * runs one named test, passing the root and the XP_KILL and XP_FAIL values through its
 * environment, and reports the child's merged output and whether it crashed. disagreements then
 * compares the database with the order folders on disk and returns one text per mismatch. An empty
 * list means both sides agree.
 */
#include "Crash.h"

#include "data/DbOP.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>

namespace Crash {

Child run(const QString& test, const QString& root, const QString& kill, const QString& fail) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XP_TEST_ROOT"), root);
    // Both variables are removed first, so a value inherited from this process never reaches the
    // child when the caller passes an empty one.
    e.remove(QStringLiteral("XP_KILL"));
    e.remove(QStringLiteral("XP_FAIL"));
    if (!kill.isEmpty())
        e.insert(QStringLiteral("XP_KILL"), kill);
    if (!fail.isEmpty())
        e.insert(QStringLiteral("XP_FAIL"), fail);
    p.setProcessEnvironment(e);
    // The flag lets the filter select a DISABLED_ test, which gtest would otherwise skip.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
    Child c;
    // A child still running after two minutes is killed. Because a killed process ends with
    // CrashExit, killed is then true for a hang as well.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    c.output = QString::fromUtf8(p.readAll());
    c.killed = p.exitStatus() == QProcess::CrashExit;
    return c;
}

QStringList disagreements(DbOP& db) {
    QStringList found;
    // Any nonzero importstate counts as an unfinished import. A failed query is reported the same
    // way.
    DbRows rows = db.query(QStringLiteral("select count(*) as n from customerinfo where importstate <> 0"));
    if (!rows || rows.intField(QStringLiteral("n")) != 0)
        found << QStringLiteral("an order is still being imported");
    rows = db.query(QStringLiteral("select count(*) as n from renamejournal"));
    if (!rows || rows.intField(QStringLiteral("n")) != 0)
        found << QStringLiteral("a rename is still journalled");

    struct Order {
        QString id, little, copy, display;
    };
    // Orders are read into a list first because rows is reused for each order's picsave query
    // below.
    QList<Order> orders;
    rows = db.query(
        QStringLiteral("select cusinfoID, littlepicrote, copypicrote, relittlepicrote from customerinfo"));
    for (; !rows.atEnd(); rows.next())
        orders.push_back(
            {rows.field(QStringLiteral("cusinfoID")), rows.field(QStringLiteral("littlepicrote")),
             rows.field(QStringLiteral("copypicrote")), rows.field(QStringLiteral("relittlepicrote"))});
    // The folders every order names, in cleaned form, so the scan of the working roots below can
    // match paths whatever their separators.
    QSet<QString> owned;
    for (const Order& o : orders) {
        for (const QString& f : {o.little, o.copy, o.display})
            owned.insert(QDir::cleanPath(QDir::fromNativeSeparators(f)));
        QSet<QString> names;
        QSet<QString> madeDisplay;
        rows =
            db.query(QStringLiteral("select littlename, isyasuo from picsave where cusinfoID = ?"), {o.id});
        for (; !rows.atEnd(); rows.next()) {
            names.insert(rows.field(QStringLiteral("littlename")));
            if (rows.flag(QStringLiteral("isyasuo")))
                madeDisplay.insert(rows.field(QStringLiteral("littlename")));
        }
        // Each name in mustHave must exist in the folder, and every file there, hidden ones
        // included, must be some row's littlename. The display folder only has to hold rows
        // flagged isyasuo.
        auto check = [&](const QString& folder, const QSet<QString>& mustHave) {
            const QDir d(QDir::fromNativeSeparators(folder));
            for (const QString& n : mustHave) {
                if (!d.exists(n))
                    found << QStringLiteral("missing %1").arg(d.filePath(n));
            }
            for (const QString& n : d.entryList(QDir::Files | QDir::Hidden)) {
                if (!names.contains(n))
                    found << QStringLiteral("no row for %1").arg(d.filePath(n));
            }
        };
        check(o.copy, names);
        check(o.little, names);
        check(o.display, madeDisplay);
    }
    // A folder directly under copypic, littlepic or smallpic whose cleaned path no order names is
    // reported as unowned.
    for (const char* r : {"copypic", "littlepic", "smallpic"}) {
        const QDir root(QDir(Folders::workRoot()).filePath(QString::fromLatin1(r)));
        for (const QString& n : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (!owned.contains(QDir::cleanPath(root.filePath(n))))
                found << QStringLiteral("no order owns %1").arg(root.filePath(n));
        }
    }
    return found;
}

} // namespace Crash
