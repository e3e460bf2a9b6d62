/*
 * Gives the window its caption and stores the database handle that loadCatalogue passes in.
 */
#include "TPicSet.h"

TPicSet::TPicSet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选片修片设置"));
}

void TPicSet::loadCatalogue(DbOP* db) {
    catalogueDb = db;
}
