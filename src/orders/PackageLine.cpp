#include "orders/PackageLine.h"

#include "data/DbOP.h"
#include "orders/OpenOrder.h"
#include "orders/Package.h"

PackageLine::PackageLine(OpenOrder& order, QObject* parent) : QObject(parent), order_(order) {
    connect(&order_, &OpenOrder::changed, this, &PackageLine::refresh);
}

PackageLine::~PackageLine() = default;

void PackageLine::refresh() {
    QString text;
    if (order_.isOpen() && !db_) {
        try {
            db_ = std::make_unique<DbOP>();
        } catch (const DbOpenError&) {
            return; // no line until the database can be reached
        }
    }
    if (order_.isOpen()) {
        const DbResult<std::optional<Package>> p = packageOfOrder(*db_, order_.id());
        if (p && *p) {
            // A count that cannot be read now keeps the line as it was.
            const DbResult<int> picked = pickedCount(*db_, order_.id());
            text = picked ? (*p)->summary(*picked) : text_;
        }
    }
    if (text != text_) {
        text_ = text;
        emit textChanged(text_);
    }
}
