/*
 * Sets up the customer records dialog's title and keeps its host.
 */
#include "TCus_Data.h"

TCus_Data::TCus_Data(SelectionHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setWindowTitle(QStringLiteral("已导照片数据管理"));
}

void TCus_Data::loadRecords(DbOP*) {}
