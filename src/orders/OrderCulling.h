#pragma once
#include "imaging/CullingMeasures.h"
#include "orders/PhotoMeasures.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

// What the culling help says about one photo of the open order.
struct PhotoCulling {
    CullingMeasures::Marks marks;
    int group = 0;     // its similar group (1, 2, ...); 0: none
    int groupSize = 0; // photos in the group
    bool sharpest = false;
    bool hidden = false; // put out of the customer's pool as blurred
    bool operator==(const PhotoCulling&) const = default;
};

// The marks and similar groups of an order, from its stored measures. Marks are relative to the
// photo's set: the shots of the order in capture order with no pause longer than kSetPauseMs between
// them (a change of clothes, backdrop or light takes longer), so a dark set next to a white-backdrop
// set is not all "欠曝", nor the white one "过曝". Groups follow the capture times too. Value in,
// value out.
class OrderCulling {
public:
    static constexpr qint64 kSetPauseMs = 5 * 60 * 1000;

    OrderCulling() = default;
    explicit OrderCulling(const std::vector<PhotoMeasure>& measured);

    bool empty() const { return byId_.isEmpty(); }
    // Nothing (an empty culling) when the photo has no measures.
    PhotoCulling of(qlonglong id) const { return byId_.value(id); }
    const QHash<qlonglong, PhotoCulling>& all() const { return byId_; }
    // The photo's similar group in capture order; empty when it has none.
    QList<qlonglong> groupOf(qlonglong id) const;
    // The sharpest photo of the photo's group; 0 when it has none.
    qlonglong sharpestOf(qlonglong id) const;
    // Photos whose putting out was not decided yet, and those of them marked blurred.
    QList<qlonglong> undecided() const { return undecided_; }
    QList<qlonglong> undecidedBlurred() const;

    // The marks as the tiles show them: "模糊", "过曝", "欠曝" (one photo may have two).
    static QStringList markTexts(const CullingMeasures::Marks& m);
    static QString similarText(int groupSize) { return QStringLiteral("相似 %1").arg(groupSize); }

private:
    QHash<qlonglong, PhotoCulling> byId_;
    std::vector<QList<qlonglong>> groups_; // index group - 1
    QList<qlonglong> undecided_;
};
