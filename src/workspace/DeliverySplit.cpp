/*
 * Splits the open order's photos into a dated delivery folder below the root set in the settings.
 * plan reads the order, its settings, the category names and each photo row, and produces the
 * folders to make, the source-to-target copies and the two list files. copy builds all of it in a
 * hidden sibling folder. It then swaps that folder in by moving the earlier delivery aside,
 * renaming the new folder into place and removing the old one. recover and recoverAll remove what
 * an interrupted swap left behind. Run plans, and Start runs copy on a worker thread, then marks
 * the order done and offers to open the folder.
 */
#include "DeliverySplit.h"
#include "core/Log.h"

#include "report/LabLists.h"
#include "core/Clock.h"
#include "core/DbOP.h"
#include "core/DbResult.h"
#include "core/Prompter.h"
#include "core/OpenOrder.h"
#include "core/SelectionHost.h"
#include "core/SettingsRow.h"
#include "shared/WholeFile.h"
#include "shared/DateText.h"
#include "shared/FaultPoint.h"
#include "shared/FolderTree.h"
#include "shared/RemoveToken.h"
#include "shared/SafeName.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

// A std::function defined without const, so the way the folder is opened can be replaced; by
// default it hands the folder to the desktop's file manager through QDesktopServices.
std::function<void(const QString&)> DeliverySplit::openFolder = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

namespace {

// Absolute, with "." and ".." resolved and '/' separators, so the prefix tests in staged and the
// sibling names compare one spelling of each path. A relative path is resolved against the current
// directory.
QString clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where path goes while the customer's folder is built under another name: the same place below
// building; empty when path is not the customer's folder or in it.
QString staged(const QString& customerFolder, const QString& building, const QString& path) {
    // Example: customer /r/m/d/Li and building /r/m/d/.Li.新建-42 turn /r/m/d/Li/x/a.jpg into
    // /r/m/d/.Li.新建-42/x/a.jpg. The '/' added below keeps /r/m/d/Lin from counting as inside
    // /r/m/d/Li.
    const QString c = clean(customerFolder);
    const QString p = clean(path);
    if (p == c)
        return building;
    if (p.startsWith(c + QLatin1Char('/')))
        return building + p.mid(c.size());
    return QString();
}

// Each name carries one of the two marks, so recoverAll can tell a folder still being built from
// an earlier delivery that was moved aside.
const QString buildingMark = QStringLiteral(".新建-");
const QString asideMark = QStringLiteral(".旧-");

// .cusname.新建-<pid> next to the customer's folder: the same parent, so one rename swaps it in.
QString sibling(const QString& customerFolder, const QString& mark) {
    // Example: /r/m/d/Li in process 42 gives /r/m/d/.Li.新建-42. The process id keeps two running
    // programs from building in the same folder.
    const QFileInfo f(clean(customerFolder));
    return QDir(f.path()).filePath(QLatin1Char('.') + f.fileName() + mark +
                                   QString::number(QCoreApplication::applicationPid()));
}

// The sibling folders of customerFolder with mark, any process id, newest first.
QStringList siblings(const QString& customerFolder, const QString& mark) {
    const QFileInfo f(clean(customerFolder));
    const QDir parent(f.path());
    const QString prefix = QLatin1Char('.') + f.fileName() + mark;
    QStringList found;
    // Matched by hand: a customer's name may hold characters that name filters treat as patterns.
    for (const QFileInfo& e :
         parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Time)) {
        // Only names whose remainder after the prefix parses as an integer count. ".Li.新建-42"
        // matches, ".Li.新建-x" does not. A name without the prefix leaves an empty remainder, which
        // fails to parse.
        const QString rest = e.fileName().startsWith(prefix) ? e.fileName().mid(prefix.size()) : QString();
        bool number = false;
        rest.toLongLong(&number);
        if (number)
            found << e.filePath();
    }
    return found;
}

// Makes folder and remembers each folder made on the way, outermost first.
bool makeFolder(const QString& folder, QStringList& made) {
    QStringList missing;
    // Walks up from folder to the first path that exists and collects the missing ones outermost
    // first. The isRoot test ends the walk when even the root is missing, since the parent of a
    // root is the root itself.
    for (QString f = clean(folder); !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (QFileInfo(f).isRoot())
            break;
    }
    const bool ok = QDir().mkpath(folder);
    // Only folders that now exist are recorded, each once across calls. dropBuilding later removes
    // them in reverse order, innermost first.
    for (const QString& f : missing)
        if (QFileInfo(f).isDir() && !made.contains(f))
            made << f;
    return ok;
}

