#include "orders/DeliverySplit.h"
#include "platform/Log.h"

#include "orders/LabLists.h"
#include "orders/ReportBuilder.h"
#include "orders/Leases.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "orders/SettingsRow.h"
#include "platform/WholeFile.h"
#include "platform/DateText.h"
#include "platform/FaultPoint.h"
#include "platform/FolderTree.h"
#include "platform/RemoveToken.h"
#include "platform/SafeName.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

std::function<void(const QString&)> DeliverySplit::openFolder = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

namespace {

QString clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where path goes while the customer's folder is built under another name: the same place below
// building; empty when path is not the customer's folder or in it.
QString staged(const QString& customerFolder, const QString& building, const QString& path) {
    const QString c = clean(customerFolder);
    const QString p = clean(path);
    if (p == c)
        return building;
    if (p.startsWith(c + QLatin1Char('/')))
        return building + p.mid(c.size());
    return QString();
}

const QString buildingMark = QStringLiteral(".新建-");
const QString asideMark = QStringLiteral(".旧-");

// .cusname.新建-<run> next to the customer's folder: the same parent, so one rename swaps it in.
QString sibling(const QString& customerFolder, const QString& mark) {
    const QFileInfo f(clean(customerFolder));
    return QDir(f.path()).filePath(QLatin1Char('.') + f.fileName() + mark + Leases::runId());
}

// The run that made a sibling folder; earlier versions named the process instead.
QString runOf(const QString& sibling, const QString& mark) {
    const QString n = QFileInfo(sibling).fileName();
    return n.mid(n.lastIndexOf(mark) + mark.size());
}

bool isRunId(const QString& rest) {
    if (rest.isEmpty())
        return false;
    for (const QChar c : rest)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// Makes sure what was written is on the disk before an earlier delivery is removed for it.
bool syncPath(const QString& path) {
#ifdef Q_OS_WIN
    QFile f(path);
    if (QFileInfo(path).isDir())
        return true; // folders are not flushed on their own there
    return f.open(QIODevice::ReadWrite) && _commit(f.handle()) == 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

// Every file and folder below folder, then folder itself.
bool syncTree(const QString& folder) {
    bool ok = true;
    const QDir dir(folder);
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        ok = (e.isDir() ? syncTree(e.filePath()) : syncPath(e.filePath())) && ok;
    return syncPath(folder) && ok;
}

// The sibling folders of customerFolder with mark, any run, newest first.
QStringList siblings(const QString& customerFolder, const QString& mark) {
    const QFileInfo f(clean(customerFolder));
    const QDir parent(f.path());
    const QString prefix = QLatin1Char('.') + f.fileName() + mark;
    QStringList found;
    // Matched by hand: a customer's name may hold characters that name filters treat as patterns.
    for (const QFileInfo& e :
         parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Time)) {
        const QString rest = e.fileName().startsWith(prefix) ? e.fileName().mid(prefix.size()) : QString();
        if (isRunId(rest))
            found << e.filePath();
    }
    return found;
}

// Makes folder and remembers each folder made on the way, outermost first.
bool makeFolder(const QString& folder, QStringList& made) {
    QStringList missing;
    for (QString f = clean(folder); !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (QFileInfo(f).isRoot())
            break;
    }
    const bool ok = QDir().mkpath(folder);
    for (const QString& f : missing)
        if (QFileInfo(f).isDir() && !made.contains(f))
            made << f;
    return ok;
}

bool writeCopy(const QString& source, const QString& target) {
    return !FaultPoint::fails("split.write") && QFile::copy(source, target);
}

} // namespace

QString DeliverySplit::buildingFolder(const QString& customerFolder) {
    return sibling(customerFolder, buildingMark);
}

QString DeliverySplit::asideFolder(const QString& customerFolder) {
    return sibling(customerFolder, asideMark);
}

void DeliverySplit::recover(const QString& root, const QString& customerFolder, const RunGone& gone) {
    if (!FolderTree::isBelow(root, customerFolder))
        return;
    // Another run's folders are its work in progress (a shared delivery root) until that run is gone.
    auto isGone = [&](const QString& folder, const QString& mark) {
        const QString run = runOf(folder, mark);
        return run == Leases::runId() || (gone && gone(run));
    };
    QStringList aside;
    for (const QString& f : siblings(customerFolder, asideMark))
        if (isGone(f, asideMark))
            aside << f;
    const QFileInfo customer(customerFolder);
    // Moved aside and the new one never arrived: the earlier delivery is the one to keep.
    if (!customer.exists() && !customer.isSymLink() && !aside.isEmpty()) {
        if (QDir().rename(aside.first(), customerFolder))
            aside.removeFirst();
    }
    QStringList leftovers = aside;
    for (const QString& f : siblings(customerFolder, buildingMark))
        if (isGone(f, buildingMark))
            leftovers << f;
    for (const QString& f : leftovers)
        FolderTree::removeBelow(root, f);
}

namespace {
// The day folders of this month and last month under root: a swap is cut short on the day of its
// split, so years of deliveries (often on a network share) are not looked through.
QStringList recentDays(const QString& root, const QDate& today) {
    QStringList days;
    if (root.trimmed().isEmpty())
        return days;
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    const QDir top(root);
    QStringList months = {DateText::monthFolder(today)};
    if (DateText::monthFolder(today.addMonths(-1)) != months.front())
        months << DateText::monthFolder(today.addMonths(-1));
    for (const QString& month : months) {
        const QDir monthDir(top.filePath(month));
        if (!monthDir.exists())
            continue;
        for (const QString& day : monthDir.entryList(dirs))
            days << monthDir.filePath(day);
    }
    return days;
}
} // namespace

void DeliverySplit::recoverAll(const QString& root, const QDate& today, const RunGone& gone) {
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& day : recentDays(root, today)) {
        const QDir dayDir(day);
        QSet<QString> customers;
        for (const QString& e : dayDir.entryList(dirs | QDir::Hidden)) {
            // ".<customer>.新建-<run>" or ".<customer>.旧-<run>"
            for (const QString& mark : {buildingMark, asideMark}) {
                const qsizetype at = e.lastIndexOf(mark);
                if (e.startsWith(QLatin1Char('.')) && at > 1)
                    customers.insert(e.mid(1, at - 1));
            }
        }
        for (const QString& c : customers)
            recover(root, dayDir.filePath(c), gone);
    }
}

