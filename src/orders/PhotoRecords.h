#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class DbOP;

// The photo records behind the workspace lists, and what filing and taking back do to them.
struct PhotoRow {
    qlonglong id = 0;
    QString littlename;
    QString mbname;
    QString relittlename;
    int bitmapindex = -1;
    int picindex = 0;
};

namespace PhotoRecords {
QString categoryIdOf(DbOP& db, const QString& categoryName);
// The order's three folders: small copies, copies, display copies.
QStringList foldersOf(DbOP& db, const QString& orderId);

// The pool: picked (or not picked) photos filed under no category; picked ones in display order.
std::vector<PhotoRow> pool(DbOP& db, const QString& orderId, bool picked);
// Picked photos filed under the category (whole-token match).
std::vector<PhotoRow> filedUnder(DbOP& db, const QString& orderId, const QString& categoryId);
// Keeps mbname and relittlename equal to littlename.
void normalizeNames(DbOP& db, std::vector<PhotoRow>& rows);
void recordBitmapIndex(DbOP& db, const std::vector<PhotoRow>& rows);
// The same, all rows or none; false when the database refused (DbOP::lastFailureText() says what
// to show).
bool tryNormalizeNames(DbOP& db, std::vector<PhotoRow>& rows);
bool tryRecordBitmapIndex(DbOP& db, const std::vector<PhotoRow>& rows);

// New display orders (photo id, picorder), as a shuffle or the import order gives them: all rows or
// none; false when the database refused.
bool tryWriteOrders(DbOP& db, const std::vector<std::pair<qlonglong, int>>& orders);

// Files the photo under the category: the category goes in front of its list, the photo is picked.
bool file(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId);

struct TakeBack {
    QString error;   // empty on success; nothing was changed otherwise
    QString newName; // the photo's name without the category's products
    bool backInPool = false;
};
// Takes the category off the photo with its products of that category (from the product list and the
// file name, in the record and the three folders); unpick marks the photo not picked.
TakeBack takeBack(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId, bool unpick);
} // namespace PhotoRecords
