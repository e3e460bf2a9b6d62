#pragma once
#include "orders/ImportCopier.h"
#include "orders/ImportDb.h"
#include "data/DbResult.h"
#include "platform/SafeName.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SelectionHost;

// The main window's part of an import: asks to go on, copies the photos with their small copies
// while the window stays painted, marks the order ready in one transaction and offers to open the
// selection. finished(n) gives the number of photos imported, 0 when the folder holds none, the
// user declined, nothing readable came in or a copy failed (then the order is undone already).
// Threads: the run belongs to the window thread. The copies run on the image-work service
// (ImportCopier), marking the order ready and undoing it on a connection of their own off the
// window thread (ImportDb); meanwhile the window is painted with its progress bar and takes no
// clicks. Messages and questions come on the window thread, as the steps' results come back.
class ImportRun : public QObject {
    Q_OBJECT
public:
    explicit ImportRun(SelectionHost& host, QObject* parent = nullptr);

    // files: the photos of the source folder, listed once by the import dialog.
    void start(const QString& orderId, const QString& sourceFolder, const QStringList& files);

    static QString openFailedText() {
        return QStringLiteral("照片已导入，但无法打开该订单，请在“已导照片”中重新打开。");
    }
    static QString noPhotosText() { return QStringLiteral("文件夹无照片，请确认！"); }
    static QString confirmText() { return QStringLiteral("          确认导片？"); }
    static QString confirmCaption(int n) { return QStringLiteral("搜索到 %1 张照片，是否确认导片！").arg(n); }
    static QString copyFailedText(const QString& photo, bool readFailed) {
        return readFailed ? QStringLiteral("读取照片“%1”失败，网络可能已中断。导片已取消，已复制的照片和记录已删除，"
                                           "请检查后重新导入！")
                                .arg(photo)
                          : QStringLiteral("写入照片“%1”失败，磁盘可能已满。导片已取消，已复制的照片和记录已删除，"
                                           "请检查后重新导入！")
                                .arg(photo);
    }
    static QString undoFailedText() { return QStringLiteral("订单记录未能删除，程序下次启动时会自动撤销。"); }
    static QString unreadableText(const QStringList& names) {
        return QStringLiteral("照片无法读取：") + names.join(QStringLiteral("、"));
    }
    static QString badNameText(const QStringList& names) {
        QStringList shown;
        for (const QChar c : SafeName::forbiddenCharacters())
            shown << QString(c);
        return QStringLiteral("照片文件名不能使用，未导入：") + names.join(QStringLiteral("、")) +
               QStringLiteral("\n文件名不能含有 ") + shown.join(QLatin1Char(' ')) +
               QStringLiteral(" 等字符或 ..，也不能以 . 或空格结尾，请改名后再导入。");
    }
    static QString orderMissingText() { return QStringLiteral("找不到导入的订单，照片未导入！"); }
    static QString startText() { return QStringLiteral("是否开始选片？"); }
    static QString startCaption() { return QStringLiteral("是否现在选片"); }

signals:
    void finished(int photos);

private:
    // The steps, in order. Reads the order's folders and makes them: the copier's job, or nothing
    // (after saying why).
    std::optional<ImportCopier::Job> prepareFolders(const QString& sourceFolder);
    void copyPhotos(const ImportCopier::Job& job);
    // The copier is done: a failed copy undoes the order, else the photos left out are named.
    void copiesMade();
    void undoFailedCopy(const ImportCopier::Outcome& o);
    void sayLeftOut(const ImportCopier::Outcome& o);
    // Off the window thread: the copied photos' records are kept and the order is ready.
    void markReady(const ImportCopier::Outcome& o);
    void orderReady(int n);
    // Off the window thread: removes the order (its folders, then its rows); then(undone).
    void undo(std::function<void(const DbStatus&)> then);
    void finish(int n);

    SelectionHost& host_;
    ImportCopier copier_;
    ImportDb db_{this};
    QString orderId_;
    QStringList files_;
    int photos_ = 0;
};