DeliverySplit::RunGone DeliverySplit::runsGone(DbOP& db) {
    const DbResult<QSet<QString>> live = Leases::liveRuns(db);
    // Leases that cannot be read: nobody's work is taken for gone.
    if (!live)
        return [](const QString& run) { return run == Leases::runId(); };
    return [runs = *live](const QString& run) { return !runs.contains(run); };
}

int DeliverySplit::markDelivered(DbOP& db, const QString& root, const QDate& today) {
    int marked = 0;
    for (const QString& day : recentDays(root, today)) {
        for (const QString& c : QDir(day).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const std::optional<OwnedFolder::Owner> owner = OwnedFolder::ownerOf(QDir(day).filePath(c));
            if (!owner)
                continue;
            if (db.ExecSql(QStringLiteral("update customerinfo set seletpic = 1 where cusinfoID = ? and seletpic = 0"),
                           {owner->orderId.toLongLong()}) == 1 &&
                db.rowsAffected() > 0)
                ++marked;
        }
    }
    return marked;
}

namespace {

// The split's folders in the customer's: one a category (by lbID), 已选照片 and, when the settings
// ask for it, 未选照片.
struct SplitFolders {
    QDir customer;
    QHash<QString, QString> categories;
    QString picked;
    QString unpicked; // empty: the photos not picked are not delivered
};

// The category ids of a photo's category list ("[1][12]").
QStringList categoryIds(const QString& picleibie) {
    QStringList ids;
    for (const QString& t : TokensOf(picleibie)) {
        if (!t.trimmed().isEmpty())
            ids << t.trimmed();
    }
    return ids;
}

// A category's folder name; a category gone since goes into a folder named by its id.
QString categoryFolder(const SplitFolders& f, const QString& id) {
    return f.categories.value(id, id);
}

// The folders a photo goes into: a filed photo into each of its categories and as picked too, one
// filed nowhere by whether it is picked.
QStringList foldersOf(const SplitFolders& f, const QStringList& ids, bool picked) {
    QStringList folders;
    for (const QString& id : ids)
        folders << f.customer.filePath(categoryFolder(f, id)) << f.picked;
    if (ids.isEmpty() && picked)
        folders << f.picked;
    else if (ids.isEmpty() && !f.unpicked.isEmpty())
        folders << f.unpicked;
    return folders;
}

// The categories by lbID and the folders of 已选照片 and 未选照片, which go into the plan's folders
// to be made; nothing (p refused) when the categories cannot be read.
std::optional<SplitFolders> splitFolders(DbOP& db, DeliveryPlan& p, bool unpickedToo) {
    SplitFolders f;
    DbRows rows = db.query(QStringLiteral("select lbID, lbname from cplb"));
    if (!rows) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return std::nullopt;
    }
    for (; !rows.atEnd(); rows.next())
        f.categories.insert(rows.field(QStringLiteral("lbID")), rows.field(QStringLiteral("lbname")));
    f.customer = QDir(p.customerFolder);
    f.picked = f.customer.filePath(DeliverySplit::pickedFolder());
    if (unpickedToo) {
        f.unpicked = f.customer.filePath(DeliverySplit::unpickedFolder());
        p.folders << f.unpicked;
    }
    p.folders << f.picked;
    return f;
}

