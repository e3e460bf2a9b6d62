#include "orders/DesignExport.h"

#include "platform/Clock.h"
#include "data/DbOP.h"
#include "ui/common/Prompter.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFileInfo>

DeliverySplit::Plan DesignExport::plan(DbOP& db, const QString& orderId, const QDate& day) {
    DeliverySplit::Plan p;
    const std::optional<DeliverySplit::Source> order = DeliverySplit::source(db, orderId, true, p);
    if (!order)
        return p;
    const QString& name = order->customer;
    const QString& source = order->copyFolder;
    if (!SafeName::isSafe(name)) {
        p.refusal = unsafeCustomerText(name);
        return p;
    }
    p.root = order->settings.shejirote;
    if (!DeliverySplit::placeFolder(p, day, name))
        return p;
    p.folders << QFileInfo(p.customerFolder).path() << p.customerFolder;

    if (!db.OpenSql(QStringLiteral("select littlename from picsave where cusinfoID = ? order by ID"),
                    {orderId})) {
        p.refusal = DeliverySplit::recordsUnreadableText();
        return p;
    }
    const QDir from(source);
    const QDir to(p.customerFolder);
    for (; !db.atEnd(); db.next()) {
        const QString photo = db.field(QStringLiteral("littlename"));
        p.copies.push_back(
            {photo, from.filePath(photo), SafeName::isSafe(photo) ? to.filePath(photo) : QString()});
    }
    return p;
}

void DesignExport::Run(SelectionHost& host) {
    Prompter& p = Prompter::current();
    if (!host.orderLoaded) {
        p.message(host.hostWidget(), noOrderText(), QString());
        return;
    }
    const DeliverySplit::Plan plan =
        DesignExport::plan(host.mainDb(), DeliverySplit::openOrderId(host), Clock::now().date());
    if (plan.skip)
        return;
    if (!plan.refusal.isEmpty()) {
        p.message(host.hostWidget(), plan.refusal, QString());
        return;
    }
    DeliverySplit::Start(host, plan, doneQuestion(), doneCaption());
}