bool writeCopy(const QString& source, const QString& target) {
    // When FaultPoint::fails reports "split.write", the copy counts as failed and QFile::copy is
    // not called. QFile::copy does not overwrite an existing target.
    return !FaultPoint::fails("split.write") && QFile::copy(source, target);
}

} // namespace

QString DeliverySplit::buildingFolder(const QString& customerFolder) {
    return sibling(customerFolder, buildingMark);
}

QString DeliverySplit::asideFolder(const QString& customerFolder) {
    return sibling(customerFolder, asideMark);
}

void DeliverySplit::recover(const QString& root, const QString& customerFolder) {
    // Nothing is touched for a folder outside the root.
    if (!FolderTree::isBelow(root, customerFolder))
        return;
    QStringList aside = siblings(customerFolder, asideMark);
    const QFileInfo customer(customerFolder);
    // Moved aside and the new one never arrived: the earlier delivery is the one to keep.
    if (!customer.exists() && !customer.isSymLink() && !aside.isEmpty()) {
        // The newest aside folder comes back under the customer's name. It is taken off the list
        // only when the rename worked, so the removal below spares the restored folder.
        if (QDir().rename(aside.first(), customerFolder))
            aside.removeFirst();
    }
    // Building folders and remaining aside folders of every process id are removed.
    for (const QString& f : siblings(customerFolder, buildingMark) + aside)
        FolderTree::removeBelow(root, f);
}

void DeliverySplit::recoverAll(const QString& root, const QDate& today) {
    if (root.trimmed().isEmpty())
        return;
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    const QDir top(root);
    // A swap is cut short on the day of its split, so this month's and last month's folders are
    // looked through, not years of deliveries (the root is often on a network share).
    QStringList months = {DateText::monthFolder(today)};
    // The two month names are compared, so a format that gives the same name for both months is
    // looked through only once.
    if (DateText::monthFolder(today.addMonths(-1)) != months.front())
        months << DateText::monthFolder(today.addMonths(-1));
    for (const QString& month : months) {
        const QDir monthDir(top.filePath(month));
        if (!monthDir.exists())
            continue;
        for (const QString& day : monthDir.entryList(dirs)) {
            const QDir dayDir(monthDir.filePath(day));
            QSet<QString> customers;
            for (const QString& e : dayDir.entryList(dirs | QDir::Hidden)) {
                // ".<customer>.新建-<pid>" or ".<customer>.旧-<pid>"
                for (const QString& mark : {buildingMark, asideMark}) {
                    // Example: ".Li.旧-42" gives at = 3 and the customer "Li". at > 1 rules out an
                    // empty name. The set keeps one entry when both marks or several process ids
                    // name the same customer.
                    const qsizetype at = e.lastIndexOf(mark);
                    if (e.startsWith(QLatin1Char('.')) && at > 1)
                        customers.insert(e.mid(1, at - 1));
                }
            }
            for (const QString& c : customers)
                recover(root, dayDir.filePath(c));
        }
    }
}

QString DeliverySplit::customerFolder(const QString& root, const QDate& day, const QString& name) {
    // Gives root/<month>/<day>/name, with the month and day folder names taken from DateText.
    return QDir(root).filePath(DateText::monthFolder(day) + QLatin1Char('/') + DateText::dayFolder(day) +
                               QLatin1Char('/') + name);
}

QString DeliverySplit::openOrderId(SelectionHost& host) {
    return host.order().id();
}

