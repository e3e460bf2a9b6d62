#pragma once
#include "orders/DeliveryPlan.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class DbOP;
class QObject;

// "快速分片": copies the open order's full-size photos into the customer's dated delivery folder,
// one folder per category, "已选照片" and, when the settings ask for it, "未选照片". The copying runs
// off the window thread; the window stays painted but takes no clicks meanwhile.
// The copy is plain code; the design export uses it too. Nothing here asks: the window says what
// the results and texts tell.
class DeliverySplit {
public:
    struct Outcome {
        int copied = 0;
        QStringList failed;        // photos with a copy that failed, each once
        QStringList failedFolders; // folders that could not be made
        QString notReplaced;       // the customer's folder, when the new one could not take its place
        QString notFlushed;        // the new folder could not be put on the disk for certain
        QString folder;            // where the delivery is now
        bool ok() const {
            return failed.isEmpty() && failedFolders.isEmpty() && notReplaced.isEmpty() && notFlushed.isEmpty();
        }
    };
    // What the window says once a delivery has ended: a message, or, when every photo arrived and
    // the order is marked done, the question whose "确定" opens the folder.
    struct Ending {
        QString text;
        QString caption;
        QString folder; // not empty: text is that question, and folder is what "确定" opens
    };

    // What the split of the order would do on the given day.
    static DeliveryPlan plan(DbOP& db, const QString& orderId, const QDate& day);
    // A PDF of the report kept in the delivery is made anew too, drawn by draw (on the window
    // thread: printing needs it); when it cannot be drawn the plan is refused with failedText(the
    // PDF's path).
    static void addReportPdf(DeliveryPlan& plan, const std::function<QByteArray(const QStringList&)>& draw,
                             QString (*failedText)(const QString& path));

    // Builds the customer's folder afresh beside it and, when every folder and copy is made, puts
    // it in place of the earlier one, so the folder holds exactly this plan's photos. On any
    // failure the new folder is dropped and the earlier delivery stays as it was. progress
    // (0..100) is called on the calling thread after each copy.
    static Outcome copy(const DeliveryPlan& plan, const std::function<void(int)>& progress = {});
    // Whether a run of the program (Leases::runId) has ended: its half-built folders may go.
    using RunGone = std::function<bool(const QString& run)>;
    // Finishes or undoes what an interrupted copy left next to the customer's folder: an earlier
    // delivery moved aside goes back when the folder is missing, and half-built or outdated
    // folders of runs that are gone are removed (by default only this run's own). copy() does it
    // first; it only touches folders below root.
    static void recover(const QString& root, const QString& customerFolder, const RunGone& gone = {});
    // The same for every customer folder of this month's and last month's days under root (at start-up).
    static void recoverAll(const QString& root, const QDate& today, const RunGone& gone);
    // The runs that hold no live lease on db now (read once).
    static RunGone runsGone(DbOP& db);
    // At start-up: an order whose finished delivery (a folder carrying its mark) is in this month's
    // or last month's days under root is marked done, should the mark have been lost with a failed
    // write or a kill. Returns how many orders were marked.
    static int markDelivered(DbOP& db, const QString& root, const QDate& today);
    // The sibling names of customerFolder used while it is rebuilt (hidden, with this run's id).
    static QString buildingFolder(const QString& customerFolder);
    static QString asideFolder(const QString& customerFolder);

    // Copies the plan on the thread pool, the progress (0..100, then -1 at the end) handed to
    // progress on the window thread; at the end marks the order done (seletpic = 1) on db when
    // every copy succeeded and hands done what to say. Ends with context (the window) when that
    // goes first; db must outlive it.
    static void Start(DbOP& db, QObject* context, const DeliveryPlan& plan,
                      const std::function<void(int percent)>& progress,
                      const std::function<void(const Ending&)>& done);

    // Opens a folder in the file manager; tests replace it.
    static std::function<void(const QString& folder)> openFolder;

    static QString noOrderText() { return QStringLiteral("没有要分片的项目，请选择一组要分片的客户"); }
    static QString unsafeCustomerText(const QString& name) {
        return QStringLiteral("客户姓名“%1”不能用作文件夹名，请在客户资料中修改后再分片！").arg(name);
    }
    static QString unsafeCategoryText(const QString& name) {
        return QStringLiteral("分类名称“%1”不能用作文件夹名，请在放大设置中修改后再分片！").arg(name);
    }
    static QString doneQuestion() { return QStringLiteral("是否打开分片目录？"); }
    static QString doneCaption() { return QStringLiteral("分片成功是否打开分片目录？"); }
    // The name was another order's (or a folder made by hand): the photos went beside it.
    static QString besideText(const QString& name, const QString& folder) {
        return QStringLiteral("文件夹“%1”属于另一个订单，本订单的照片已放在“%2”。\n").arg(name, folder);
    }
    static QString notMarkedText(const QString& folder) {
        return QStringLiteral("照片已全部复制到“%1”，但无法在数据库中把该订单标记为已分片（下次启动时会自动补上）。")
            .arg(folder);
    }
    static QString reportPdfName() { return QStringLiteral("选片报告.pdf"); }
    // The failures of a run: how many photos, which ones (the first 20), the folders not made, the
    // folder that could not be replaced.
    static QString failedText(const Outcome& o);

    static QString pickedFolder() { return QStringLiteral("已选照片"); }
    static QString unpickedFolder() { return QStringLiteral("未选照片"); }
};