// A copy of every photo into each of its folders, a target once; false (p refused) when the
// photos cannot be read or a category's name is no folder name.
bool addPhotos(DbOP& db, DeliveryPlan& p, const QString& source, const SplitFolders& folders) {
    DbRows rows = db.query(
            QStringLiteral(
                "select littlename, isselect, picleibie from picsave where cusinfoID = ? order by ID"),
            {p.orderId});
    if (!rows) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return false;
    }
    QSet<QString> planned;
    for (; !rows.atEnd(); rows.next()) {
        const QString photo = rows.field(QStringLiteral("littlename"));
        if (!SafeName::isSafe(photo)) {
            p.addCopy(photo, source, QString());
            continue;
        }
        const QStringList ids = categoryIds(rows.field(QStringLiteral("picleibie")));
        for (const QString& id : ids) {
            if (!SafeName::isSafe(categoryFolder(folders, id))) {
                p.refuse(DeliverySplit::unsafeCategoryText(categoryFolder(folders, id)));
                return false;
            }
        }
        for (const QString& folder : foldersOf(folders, ids, rows.flag(QStringLiteral("isselect")))) {
            const QString target = QDir(folder).filePath(photo);
            if (!planned.contains(target)) {
                planned.insert(target);
                p.addCopy(photo, source, folder);
            }
        }
    }
    return true;
}

// The lists for the lab and the retoucher and the report of the selection as it is now (never
// one saved for an earlier selection) go with every split; p is refused when they cannot be read.
void addLabFiles(DbOP& db, DeliveryPlan& p) {
    const DbResult<QList<LabLists::Row>> rows = LabLists::picked(db, p.orderId);
    if (!rows) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return;
    }
    QStringList categoryNames;
    DbRows names = db.query(QStringLiteral("select lbname from cplb order by lbID"));
    if (!names) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return;
    }
    for (; !names.atEnd(); names.next())
        categoryNames << names.field(QStringLiteral("lbname"));
    const DbResult<QStringList> report = ReportBuilder::buildChecked(db, p.orderId, categoryNames);
    if (!report) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return;
    }
    p.reportLines = *report;
    p.files = {{LabLists::namesFileName(), LabLists::namesFile(*rows)},
               {LabLists::sheetFileName(), LabLists::sheetFile(*rows)},
               {ReportBuilder::fileName(), ReportBuilder::fileBytes(*report)}};
}

} // namespace

DeliveryPlan DeliverySplit::plan(DbOP& db, const QString& orderId, const QDate& day) {
    const DeliveryPlan::Kind split = {false, &SettingsRow::fenpianrote, unsafeCustomerText, doneQuestion(),
                                      doneCaption()};
    DeliveryPlan p;
    const std::optional<DeliveryPlan::Order> order = DeliveryPlan::open(db, orderId, day, split, p);
    if (!order)
        return p;
    const std::optional<SplitFolders> folders = splitFolders(db, p, order->settings.weixuan);
    if (folders && addPhotos(db, p, order->copyFolder, *folders))
        addLabFiles(db, p);
    return p;
}