std::optional<DeliverySplit::Source> DeliverySplit::source(DbOP& db, const QString& orderId, bool designSet,
                                                           Plan& p) {
    // Set first, so a refused or skipped plan still names its order.
    p.orderId = orderId;
    if (!db.OpenSql(
            QStringLiteral("select cusname, copypicrote, issheji from customerinfo where cusinfoID = ?"),
            {orderId}) ||
        db.Eof()) {
        p.refusal = orderMissingText();
        return std::nullopt;
    }
    Source s;
    s.customer = db.field(QStringLiteral("cusname"));
    s.copyFolder = db.field(QStringLiteral("copypicrote"));
    // An order whose issheji flag differs from designSet is skipped without a refusal, so Run
    // returns without a message.
    if (db.flag(QStringLiteral("issheji")) != designSet) {
        p.skip = true;
        return std::nullopt;
    }
    std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!settings) {
        p.refusal = recordsUnreadableText();
        return std::nullopt;
    }
    // The fallbacks are applied before the copy goes into Source, so plan reads the root after
    // them.
    settings->applyFolderFallbacks();
    s.settings = *settings;
    return s;
}

DeliverySplit::Plan DeliverySplit::plan(DbOP& db, const QString& orderId, const QDate& day) {
    Plan p;
    const std::optional<Source> order = source(db, orderId, false, p);
    if (!order)
        return p;
    const QString& name = order->customer;
    const QString& source = order->copyFolder;
    // Checked before any path is built from the name.
    if (!SafeName::isSafe(name)) {
        p.refusal = unsafeCustomerText(name);
        return p;
    }
    const SettingsRow* settings = &order->settings;
    const bool unpickedToo = settings->weixuan;

    QHash<QString, QString> categories;
    if (!db.OpenSql(QStringLiteral("select lbID, lbname from cplb"))) {
        p.refusal = recordsUnreadableText();
        return p;
    }
    // All categories are read up front, because the photo query below reuses the same db cursor.
    for (; !db.atEnd(); db.next())
        categories.insert(db.field(QStringLiteral("lbID")), db.field(QStringLiteral("lbname")));

    p.root = settings->fenpianrote;
    p.customerFolder = customerFolder(p.root, day, name);
    const QDir customer(p.customerFolder);
    const QString picked = customer.filePath(pickedFolder());
    const QString unpicked = customer.filePath(unpickedFolder());
    // The day folder comes first, so copy makes it outside the building folder and records it for
    // removal on failure.
    p.folders << QFileInfo(p.customerFolder).path() << p.customerFolder;
    if (unpickedToo)
        p.folders << unpicked;
    p.folders << picked;

    if (!db.OpenSql(
            QStringLiteral(
                "select littlename, isselect, picleibie from picsave where cusinfoID = ? order by ID"),
            {orderId})) {
        p.refusal = recordsUnreadableText();
        return p;
    }
    QSet<QString> planned;
    const QDir from(source);
    // Photos are taken in ID order. planned keeps each target once, so a photo sent to picked by
    // several categories is copied there once.
    for (; !db.atEnd(); db.next()) {
        const QString photo = db.field(QStringLiteral("littlename"));
        const QString sourceFile = from.filePath(photo);
        if (!SafeName::isSafe(photo)) {
            // An unsafe photo name gets an empty target, which copy always counts as a failed
            // photo. The split then fails instead of skipping it silently.
            p.copies.push_back({photo, sourceFile, QString()});
            continue;
        }
        auto add = [&](const QString& folder) {
            const QString target = QDir(folder).filePath(photo);
            if (!planned.contains(target)) {
                planned.insert(target);
                p.copies.push_back({photo, sourceFile, target});
            }
        };
        QStringList ids;
        for (const QString& t : TokensOf(db.field(QStringLiteral("picleibie")))) {
            if (!t.trimmed().isEmpty())
                ids << t.trimmed();
        }
        // A photo without categories goes to picked when isselect is set. Otherwise it goes to
        // unpicked when weixuan is set, and otherwise it is not copied.
        if (ids.isEmpty()) {
            if (db.flag(QStringLiteral("isselect")))
                add(picked);
            else if (unpickedToo)
                add(unpicked);
            continue;
        }
        // A filed photo is delivered as picked too; a category gone since goes into a folder named by its id.
        for (const QString& id : ids) {
            // Example: tokens 3 and 7 with cplb holding only 3 → 放大 give the folders 放大 and 7
            // under the customer's folder, plus picked.
            const QString folder = categories.value(id, id);
            if (!SafeName::isSafe(folder)) {
                // A fresh Plan is returned, so none of the copies gathered so far survive the
                // refusal.
                Plan refused;
                refused.orderId = orderId;
                refused.refusal = unsafeCategoryText(folder);
                return refused;
            }
            add(customer.filePath(folder));
            add(picked);
        }
    }
    // The lists for the lab and the retoucher go with every split.
    const DbResult<QList<LabLists::Row>> rows = LabLists::picked(db, orderId);
    if (!rows) {
        p.refusal = recordsUnreadableText();
        return p;
    }
    p.files = {{LabLists::namesFileName(), LabLists::namesFile(*rows)},
               {LabLists::sheetFileName(), LabLists::sheetFile(*rows)}};
    return p;
}

