#pragma once
#include "data/DbResult.h"
#include "orders/Package.h"

#include <optional>

#include <QString>
#include <QStringList>

class DbOP;

// A new order's row (table customerinfo) as the import dialog takes it.
struct NewOrder {
    QString orderid;
    QString cusname;
    QString picrote;
    QString cusxingbie;
    QString phonenum;
    QString createtime;
    bool littlepic = true;
    QString info;
    QString copypicrote;
    QString littlepicrote;
    QString relittlepicrote;
    QString filename;
    bool issheji = false;
    std::optional<Package> package;
};

// What the records window changes of an order.
struct OrderDetails {
    QString orderid;
    QString cusname;
    QString phonenum;
    QString info;
    QString changeman;
    QString picrote;
    QString cusxingbie;
    QString changetime;
    std::optional<Package> package;
    int rowversion = -1; // as read with the details; -1: not checked
};

// Orders (customerinfo) with their photo records (picsave). Nothing here shows a message.
namespace Orders {
// How many orders carry this order number.
DbResult<int> countWithNumber(DbOP& db, const QString& orderNumber);
// The same, not counting the order with id exceptId (empty: none).
DbResult<int> countWithNumberExcept(DbOP& db, const QString& orderNumber, const QString& exceptId);
// Rows changed: 0 when the order is gone. Refused with changedElsewhereText() when the order's
// version is no longer d.rowversion, and with changedNumberTakenText() for a taken number.
DbResult<int> updateDetails(DbOP& db, const QString& orderId, const OrderDetails& d);
// The order's version, counted up by each change of its details; -1 when it is gone.
DbResult<int> versionOf(DbOP& db, const QString& orderId);
inline QString changedElsewhereText() {
    return QStringLiteral("该订单已被另一台电脑修改，本次修改未保存。请重新选择该订单后再修改。");
}
inline QString changedNumberTakenText() { return QStringLiteral("单号重复,请确认"); }
// What the import says of a number or folder that another counter stored first.
inline QString duplicateNumberText() { return QStringLiteral("选片单号重复！"); }
inline QString duplicateFolderText() {
    return QStringLiteral("导入照片名称重复，请在已导照片中确认是否已经导入！");
}
// Why insertWithPhotos stored nothing: another counter stored the same number or folder since the
// checks (the message is then duplicateNumberText() or duplicateFolderText()), or the database failed.
enum class InsertRefusal { None, NumberTaken, FolderTaken, Failed };
// The order and one photo record per file (in import order, all picked) in one transaction: the
// new order's id, or a failure with nothing written (why, when asked, says which kind). The order
// is marked as being imported until finishImport(); one left so by a crash is undone at the next
// start.
DbResult<qlonglong> insertWithPhotos(DbOP& db, const NewOrder& order, const QStringList& photos,
                                     InsertRefusal* why = nullptr);
// The order's photo records and the order together; the value tells whether the order existed.
DbResult<bool> remove(DbOP& db, const QString& orderId);
// The same for an order this run holds the lease of: rows and lease go in one transaction, and
// nothing goes when the lease is no longer this run's.
DbResult<bool> removeLeased(DbOP& db, const QString& orderId);
inline QString notLeasedText() { return QStringLiteral("该订单已在另一台电脑上打开，客户数据未删除。"); }
// The end of an import, in one transaction: the copied photos get their display names, the records
// of the dropped ones (unreadable, or gone from the source folder) go, the photo count is kept and
// the order is ready.
DbStatus finishImport(DbOP& db, const QString& orderId, const QStringList& copied, const QStringList& dropped);
// Orders left "being imported", as id, order number and customer.
struct Unfinished {
    QString id;
    QString orderNumber;
    QString customer;
};
DbResult<QList<Unfinished>> unfinishedImports(DbOP& db);
} // namespace Orders
