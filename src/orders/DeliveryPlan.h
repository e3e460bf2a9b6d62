#pragma once
#include "orders/SettingsRow.h"
#include "orders/OwnedFolder.h"

#include <optional>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class DbOP;

// What a split or a design export of one order writes: the customer's dated folder below the
// delivery (or design) root, the folders made first, the photos copied and the files written into
// the customer's folder. Both open their plan alike (open()) and then add their own photos; the
// copy (DeliverySplit::copy) follows the plan. Planning writes nothing.
struct DeliveryPlan {
    struct Copy {
        QString photo;  // littlename, for the report of failures
        QString source;
        QString target; // empty: the name cannot be a file name, so the photo is not written
    };
    // Where the split and the design export plan differently.
    struct Kind {
        bool designSet;             // the orders it delivers; an order of the other kind is skipped
        QString SettingsRow::*root; // the settings' root it delivers below
        QString (*unsafeCustomerText)(const QString& name);
        QString doneQuestion; // asked once every photo arrived: open the folder?
        QString doneCaption;
    };
    // What a delivery starts from.
    struct Order {
        QString customer;
        QString copyFolder;
        SettingsRow settings; // folder fallbacks applied
    };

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
    QString doneQuestion;    // Kind's, for the window to ask once the delivery went through
    QString doneCaption;

    QString dayFolder() const;

    // The opening both share: reads the order (an order of the other kind is skipped), refuses a
    // customer name that is no folder name, and places the customer's folder below the kind's root,
    // the day folder and the customer's folder first in folders. Nothing when the plan ends there
    // (skip or refusal).
    static std::optional<Order> open(DbOP& db, const QString& orderId, const QDate& day, const Kind& kind,
                                     DeliveryPlan& p);
    // Drops what was planned: only the order and the refusal remain.
    void refuse(const QString& text);
    // A copy of photo from the folder source into folder; no target when the photo's name is no
    // file name (or folder is empty).
    void addCopy(const QString& photo, const QString& source, const QString& folder);

    // root\MM月份\YYYYMMDD\name.
    static QString folderFor(const QString& root, const QDate& day, const QString& name);

    static QString orderMissingText() { return QStringLiteral("找不到当前客户的资料，请重新打开该客户！"); }
    static QString recordsUnreadableText() { return QStringLiteral("无法读取系统设置或照片记录，未复制任何照片！"); }
    static QString noFolderText(const QString& folder) {
        return QStringLiteral("“%1”旁已有太多同名文件夹，无法为本订单建立文件夹，请整理后重新操作！").arg(folder);
    }

private:
    // The order's customer and copy folder, its owner and the settings.
    static std::optional<Order> readOrder(DbOP& db, const QString& orderId, bool designSet, DeliveryPlan& p);
    // The order's own folder for name on day (customerFolder), beside another order's folder of the
    // same name; false (refused) when there is no free name left.
    bool placeFolder(const QDate& day, const QString& name);
};
