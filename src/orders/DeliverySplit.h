#pragma once
#include "orders/SettingsRow.h"
#include "orders/OwnedFolder.h"

#include <optional>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class DbOP;
class SelectionHost;

// "快速分片": copies the open order's full-size photos into the customer's dated delivery folder,
// one folder per category, "已选照片" and, when the settings ask for it, "未选照片". The copying runs
// off the window thread; the window stays painted but takes no clicks meanwhile.
// The plan and the copy are plain code; the design export uses them too.
class DeliverySplit {
public:
    struct Copy {
        QString photo;  // littlename, for the report of failures
        QString source;
        QString target; // empty: the name cannot be a file name, so the photo is not written
    };
    struct Plan {
        bool skip = false; // nothing to do and nothing to say (a design set for the split)
        QString refusal;   // shown instead of running; nothing is written
        QString orderId;
        OwnedFolder::Owner owner;
        QString root;           // delivery (or design) root
        QString name;           // the customer's name, the folder's name unless another order has it
        QString customerFolder; // root\MM月份\YYYYMMDD\cusname, or the order's folder beside it
        QStringList folders;    // made first, in order
        QList<Copy> copies;     // in photo order; a target appears once
        // Written into the customer's folder itself (the lists for the lab, the report): name and
        // contents.
        QList<std::pair<QString, QByteArray>> files;
        QStringList reportLines; // the report of the selection now (a split only)
        QString dayFolder() const;
    };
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

    // The handler of "快速分片".
    static void Run(SelectionHost& host);
    // What the split of the order would do on the given day.
    static Plan plan(DbOP& db, const QString& orderId, const QDate& day);

    // The order's own folder for name on day (Plan::customerFolder), beside another order's folder
    // of the same name; false (p holds the refusal) when there is no free name left.
    static bool placeFolder(Plan& p, const QDate& day, const QString& name);
    static QString noFolderText(const QString& folder) {
        return QStringLiteral("“%1”旁已有太多同名文件夹，无法为本订单建立文件夹，请整理后重新操作！").arg(folder);
    }
    // What a split or a design export starts from.
    struct Source {
        QString customer;
        QString copyFolder;
        SettingsRow settings; // folder fallbacks applied
    };
    // The order's customer and copy folder and the settings; nothing when the order is not of the
    // kind (design set or photo set: p.skip) or cannot be read (p.refusal).
    static std::optional<Source> source(DbOP& db, const QString& orderId, bool designSet, Plan& p);
    // Builds the customer's folder afresh beside it and, when every folder and copy is made, puts
    // it in place of the earlier one, so the folder holds exactly this plan's photos. On any
    // failure the new folder is dropped and the earlier delivery stays as it was. progress
    // (0..100) is called on the calling thread after each copy.
    static Outcome copy(const Plan& plan, const std::function<void(int)>& progress = {});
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

    // Copies the plan on the thread pool with the window disabled and the progress bar shown; at
    // the end marks the order done (seletpic = 1) and asks to open the folder when every copy
    // succeeded, and lists the failures otherwise.
    static void Start(SelectionHost& host, const Plan& plan, const QString& question, const QString& caption);
    // The open order's cusinfoID, found by its small-copy folder; empty when none.
    static QString openOrderId(SelectionHost& host);
    // root\MM月份\YYYYMMDD\name.
    static QString customerFolder(const QString& root, const QDate& day, const QString& name);

    // Opens a folder in the file manager; tests replace it.
    static std::function<void(const QString& folder)> openFolder;

    static QString noOrderText() { return QStringLiteral("没有要分片的项目，请选择一组要分片的客户"); }
    static QString orderMissingText() { return QStringLiteral("找不到当前客户的资料，请重新打开该客户！"); }
    static QString recordsUnreadableText() { return QStringLiteral("无法读取系统设置或照片记录，未复制任何照片！"); }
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
