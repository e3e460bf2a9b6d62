/*
 * Plans an order's design export: the order is opened with the design kind, then each of its
 * photos, in ID order, is planned as one copy from the order's copy folder straight into the
 * customer's folder.
 */
#include "orders/DesignExport.h"

#include "data/DbOP.h"
#include "orders/SettingsRow.h"

DeliveryPlan DesignExport::plan(DbOP& db, const QString& orderId, const QDate& day) {
    const DeliveryPlan::Kind design = {true, &SettingsRow::shejirote, unsafeCustomerText, doneQuestion(),
                                       doneCaption()};
    DeliveryPlan p;
    const std::optional<DeliveryPlan::Order> order = DeliveryPlan::open(db, orderId, day, design, p);
    if (!order)
        return p;
    DbRows rows = db.query(QStringLiteral("select littlename from picsave where cusinfoID = ? order by ID"),
                    {orderId});
    if (!rows) {
        p.refuse(DeliveryPlan::recordsUnreadableText());
        return p;
    }
    // Every photo lands flat in the customer's folder, with no category, picked or unpicked
    // folders.
    for (; !rows.atEnd(); rows.next())
        p.addCopy(rows.field(QStringLiteral("littlename")), order->copyFolder, p.customerFolder);
    return p;
}