DeliverySplit::Outcome DeliverySplit::copy(const Plan& plan, const std::function<void(int)>& progress) {
    Outcome o;
    // Clears what an earlier cut-short swap left for this customer before a new building folder
    // with this process id is made.
    recover(plan.root, plan.customerFolder);
    const QString building = buildingFolder(plan.customerFolder);
    // A dated folder that is a link elsewhere would take the photos out of the root.
    const bool placed =
        FolderTree::staysBelow(plan.root, plan.customerFolder) && FolderTree::staysBelow(plan.root, building);
    QStringList made; // folders above the customer's made by this run, taken away again on failure
    if (!placed)
        o.failedFolders << plan.customerFolder;
    // When the folders are not placed, nothing is made. Every copy below then fails too.
    for (const QString& folder : placed ? plan.folders : QStringList()) {
        const QString inBuilding = staged(plan.customerFolder, building, folder);
        // Folders inside the customer's folder are made inside the building folder. Those above
        // it, such as the day folder, are made in place and recorded in made.
        if (!FolderTree::isBelow(plan.root, folder) || !makeFolder(inBuilding.isEmpty() ? folder : inBuilding, made))
            o.failedFolders << folder;
    }
    const qsizetype n = plan.copies.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Copy& c = plan.copies.at(i);
        const QString target = c.target.isEmpty() ? QString() : staged(plan.customerFolder, building, c.target);
        // Whatever the names, nothing is written outside the root.
        const bool ok = placed && !target.isEmpty() && FolderTree::isBelow(plan.root, c.target) &&
                        QDir().mkpath(QFileInfo(target).path()) && writeCopy(c.source, target);
        if (ok)
            ++o.copied;
        else if (!o.failed.contains(c.photo))
            o.failed << c.photo;
        FaultPoint::hit("split.copy");
        if (progress)
            progress(static_cast<int>((i + 1) * 100 / n));
    }
    // The files at the top of the earlier delivery (the saved report) come along; the lists are new.
    const QDir earlierDir(plan.customerFolder);
    // Runs only when o.ok() holds after the copies. A file name already in the building folder is
    // not copied over.
    for (const QString& f : placed && o.ok() ? earlierDir.entryList(QDir::Files | QDir::NoSymLinks) : QStringList()) {
        const QString target = QDir(building).filePath(f);
        if (!QFileInfo::exists(target) && !QFile::copy(earlierDir.filePath(f), target))
            o.failed << f;
    }
    for (const auto& [name, bytes] : placed && o.ok() ? plan.files : QList<std::pair<QString, QByteArray>>()) {
        if (!WholeFile::write(QDir(building).filePath(name), bytes))
            o.failed << name;
    }
    auto dropBuilding = [&] {
        FolderTree::removeBelow(plan.root, building);
        // rmdir leaves any folder that is not empty, such as a day folder that holds another
        // customer's delivery.
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            if (FolderTree::isBelow(plan.root, *it))
                QDir().rmdir(*it); // only when nothing else is in it
    };
    // After any failure the earlier delivery stays as it was, and the partial building folder is
    // removed.
    if (!o.ok()) {
        dropBuilding();
        return o;
    }
    // The earlier delivery goes aside, the new one takes its name, then the earlier one goes.
    const QString aside = asideFolder(plan.customerFolder);
    const QFileInfo earlier(plan.customerFolder);
    // A dangling link also counts as an earlier delivery, so it is moved aside too rather than
    // blocking the rename.
    const bool hadEarlier = earlier.exists() || earlier.isSymLink();
    if (hadEarlier) {
        if (!QDir().rename(plan.customerFolder, aside)) {
            dropBuilding();
            o.notReplaced = plan.customerFolder;
            return o;
        }
        FaultPoint::hit("split.aside");
    }
    if (!QDir().rename(building, plan.customerFolder)) {
        // Puts the earlier delivery back under its name before the new one is dropped.
        if (hadEarlier)
            QDir().rename(aside, plan.customerFolder);
        dropBuilding();
        o.notReplaced = plan.customerFolder;
        return o;
    }
    FaultPoint::hit("split.swap");
    // Left behind if it cannot go now; the next split removes it.
    if (hadEarlier)
        FolderTree::removeBelow(plan.root, aside);
    FaultPoint::hit("split.cleared");
    return o;
}

