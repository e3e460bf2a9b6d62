#include "orders/DeliverySplit.h"
#include "platform/Log.h"

#include "orders/LabLists.h"
#include "orders/ReportBuilder.h"
#include "ui/report/ReportWindow.h"
#include "orders/Leases.h"
#include "platform/Clock.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/Prompter.h"
#include "orders/OpenOrder.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"
#include "platform/WholeFile.h"
#include "platform/DateText.h"
#include "platform/FaultPoint.h"
#include "platform/FolderTree.h"
#include "platform/RemoveToken.h"
#include "platform/SafeName.h"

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

QString DeliverySplit::Plan::dayFolder() const {
    return QFileInfo(clean(customerFolder)).path();
}

QString DeliverySplit::customerFolder(const QString& root, const QDate& day, const QString& name) {
    return QDir(root).filePath(DateText::monthFolder(day) + QLatin1Char('/') + DateText::dayFolder(day) +
                               QLatin1Char('/') + name);
}

QString DeliverySplit::openOrderId(SelectionHost& host) {
    return host.order().id();
}

std::optional<DeliverySplit::Source> DeliverySplit::source(DbOP& db, const QString& orderId, bool designSet,
                                                           Plan& p) {
    p.orderId = orderId;
    if (!db.OpenSql(
            QStringLiteral("select orderid, cusname, copypicrote, issheji from customerinfo where cusinfoID = ?"),
            {orderId}) ||
        db.Eof()) {
        p.refusal = orderMissingText();
        return std::nullopt;
    }
    Source s;
    p.owner = {orderId, db.field(QStringLiteral("orderid"))};
    s.customer = db.field(QStringLiteral("cusname"));
    s.copyFolder = db.field(QStringLiteral("copypicrote"));
    if (db.flag(QStringLiteral("issheji")) != designSet) {
        p.skip = true;
        return std::nullopt;
    }
    std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!settings) {
        p.refusal = recordsUnreadableText();
        return std::nullopt;
    }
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
    for (; !db.atEnd(); db.next())
        categories.insert(db.field(QStringLiteral("lbID")), db.field(QStringLiteral("lbname")));

    p.root = settings->fenpianrote;
    if (!placeFolder(p, day, name))
        return p;
    const QDir customer(p.customerFolder);
    const QString picked = customer.filePath(pickedFolder());
    const QString unpicked = customer.filePath(unpickedFolder());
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
    for (; !db.atEnd(); db.next()) {
        const QString photo = db.field(QStringLiteral("littlename"));
        const QString sourceFile = from.filePath(photo);
        if (!SafeName::isSafe(photo)) {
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
        if (ids.isEmpty()) {
            if (db.flag(QStringLiteral("isselect")))
                add(picked);
            else if (unpickedToo)
                add(unpicked);
            continue;
        }
        // A filed photo is delivered as picked too; a category gone since goes into a folder named by its id.
        for (const QString& id : ids) {
            const QString folder = categories.value(id, id);
            if (!SafeName::isSafe(folder)) {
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
    // The report of the selection as it is now, never one saved for an earlier selection.
    QStringList categoryNames;
    if (!db.OpenSql(QStringLiteral("select lbname from cplb order by lbID"))) {
        p.refusal = recordsUnreadableText();
        return p;
    }
    for (; !db.atEnd(); db.next())
        categoryNames << db.field(QStringLiteral("lbname"));
    const DbResult<QStringList> report = ReportBuilder::buildChecked(db, orderId, categoryNames);
    if (!report) {
        p.refusal = recordsUnreadableText();
        return p;
    }
    p.reportLines = *report;
    p.files = {{LabLists::namesFileName(), LabLists::namesFile(*rows)},
               {LabLists::sheetFileName(), LabLists::sheetFile(*rows)},
               {ReportBuilder::fileName(), ReportBuilder::fileBytes(*report)}};
    return p;
}

bool DeliverySplit::placeFolder(Plan& p, const QDate& day, const QString& name) {
    p.name = name;
    const QString dayFolder = QFileInfo(clean(customerFolder(p.root, day, name))).path();
    p.customerFolder = OwnedFolder::resolve(dayFolder, name, p.owner);
    if (p.customerFolder.isEmpty()) {
        Plan refused;
        refused.orderId = p.orderId;
        refused.refusal = noFolderText(QDir::toNativeSeparators(customerFolder(p.root, day, name)));
        p = refused;
        return false;
    }
    return true;
}

DeliverySplit::Outcome DeliverySplit::copy(const Plan& plan, const std::function<void(int)>& progress) {
    Outcome o;
    recover(plan.root, plan.customerFolder);
    const QString building = buildingFolder(plan.customerFolder);
    // A dated folder that is a link elsewhere would take the photos out of the root.
    const bool placed =
        FolderTree::staysBelow(plan.root, plan.customerFolder) && FolderTree::staysBelow(plan.root, building);
    QStringList made; // folders above the customer's made by this run, taken away again on failure
    if (!placed)
        o.failedFolders << plan.customerFolder;
    for (const QString& folder : placed ? plan.folders : QStringList()) {
        const QString inBuilding = staged(plan.customerFolder, building, folder);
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
    // Everything in the folder is made by this split: nothing of an earlier one is carried over.
    QList<std::pair<QString, QByteArray>> files = plan.files;
    files.push_back({OwnedFolder::markName(), OwnedFolder::markBytes(plan.owner)});
    for (const auto& [name, bytes] : placed && o.ok() ? files : QList<std::pair<QString, QByteArray>>()) {
        if (!WholeFile::write(QDir(building).filePath(name), bytes))
            o.failed << name;
    }
    // On the disk before the earlier delivery goes: a power cut then leaves one of the two whole.
    if (placed && o.ok() && (FaultPoint::fails("split.sync") || !syncTree(building)))
        o.notFlushed = plan.customerFolder;
    auto dropBuilding = [&] {
        FolderTree::removeBelow(plan.root, building);
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            if (FolderTree::isBelow(plan.root, *it))
                QDir().rmdir(*it); // only when nothing else is in it
    };
    if (!o.ok()) {
        dropBuilding();
        return o;
    }
    const QString dayFolder = plan.dayFolder();
    // Chosen again now: another order's split may have taken the name meanwhile. Only a folder
    // carrying this order's mark is ever replaced.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString target = OwnedFolder::resolve(dayFolder, plan.name, plan.owner);
        if (target.isEmpty() || !FolderTree::isBelow(plan.root, target))
            break;
        // The earlier delivery goes aside, the new one takes its name, then the earlier one goes.
        const QString aside = asideFolder(target);
        const QFileInfo earlier(target);
        const bool hadEarlier = earlier.exists() || earlier.isSymLink();
        if (hadEarlier) {
            if (!QDir().rename(target, aside))
                break;
            FaultPoint::hit("split.aside");
        }
        if (!QDir().rename(building, target)) {
            if (hadEarlier)
                QDir().rename(aside, target);
            continue;
        }
        syncPath(dayFolder);
        FaultPoint::hit("split.swap");
        // Left behind if it cannot go now; the next split removes it.
        if (hadEarlier)
            FolderTree::removeBelow(plan.root, aside);
        FaultPoint::hit("split.cleared");
        o.folder = target;
        return o;
    }
    dropBuilding();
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

void DeliverySplit::Start(SelectionHost& host, const Plan& plan, const QString& question,
                          const QString& caption) {
    QWidget* window = host.hostWidget();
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
                         const QString folder = QDir::toNativeSeparators(o.folder);
                         // The photos are delivered but the order is not marked done: said once, and
                         // the next start marks it from the folder's owner mark.
                         if (host.mainDb().ExecSql(
                                 QStringLiteral("update customerinfo set seletpic = 1 where cusinfoID = ?"),
                                 {plan.orderId}) != 1) {
                             Log::error(QStringLiteral("分片"), notMarkedText(folder));
                             p.message(w, notMarkedText(folder) + QLatin1Char('\n') + host.mainDb().lastFailureText(),
                                       DbOP::failureCaption());
                             return;
                         }
                         const QString beside =
                             QFileInfo(o.folder).fileName() != plan.name
                                 ? besideText(QDir::toNativeSeparators(QDir(plan.dayFolder()).filePath(plan.name)), folder)
                                 : QString();
                         if (p.question(w, beside + question, caption))
                             openFolder(folder);
                     });
    host.ShowProgress(0);
    window->setEnabled(false);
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
    Plan plan = DeliverySplit::plan(host.mainDb(), openOrderId(host), Clock::now().date());
    if (plan.skip)
        return;
    if (!plan.refusal.isEmpty()) {
        p.message(host.hostWidget(), plan.refusal, QString());
        return;
    }
    // A PDF of the report kept in the delivery is made anew too (drawn here: printing needs the
    // window thread).
    const QString pdf = QDir(plan.customerFolder).filePath(reportPdfName());
    if (QFileInfo::exists(pdf) && OwnedFolder::isOwnedBy(plan.customerFolder, plan.owner)) {
        const QByteArray bytes = ReportWindow::PdfOf(plan.reportLines);
        if (bytes.isEmpty()) {
            p.message(host.hostWidget(), ReportWindow::pdfFailedText(QDir::toNativeSeparators(pdf)), QString());
            return;
        }
        plan.files.push_back({reportPdfName(), bytes});
    }
    Start(host, plan, doneQuestion(), doneCaption());
}
