#pragma once
#include "orders/DeliveryPlan.h"

#include <QDate>
#include <QString>

class DbOP;

// "导出设计": copies every photo of an open design set into the customer's dated folder below the
// design root, off the window thread like the split (DeliverySplit::Start).
class DesignExport {
public:
    // What the export of the order would do on the given day; a photo set is skipped.
    static DeliveryPlan plan(DbOP& db, const QString& orderId, const QDate& day);

    static QString noOrderText() { return QStringLiteral("没有要导出的项目，请选择一组要看设计的客户"); }
    static QString unsafeCustomerText(const QString& name) {
        return QStringLiteral("客户姓名“%1”不能用作文件夹名，请在客户资料中修改后再导出！").arg(name);
    }
    static QString doneQuestion() { return QStringLiteral("是否打开目录？"); }
    static QString doneCaption() { return QStringLiteral("导出成功是否打开目录？"); }
};
