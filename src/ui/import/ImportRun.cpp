#include "ui/import/ImportRun.h"
#include "platform/Log.h"

#include "orders/PhotoFiles.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "orders/Orders.h"
#include "data/Transaction.h"
#include "ui/common/DbFailureBox.h"
#include "ui/common/Prompter.h"
#include "orders/OpenOrder.h"
#include "orders/Recovery.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"

#include <QDir>
#include <QSet>
#include <QTimer>
#include <QWidget>

ImportRun::ImportRun(SelectionHost& host, QObject* parent) : QObject(parent), host_(host) {
    connect(&copier_, &ImportCopier::progress, this, [this](int p) { host_.ShowProgress(p); });
    connect(&copier_, &ImportCopier::finished, this, &ImportRun::copiesMade);
}

void ImportRun::finish(int n) {
    host_.ShowProgress(-1);
    host_.setBusy(false);
    // Reported after the caller's start() returned, so it can connect first.
    QTimer::singleShot(0, this, [this, n] { emit finished(n); });
}

void ImportRun::start(const QString& orderId, const QString& sourceFolder, const QStringList& files) {
    orderId_ = orderId;
    files_ = files;
    host_.workspace().beginImport();
    Prompter& p = Prompter::current();
    // The import dialog showed it while the order was stored.
    host_.ShowProgress(-1);

    photos_ = static_cast<int>(files.size());
    if (photos_ == 0) {
        p.message(host_.hostWidget(), noPhotosText(), QString());
        finish(0);
        return;
    }
    if (!p.question(host_.hostWidget(), confirmText(), confirmCaption(photos_))) {
        // The order is removed by its id: another order imported from the same folder stays.
        // When that fails the import dialog removes it in its turn.
        undo([this](const DbStatus& undone) {
            host_.workspace().recordImportUndone(undone.ok());
            finish(0);
        });
        return;
    }
    const std::optional<ImportCopier::Job> job = prepareFolders(sourceFolder);
    if (!job) {
        finish(0);
        return;
    }
    copyPhotos(*job);
}

std::optional<ImportCopier::Job> ImportRun::prepareFolders(const QString& sourceFolder) {
    DbOP& db = host_.mainDb();
    const std::optional<SettingsRow> settings = SettingsRow::load(db);
    DbRows rows = db.query(QStringLiteral("select filename, littlepicrote, copypicrote, relittlepicrote from customerinfo "
                                   "where cusinfoID = ?"),
                    {orderId_});
    if (!rows) {
        showDbFailure(host_.hostWidget(), db);
        return std::nullopt;
    }
    const QString folderName = rows.field(QStringLiteral("filename"));
    const QString littleFolder = rows.field(QStringLiteral("littlepicrote"));
    const QString copyFolder = rows.field(QStringLiteral("copypicrote"));
    const QString storedDisplayFolder = rows.field(QStringLiteral("relittlepicrote"));
    // Without its folders the photos would land in the current folder.
    if (copyFolder.trimmed().isEmpty() || littleFolder.trimmed().isEmpty()) {
        Prompter::current().message(host_.hostWidget(), orderMissingText(), QString());
        return std::nullopt;
    }
    const QString displayFolder =
        QDir(QDir(settings ? settings->recompic : QString()).filePath(QStringLiteral("smallpic"))).filePath(folderName);
    QDir().mkpath(displayFolder);
    QDir().mkpath(copyFolder);
    QDir().mkpath(littleFolder);
    // The import dialog stores it with the order; a write here is only for an order that lacks it.
    if (storedDisplayFolder != QDir::toNativeSeparators(displayFolder) &&
        db.ExecSql(QStringLiteral("update customerinfo set relittlepicrote = ? where cusinfoID = ?"),
                   {QDir::toNativeSeparators(displayFolder), orderId_}) != 1) {
        showDbFailure(host_.hostWidget(), db);
        return std::nullopt;
    }
    return ImportCopier::Job{sourceFolder, files_, copyFolder, littleFolder};
}

