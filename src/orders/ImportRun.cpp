#include "orders/ImportRun.h"
#include "platform/Log.h"

#include "orders/PhotoFiles.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "orders/Orders.h"
#include "data/Transaction.h"
#include "orders/OpenOrder.h"
#include "orders/Recovery.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"

#include <QDir>
#include <QSet>
#include <QTimer>

ImportRun::ImportRun(SelectionHost& host, Window window, QObject* parent)
    : QObject(parent), host_(host), window_(std::move(window)) {
    connect(&copier_, &ImportCopier::progress, this, [this](int p) { host_.ShowProgress(p >= 100 ? -1 : p); });
    connect(&copier_, &ImportCopier::finished, this, &ImportRun::copied);
}

void ImportRun::finish(int n) {
    // Reported after the caller's start() returned, so it can connect first.
    QTimer::singleShot(0, this, [this, n] { emit finished(n); });
}

void ImportRun::tellDbFailure(const QString& text) {
    window_.tell(text, DbOP::failureCaption());
}

void ImportRun::start(const QString& orderId, const QString& sourceFolder, const QStringList& files) {
    orderId_ = orderId;
    files_ = files;
    host_.workspace().beginImport();
    DbOP& db = host_.mainDb();

    photos_ = static_cast<int>(files.size());
    if (photos_ == 0) {
        window_.tell(noPhotosText(), QString());
        finish(0);
        return;
    }
    if (!window_.ask(confirmText(), confirmCaption(photos_))) {
        // The order is removed by its id: another order imported from the same folder stays.
        // When that fails the import dialog removes it in its turn.
        host_.workspace().recordImportUndone(Recovery::undoImport(db, orderId_).ok());
        finish(0);
        return;
    }

    const std::optional<SettingsRow> settings = SettingsRow::load(db);
    const DbRows rows = db.query(
        QStringLiteral("select filename, littlepicrote, copypicrote, relittlepicrote from customerinfo "
                       "where cusinfoID = ?"),
        {orderId_});
    if (!rows) {
        tellDbFailure(db.lastFailureText().isEmpty() ? DbOP::execFailedText() : db.lastFailureText());
        finish(0);
        return;
    }
    const QString folderName = rows.field(QStringLiteral("filename"));
    const QString littleFolder = rows.field(QStringLiteral("littlepicrote"));
    const QString copyFolder = rows.field(QStringLiteral("copypicrote"));
    const QString storedDisplayFolder = rows.field(QStringLiteral("relittlepicrote"));
    // Without its folders the photos would land in the current folder.
    if (copyFolder.trimmed().isEmpty() || littleFolder.trimmed().isEmpty()) {
        window_.tell(orderMissingText(), QString());
        finish(0);
        return;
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
        tellDbFailure(db.lastFailureText().isEmpty() ? DbOP::execFailedText() : db.lastFailureText());
        finish(0);
        return;
    }

    // The window stays painted with its progress bar, but takes no clicks while the photos are copied.
    host_.ShowProgress(0);
    window_.setBusy(true);
    copier_.start({sourceFolder, files, copyFolder, littleFolder});
}

void ImportRun::copied() {
    window_.setBusy(false);
    host_.ShowProgress(-1);
    const ImportCopier::Outcome& o = copier_.outcome();
    DbOP& db = host_.mainDb();

    if (o.copyFailed) {
        // Nothing of a half-copied order stays: it can be imported again at once.
        const DbStatus undone = Recovery::undoImport(db, orderId_);
        host_.workspace().recordImportUndone(undone.ok());
        QString text = copyFailedText(o.failedPhoto, o.readFailed);
        if (!undone)
            text += QLatin1Char('\n') + undoFailedText();
        Log::error(QStringLiteral("导入"), text);
        window_.tell(text, QString());
        host_.ResumeCompression();
        finish(0);
        return;
    }
    // The photos left out are named in one message; the source folder keeps them as they are.
    QStringList leftOut;
    if (!o.badNames.isEmpty())
        leftOut << badNameText(o.badNames);
    if (!o.unreadable.isEmpty())
        leftOut << unreadableText(o.unreadable);
    if (!leftOut.isEmpty()) {
        const QString text = leftOut.join(QLatin1Char('\n'));
        Log::error(QStringLiteral("导入"), text);
        window_.tell(text, QString());
    }
    if (o.copied.isEmpty()) {
        // Nothing readable came in: the import dialog removes the order and stays open.
        host_.ResumeCompression();
        finish(0);
        return;
    }
    const QSet<QString> copiedSet(o.copied.begin(), o.copied.end());
    QStringList dropped;
    for (const QString& f : files_) {
        if (!copiedSet.contains(f))
            dropped << f;
    }
    // Until this is written the order is "being imported", and the next start undoes it.
    const DbStatus ready = Orders::finishImport(db, orderId_, o.copied, dropped);
    if (!ready) {
        tellDbFailure(ready.message());
        host_.ResumeCompression();
        finish(0);
        return;
    }
    const int n = static_cast<int>(o.copied.size());
    // The order imported last is the one whose display copies the background worker makes.
    if (!host_.order().open(db, orderId_)) {
        // The photos are in; the order is opened again from the records.
        host_.ClearLists();
        window_.tell(openFailedText(), QString());
        finish(n);
        return;
    }
    if (!window_.ask(startText(), startCaption())) {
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