void DeliverySplit::addReportPdf(DeliveryPlan& plan, const std::function<QByteArray(const QStringList&)>& draw,
                                 QString (*failedText)(const QString& path)) {
    if (plan.skip || !plan.refusal.isEmpty())
        return;
    const QString pdf = QDir(plan.customerFolder).filePath(reportPdfName());
    if (!QFileInfo::exists(pdf) || !OwnedFolder::isOwnedBy(plan.customerFolder, plan.owner))
        return;
    const QByteArray bytes = draw(plan.reportLines);
    if (bytes.isEmpty()) {
        plan.refuse(failedText(QDir::toNativeSeparators(pdf)));
        return;
    }
    plan.files.push_back({reportPdfName(), bytes});
}

namespace {

// One copy: the customer's folder built afresh under another name beside it, then swapped in for
// the earlier delivery. What fails goes into the outcome.
class Building {
public:
    Building(const DeliveryPlan& plan, DeliverySplit::Outcome& o)
        : plan_(plan), o_(o), building_(DeliverySplit::buildingFolder(plan.customerFolder)),
          // A dated folder that is a link elsewhere would take the photos out of the root.
          placed_(FolderTree::staysBelow(plan.root, plan.customerFolder) &&
                  FolderTree::staysBelow(plan.root, building_)) {}

    void makeFolders() {
        if (!placed_) {
            o_.failedFolders << plan_.customerFolder;
            return;
        }
        for (const QString& folder : plan_.folders) {
            const QString inBuilding = staged(plan_.customerFolder, building_, folder);
            if (!FolderTree::isBelow(plan_.root, folder) ||
                !makeFolder(inBuilding.isEmpty() ? folder : inBuilding, made_))
                o_.failedFolders << folder;
        }
    }

    void copyPhotos(const std::function<void(int)>& progress) {
        const qsizetype n = plan_.copies.size();
        for (qsizetype i = 0; i < n; ++i) {
            const DeliveryPlan::Copy& c = plan_.copies.at(i);
            const QString target = c.target.isEmpty() ? QString() : staged(plan_.customerFolder, building_, c.target);
            // Whatever the names, nothing is written outside the root.
            const bool ok = placed_ && !target.isEmpty() && FolderTree::isBelow(plan_.root, c.target) &&
                            QDir().mkpath(QFileInfo(target).path()) && writeCopy(c.source, target);
            if (ok)
                ++o_.copied;
            else if (!o_.failed.contains(c.photo))
                o_.failed << c.photo;
            FaultPoint::hit("split.copy");
            if (progress)
                progress(static_cast<int>((i + 1) * 100 / n));
        }
    }

    // The plan's files and the order's mark.
    void writeFiles() {
        QList<std::pair<QString, QByteArray>> files = plan_.files;
        files.push_back({OwnedFolder::markName(), OwnedFolder::markBytes(plan_.owner)});
        for (const auto& [name, bytes] : files) {
            if (!WholeFile::write(QDir(building_).filePath(name), bytes))
                o_.failed << name;
        }
    }

    void flush() {
        if (FaultPoint::fails("split.sync") || !syncTree(building_))
            o_.notFlushed = plan_.customerFolder;
    }

    // The earlier delivery goes aside, the new one takes its name, then the earlier one goes. The
    // name is chosen again now: another order's split may have taken it meanwhile. Only a folder
    // carrying this order's mark is ever replaced. False when the new folder could not take its
    // place.
    bool swapIn() {
        const QString dayFolder = plan_.dayFolder();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString target = OwnedFolder::resolve(dayFolder, plan_.name, plan_.owner);
            if (target.isEmpty() || !FolderTree::isBelow(plan_.root, target))
                return false;
            const QString aside = DeliverySplit::asideFolder(target);
            const QFileInfo earlier(target);
            const bool hadEarlier = earlier.exists() || earlier.isSymLink();
            if (hadEarlier) {
                if (!QDir().rename(target, aside))
                    return false;
                FaultPoint::hit("split.aside");
            }
            if (!QDir().rename(building_, target)) {
                if (hadEarlier)
                    QDir().rename(aside, target);
                continue;
            }
            syncPath(dayFolder);
            FaultPoint::hit("split.swap");
            // Left behind if it cannot go now; the next split removes it.
            if (hadEarlier)
                FolderTree::removeBelow(plan_.root, aside);
            FaultPoint::hit("split.cleared");
            o_.folder = target;
            return true;
        }
        return false;
    }