void ImportRun::copyPhotos(const ImportCopier::Job& job) {
    // The window stays painted with its progress bar, but takes no clicks while the photos are copied.
    host_.ShowProgress(0);
    host_.setBusy(true);
    copier_.start(job);
}

void ImportRun::undo(std::function<void(const DbStatus&)> then) {
    host_.setBusy(true);
    const QString id = orderId_;
    db_.run<DbStatus>([id](DbOP& db) { return Recovery::undoImport(db, id); },
                      [then = std::move(then)](const DbStatus& undone) { then(undone); });
}

void ImportRun::copiesMade() {
    const ImportCopier::Outcome o = copier_.outcome();
    if (o.copyFailed) {
        undoFailedCopy(o);
        return;
    }
    sayLeftOut(o);
    if (o.copied.isEmpty()) {
        // Nothing readable came in: the import dialog removes the order and stays open.
        host_.ResumeCompression();
        finish(0);
        return;
    }
    markReady(o);
}

void ImportRun::undoFailedCopy(const ImportCopier::Outcome& o) {
    // Nothing of a half-copied order stays: it can be imported again at once.
    undo([this, o](const DbStatus& undone) {
        host_.ShowProgress(-1);
        host_.setBusy(false);
        host_.workspace().recordImportUndone(undone.ok());
        QString text = copyFailedText(o.failedPhoto, o.readFailed);
        if (!undone)
            text += QLatin1Char('\n') + undoFailedText();
        Log::error(QStringLiteral("导入"), text);
        Prompter::current().message(host_.hostWidget(), text, QString());
        host_.ResumeCompression();
        finish(0);
    });
}

void ImportRun::sayLeftOut(const ImportCopier::Outcome& o) {
    // The photos left out are named in one message; the source folder keeps them as they are.
    QStringList leftOut;
    if (!o.badNames.isEmpty())
        leftOut << badNameText(o.badNames);
    if (!o.unreadable.isEmpty())
        leftOut << unreadableText(o.unreadable);
    if (leftOut.isEmpty())
        return;
    const QString text = leftOut.join(QLatin1Char('\n'));
    Log::error(QStringLiteral("导入"), text);
    host_.ShowProgress(-1);
    host_.setBusy(false);
    Prompter::current().message(host_.hostWidget(), text, QString());
}

void ImportRun::markReady(const ImportCopier::Outcome& o) {
    const QSet<QString> copiedSet(o.copied.begin(), o.copied.end());
    QStringList dropped;
    for (const QString& f : files_) {
        if (!copiedSet.contains(f))
            dropped << f;
    }
    const QString id = orderId_;
    const QStringList copied = o.copied;
    const int n = static_cast<int>(copied.size());
    host_.ShowProgress(100);
    host_.setBusy(true);
    // Until this is written the order is "being imported", and the next start undoes it.
    db_.run<DbStatus>([id, copied, dropped](DbOP& db) { return Orders::finishImport(db, id, copied, dropped); },
                      [this, n](const DbStatus& ready) {
                          host_.ShowProgress(-1);
                          host_.setBusy(false);
                          if (!ready) {
                              showDbFailure(host_.hostWidget(), ready.message());
                              host_.ResumeCompression();
                              finish(0);
                              return;
                          }
                          orderReady(n);
                      });
}

void ImportRun::orderReady(int n) {
    DbOP& db = host_.mainDb();
    Prompter& p = Prompter::current();
    // The order imported last is the one whose display copies the background worker makes.
    if (!host_.order().open(db, orderId_)) {
        // The photos are in; the order is opened again from the records.
        host_.ClearLists();
        p.message(host_.hostWidget(), openFailedText(), QString());
        finish(n);
        return;
    }
    if (!p.question(host_.hostWidget(), startText(), startCaption())) {
        host_.ResumeCompression();
        finish(n);
        return;
    }
    host_.ShowWorkspace();
    host_.workspace().openOrder();
    host_.StartCountdown();
    host_.FillLeftIcons(true);
    host_.ResumeCompression();
    finish(n);
}
