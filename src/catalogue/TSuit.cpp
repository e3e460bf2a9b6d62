/*
 * The constructor only sets the window caption; this window holds no data of its own.
 */
#include "TSuit.h"

TSuit::TSuit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("产品图片添加"));
}