    // The new folder and the folders above it that this copy made go again.
    void drop() {
        FolderTree::removeBelow(plan_.root, building_);
        for (auto it = made_.crbegin(); it != made_.crend(); ++it)
            if (FolderTree::isBelow(plan_.root, *it))
                QDir().rmdir(*it); // only when nothing else is in it
    }

private:
    const DeliveryPlan& plan_;
    DeliverySplit::Outcome& o_;
    const QString building_;
    const bool placed_;
    QStringList made_; // folders above the customer's made by this copy, taken away again on failure
};

} // namespace

DeliverySplit::Outcome DeliverySplit::copy(const DeliveryPlan& plan, const std::function<void(int)>& progress) {
    Outcome o;
    recover(plan.root, plan.customerFolder);
    Building building(plan, o);
    building.makeFolders();
    building.copyPhotos(progress);
    // Everything in the folder is made by this split: nothing of an earlier one is carried over.
    if (o.ok())
        building.writeFiles();
    // On the disk before the earlier delivery goes: a power cut then leaves one of the two whole.
    if (o.ok())
        building.flush();
    if (o.ok() && building.swapIn())
        return o;
    building.drop();
    if (o.ok())
        o.notReplaced = plan.customerFolder;
    return o;
}

QString DeliverySplit::failedText(const Outcome& o) {
    QStringList parts;
    if (!o.failed.isEmpty()) {
        const qsizetype shown = 20;
        QString names = o.failed.mid(0, shown).join(QStringLiteral("、"));
        if (o.failed.size() > shown)
            names += QStringLiteral(" 等");
        parts << QStringLiteral("有 %1 张照片未能复制：%2").arg(o.failed.size()).arg(names);
    }
    for (const QString& f : o.failedFolders)
        parts << QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(f));
    if (!o.notFlushed.isEmpty())
        parts << QStringLiteral("无法把照片写入磁盘，原有的分片照片未改动：%1").arg(QDir::toNativeSeparators(o.notFlushed));
    if (!o.notReplaced.isEmpty())
        parts << QStringLiteral("无法替换文件夹（可能正被其他程序打开），原有的分片照片未改动：%1")
                     .arg(QDir::toNativeSeparators(o.notReplaced));
    parts << QStringLiteral("请检查后重新操作！");
    return parts.join(QLatin1Char('\n'));
}

namespace {

// What the window says once the copy has ended. The order counts as done only when every photo
// arrived.
DeliverySplit::Ending endingOf(DbOP& db, const DeliveryPlan& plan, const DeliverySplit::Outcome& o) {
    if (!o.ok()) {
        Log::error(QStringLiteral("分片"), DeliverySplit::failedText(o));
        return {DeliverySplit::failedText(o), QString(), QString()};
    }
    const QString folder = QDir::toNativeSeparators(o.folder);
    // The photos are delivered but the order is not marked done: said once, and the next start
    // marks it from the folder's owner mark.
    if (db.ExecSql(QStringLiteral("update customerinfo set seletpic = 1 where cusinfoID = ?"), {plan.orderId}) != 1) {
        Log::error(QStringLiteral("分片"), DeliverySplit::notMarkedText(folder));
        return {DeliverySplit::notMarkedText(folder) + QLatin1Char('\n') + db.lastFailureText(),
                DbOP::failureCaption(), QString()};
    }
    const QString beside =
        QFileInfo(o.folder).fileName() != plan.name
            ? DeliverySplit::besideText(QDir::toNativeSeparators(QDir(plan.dayFolder()).filePath(plan.name)), folder)
            : QString();
    return {beside + plan.doneQuestion, plan.doneCaption, folder};
}

} // namespace

void DeliverySplit::Start(DbOP& db, QObject* context, const DeliveryPlan& plan,
                          const std::function<void(int percent)>& progress,
                          const std::function<void(const Ending&)>& done) {
    auto* watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher, progress);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [&db, watcher, plan, progress, done] {
        watcher->deleteLater();
        progress(-1);
        done(endingOf(db, plan, watcher->result()));
    });
    progress(0);
    watcher->setFuture(QtConcurrent::run([plan](QPromise<Outcome>& promise) {
        promise.setProgressRange(0, 100);
        promise.addResult(copy(plan, [&promise](int percent) { promise.setProgressValue(percent); }));
    }));
}
