#include "DeliverySplit.h"

#include "core/Clock.h"
#include "core/DbOP.h"
#include "core/DbResult.h"
#include "core/Prompter.h"
#include "core/OpenOrder.h"
#include "core/SelectionHost.h"
#include "core/SettingsRow.h"
#include "shared/DateText.h"
#include "shared/FolderTree.h"
#include "shared/RemoveToken.h"
#include "shared/SafeName.h"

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

std::function<void(const QString&)> DeliverySplit::openFolder = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

namespace {

bool copyOver(const QString& source, const QString& target) {
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

} // namespace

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
            QStringLiteral("select cusname, copypicrote, issheji from customerinfo where cusinfoID = ?"),
            {orderId}) ||
        db.Eof()) {
        p.refusal = orderMissingText();
        return std::nullopt;
    }
    Source s;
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
    p.customerFolder = customerFolder(p.root, day, name);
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
    return p;
}

DeliverySplit::Outcome DeliverySplit::copy(const Plan& plan, const std::function<void(int)>& progress) {
    Outcome o;
    for (const QString& folder : plan.folders) {
        if (!FolderTree::isBelow(plan.root, folder) || !QDir().mkpath(folder))
            o.failedFolders << folder;
    }
    const qsizetype n = plan.copies.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Copy& c = plan.copies.at(i);
        const QString folder = QFileInfo(c.target).path();
        // Whatever the names, nothing is written outside the root.
        const bool ok = !c.target.isEmpty() && FolderTree::isBelow(plan.root, c.target) &&
                        QDir().mkpath(folder) && copyOver(c.source, c.target);
        if (ok)
            ++o.copied;
        else if (!o.failed.contains(c.photo))
            o.failed << c.photo;
        if (progress)
            progress(static_cast<int>((i + 1) * 100 / n));
    }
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
    const Plan plan = DeliverySplit::plan(host.mainDb(), openOrderId(host), Clock::now().date());
    if (plan.skip)
        return;
    if (!plan.refusal.isEmpty()) {
        p.message(host.hostWidget(), plan.refusal, QString());
        return;
    }
    Start(host, plan, doneQuestion(), doneCaption());
}
