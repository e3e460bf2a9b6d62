/*
 * Gives the window its caption and stores the database handle that loadCategories passes in.
 */
#include "Tleibie.h"

Tleibie::Tleibie(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("放大设置"));
}

void Tleibie::loadCategories(DbOP* db) {
    categoryDb = db;
}
