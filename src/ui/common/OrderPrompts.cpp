/*
 * Runs OpenOrder's claim and asks the user before retrying it with take-over. It shows any message
 * or caption the final outcome carries unless the order was Taken.
 */
#include "ui/common/OrderPrompts.h"

#include "orders/OpenOrder.h"
#include "ui/common/Prompter.h"

namespace OrderPrompts {

bool claim(OpenOrder& order, DbOP& db, const QString& id, QWidget* parent) {
    OpenOrder::Claim c = order.claim(db, id);
    if (c.outcome == OpenOrder::Claim::Outcome::NeedsTakeOver) {
        if (!Prompter::current().question(parent, c.question, QString()))
            return false;
        c = order.claim(db, id, true);
    }
    if (c.outcome == OpenOrder::Claim::Outcome::Taken)
        return true;
    // An empty message and caption means there is nothing to tell, so no box opens.
    if (!c.message.isEmpty() || !c.caption.isEmpty())
        Prompter::current().message(parent, c.message, c.caption);
    return false;
}

} // namespace OrderPrompts
