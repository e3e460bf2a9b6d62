#pragma once
#include "data/DbResult.h"

#include <QString>
#include <QStringList>

class DbOP;

// The product categories (table cplb). Nothing here shows a message; row counts tell what a
// change really did.
namespace Categories {
DbResult<QStringList> names(DbOP& db);
DbResult<bool> exists(DbOP& db, const QString& name);
// Rows added, renamed or removed.
DbResult<int> add(DbOP& db, const QString& name);
DbResult<int> rename(DbOP& db, const QString& from, const QString& to);
DbResult<int> remove(DbOP& db, const QString& name);
// What keeps a category from being removed.
DbResult<int> productCount(DbOP& db, const QString& name);
DbResult<int> filedPhotoCount(DbOP& db, const QString& name);
} // namespace Categories
