#pragma once
#include <QString>

class DbOP;
class OpenOrder;
class QWidget;

// The windows' side of taking an order: what OpenOrder::claim needs asked or told goes through the
// Prompter here, the same for every window that opens an order.
namespace OrderPrompts {

// Takes the lease of order id before it is opened: says which counter holds it, or asks whether to
// take over a stale one. True when this counter holds it now.
bool claim(OpenOrder& order, DbOP& db, const QString& id, QWidget* parent);

} // namespace OrderPrompts