QString DeliverySplit::failedText(const Outcome& o) {
    QStringList parts;
    if (!o.failed.isEmpty()) {
        // Example: 25 failed photos show the count 25, the first 20 names and " 等". Lines for
        // folders and for the folder that was not replaced follow, and the closing request always
        // ends the text.
        const qsizetype shown = 20;
        QString names = o.failed.mid(0, shown).join(QStringLiteral("、"));
        if (o.failed.size() > shown)
            names += QStringLiteral(" 等");
        parts << QStringLiteral("有 %1 张照片未能复制：%2").arg(o.failed.size()).arg(names);
    }
    for (const QString& f : o.failedFolders)
        parts << QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(f));
    if (!o.notReplaced.isEmpty())
        parts << QStringLiteral("无法替换文件夹（可能正被其他程序打开），原有的分片照片未改动：%1")
                     .arg(QDir::toNativeSeparators(o.notReplaced));
    parts << QStringLiteral("请检查后重新操作！");
    return parts.join(QLatin1Char('\n'));
}

void DeliverySplit::Start(SelectionHost& host, const Plan& plan, const QString& question,
                          const QString& caption) {
    QWidget* window = host.hostWidget();
    // Parented to the host window, so it goes away with the window even if it never finishes. host
    // is captured by reference and must outlive the run.
    auto* watcher = new QFutureWatcher<Outcome>(window);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
                     [&host](int percent) { host.ShowProgress(percent); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [&host, watcher, plan, question, caption] {
                         watcher->deleteLater();
                         QWidget* w = host.hostWidget();
                         w->setEnabled(true);
                         host.ShowProgress(-1);
                         const Outcome o = watcher->result();
                         Prompter& p = Prompter::current();
                         // The order counts as done only when every photo arrived.
                         if (!o.ok()) {
                             Log::error(QStringLiteral("分片"), failedText(o));
                             p.message(w, failedText(o), QString());
                             return;
                         }
                         // The photos are delivered but the order is not marked done: said once.
                         if (host.mainDb().ExecSql(
                                 QStringLiteral("update customerinfo set seletpic = 1 where cusinfoID = ?"),
                                 {plan.orderId}) != 1) {
                             showDbFailure(w, host.mainDb());
                             return;
                         }
                         if (p.question(w, question, caption))
                             openFolder(QDir::toNativeSeparators(plan.customerFolder));
                     });
    host.ShowProgress(0);
    // The window stays disabled until the finished handler enables it again.
    window->setEnabled(false);
    // QtConcurrent::run gives the lambda its QPromise. Progress set on the worker reaches
    // ShowProgress through the watcher's signal on the GUI thread.
    watcher->setFuture(QtConcurrent::run([plan](QPromise<Outcome>& promise) {
        promise.setProgressRange(0, 100);
        promise.addResult(copy(plan, [&promise](int percent) { promise.setProgressValue(percent); }));
    }));
}

void DeliverySplit::Run(SelectionHost& host) {
    Prompter& p = Prompter::current();
    if (!host.orderLoaded) {
        p.message(host.hostWidget(), noOrderText(), QString());
        return;
    }
    // The plan uses today's date from Clock. An order with issheji set comes back as skip and ends
    // without a message.
    const Plan plan = DeliverySplit::plan(host.mainDb(), openOrderId(host), Clock::now().date());
    if (plan.skip)
        return;
    if (!plan.refusal.isEmpty()) {
        p.message(host.hostWidget(), plan.refusal, QString());
        return;
    }
    Start(host, plan, doneQuestion(), doneCaption());
}
