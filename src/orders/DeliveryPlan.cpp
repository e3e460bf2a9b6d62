/*
 * Plans one order's delivery without writing anything. open reads the order through readOrder,
 * takes the kind's root and places the customer's folder through placeFolder. The caller then adds
 * copies and files. Any refusal replaces the whole plan by way of refuse.
 */
#include "orders/DeliveryPlan.h"

#include "data/DbOP.h"
#include "platform/DateText.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The folder holding path, however path is written.
QString parentOf(const QString& path) {
    // The path is made absolute and cleaned before its parent is taken, e.g. "C:/out/a/../b/"
    // becomes "C:/out/b", whose parent is "C:/out".
    return QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).path();
}
} // namespace

QString DeliveryPlan::dayFolder() const {
    return parentOf(customerFolder);
}

QString DeliveryPlan::folderFor(const QString& root, const QDate& day, const QString& name) {
    return QDir(root).filePath(DateText::monthFolder(day) + QLatin1Char('/') + DateText::dayFolder(day) +
                               QLatin1Char('/') + name);
}

// A fresh plan keeps only orderId and the text. Folders, copies, owner and skip all go back to
// their defaults.
void DeliveryPlan::refuse(const QString& text) {
    DeliveryPlan refused;
    refused.orderId = orderId;
    refused.refusal = text;
    *this = refused;
}

// The copy is still listed when it has no target, so the photo can appear in the report of
// failures.
void DeliveryPlan::addCopy(const QString& photo, const QString& source, const QString& folder) {
    const bool writable = !folder.isEmpty() && SafeName::isSafe(photo);
    copies.push_back({photo, QDir(source).filePath(photo), writable ? QDir(folder).filePath(photo) : QString()});
}

std::optional<DeliveryPlan::Order> DeliveryPlan::open(DbOP& db, const QString& orderId, const QDate& day,
                                                      const Kind& kind, DeliveryPlan& p) {
    std::optional<Order> order = readOrder(db, orderId, kind.designSet, p);
    if (!order)
        return std::nullopt;
    if (!SafeName::isSafe(order->customer)) {
        p.refuse(kind.unsafeCustomerText(order->customer));
        return std::nullopt;
    }
    // The pointer to member picks which settings root this kind delivers below.
    p.root = order->settings.*kind.root;
    if (!p.placeFolder(day, order->customer))
        return std::nullopt;
    // The day folder comes before the customer's folder, so a parent is made before its child.
    p.folders << p.dayFolder() << p.customerFolder;
    p.doneQuestion = kind.doneQuestion;
    p.doneCaption = kind.doneCaption;
    return order;
}

std::optional<DeliveryPlan::Order> DeliveryPlan::readOrder(DbOP& db, const QString& orderId, bool designSet,
                                                           DeliveryPlan& p) {
    // Set first so that a refusal, which keeps orderId, still names the order.
    p.orderId = orderId;
    DbRows rows = db.query(
            QStringLiteral("select orderid, cusname, copypicrote, issheji from customerinfo where cusinfoID = ?"),
            {orderId});
    // A query that cannot run and an order with no row both give the same refusal.
    if (!rows ||
        rows.Eof()) {
        p.refuse(orderMissingText());
        return std::nullopt;
    }
    Order s;
    p.owner = {orderId, rows.field(QStringLiteral("orderid"))};
    s.customer = rows.field(QStringLiteral("cusname"));
    s.copyFolder = rows.field(QStringLiteral("copypicrote"));
    // An order of the other kind sets skip without a refusal, so nothing is shown.
    if (rows.flag(QStringLiteral("issheji")) != designSet) {
        p.skip = true;
        return std::nullopt;
    }
    std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!settings) {
        p.refuse(recordsUnreadableText());
        return std::nullopt;
    }
    // The folder fallbacks are applied before the settings are copied into the Order.
    settings->applyFolderFallbacks();
    s.settings = *settings;
    return s;
}

bool DeliveryPlan::placeFolder(const QDate& day, const QString& customer) {
    name = customer;
    const QString wanted = folderFor(root, day, customer);
    // The folder is resolved in the day folder under the customer's name for this owner. An empty
    // result means no free name was left.
    customerFolder = OwnedFolder::resolve(parentOf(wanted), customer, owner);
    if (customerFolder.isEmpty()) {
        refuse(noFolderText(QDir::toNativeSeparators(wanted)));
        return false;
    }
    return true;
}
