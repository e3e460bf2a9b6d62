/*
 * Turns the open order's recorded photo measures into culling marks on the photo model. Once the
 * order's measures are complete, it decides the photos not yet decided, hiding the blurred ones
 * when the settings ask for it. The worker's notices are queued onto this object's thread and kept
 * only for the open order. A 250 ms single-shot timer merges them and remembers whether any of
 * them was complete. reload refreshes the changed rows and emits poolChanged when photos went out,
 * and showHidden restores hidden photos after staff confirm.
 */
#include "ui/workspace/CullingHelp.h"

#include "data/DbOP.h"
#include "orders/DisplayCopyWorker.h"
#include "orders/OpenOrder.h"
#include "orders/OrderCulling.h"
#include "orders/PhotoMeasures.h"
#include "orders/PhotoModel.h"
#include "orders/SettingsRow.h"
#include "platform/Log.h"
#include "ui/common/DbFailureBox.h"
#include "ui/common/Prompter.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {
constexpr int kListedNames = 20;
} // namespace

CullingHelp::CullingHelp(QWidget* window, DbOP& db, OpenOrder& order, PhotoModel& photos)
    : QObject(window), window_(window), db_(db), order_(order), photos_(photos), coalesce_(new QTimer(this)) {
    // Measures arrive photo by photo: the marks are worked out again at most a few times a second.
    coalesce_->setSingleShot(true);
    coalesce_->setInterval(250);
    connect(coalesce_, &QTimer::timeout, this, [this] {
        // The flag is read and cleared in one step, so each merged batch acts on "complete" once
        // and the next batch starts from false.
        const bool complete = std::exchange(completePending_, false);
        reload(complete);
    });
}

void CullingHelp::listenTo(DisplayCopyWorker& worker) {
    // The callback may outlive this object. self is checked before posting and again when the
    // queued call runs, since the object can be destroyed in between.
    QPointer<CullingHelp> self(this);
    worker.setMeasuresRecorded([self](const QString& orderId, bool complete) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, orderId, complete] {
                // A notice about an order that is no longer the open one is dropped.
                if (!self || orderId != self->order_.id())
                    return;
                // OR-ed, so if any notice in the 250 ms window reported a complete run, the
                // batch's reload decides.
                self->completePending_ = self->completePending_ || complete;
                // The timer is not restarted while it runs, so a steady stream of notices still
                // reloads every 250 ms instead of being put off.
                if (!self->coalesce_->isActive())
                    self->coalesce_->start();
            },
            Qt::QueuedConnection);
    });
}

void CullingHelp::orderOpened() {
    if (!order_.isOpen())
        return;
    const std::optional<int> waiting = PhotoMeasures::waiting(db_, order_.id());
    // A failed read of the waiting count gives reload(false): the marks are shown but nothing is
    // decided.
    reload(waiting && *waiting == 0);
}

void CullingHelp::reload(bool complete) {
    const QString id = order_.id();
    // The model must hold the same order, or the marks would land on another order's rows.
    if (id.isEmpty() || id != photos_.orderId())
        return;
    std::optional<std::vector<PhotoMeasure>> measured = PhotoMeasures::ofOrder(db_, id);
    if (!measured)
        return; // the marks stay as they were; the next word of the worker tries again
    OrderCulling culling(*measured);
    if (complete && !culling.undecided().isEmpty()) {
        const std::optional<SettingsRow> s = SettingsRow::load(db_);
        // When the settings are unreadable or hideblurred is off, the list to hide is empty, but
        // the undecided photos are still passed to decide.
        const QList<qlonglong> toHide = s && s->hideblurred ? culling.undecidedBlurred() : QList<qlonglong>();
        const DbResult<QList<qlonglong>> hidden = PhotoMeasures::decide(db_, id, culling.undecided(), toHide);
        if (!hidden) {
            // Decided at the next complete run or the next opening.
            Log::error(QStringLiteral("选片辅助"), hidden.message());
        } else if (!hidden->isEmpty()) {
            // The measures are read again after decide, so the culling built from them reflects
            // the decisions.
            measured = PhotoMeasures::ofOrder(db_, id);
            if (!measured)
                return;
            culling = OrderCulling(*measured);
            for (qlonglong photo : *hidden)
                photos_.refresh(db_, photo);
            Log::info(QStringLiteral("选片辅助"),
                      QStringLiteral("订单 %1：%2 张模糊照片已移出顾客的选片列表").arg(id).arg(hidden->size()));
        }
        photos_.setCulling(culling);
        // poolChanged is emitted only when at least one photo went out of the pool.
        if (hidden && !hidden->isEmpty())
            emit poolChanged();
        return;
    }
    photos_.setCulling(culling);
}

QString CullingHelp::restoreQuestionText(const QStringList& names) {
    QStringList listed = names.mid(0, kListedNames);
    // For example, 25 names give the first 20 lines plus a closing line with the total, 25.
    if (names.size() > kListedNames)
        listed << QStringLiteral("……等 %1 张").arg(names.size());
    return QStringLiteral("以下 %1 张模糊照片已移出顾客的选片列表：\n%2\n\n恢复到选片列表吗？")
        .arg(names.size())
        .arg(listed.join(QLatin1Char('\n')));
}

void CullingHelp::showHidden() {
    if (!order_.isOpen())
        return;
    QStringList names;
    for (int row = 0; row < photos_.rowCount(); ++row)
        if (photos_.hiddenAt(row))
            names << photos_.at(row).name;
    Prompter& p = Prompter::current();
    if (names.isEmpty()) {
        p.message(window_, noneHiddenText(), QString());
        return;
    }
    if (!p.question(window_, restoreQuestionText(names), QString()))
        return;
    // The restore covers the whole order and returns the ids it brought back.
    const DbResult<QList<qlonglong>> back = PhotoMeasures::restore(db_, order_.id());
    if (!reportFailure(window_, back))
        return;
    for (qlonglong photo : *back)
        photos_.refresh(db_, photo);
    // The marks are read again without deciding anything.
    reload(false);
    emit poolChanged();
    p.message(window_, restoredText(int(back->size())), QString());
}
