/*
 * Builds the culling view of an order from its stored measures in three passes: marks judged
 * within each capture set, one PhotoCulling per photo keyed by id, then similar groups among the
 * photos still in the pool. Sets come from sorting every photo by takenMs and cutting where the
 * gap exceeds kSetPauseMs; each set goes to CullingMeasures::marks on its own. Groups come from
 * CullingMeasures::groups over the photos not put out, numbered from 1 in the order returned. The
 * query methods only read byId_, groups_ and undecided_ as built here.
 */
#include "orders/OrderCulling.h"

#include <algorithm>

OrderCulling::OrderCulling(const std::vector<PhotoMeasure>& measured) {
    std::vector<CullingMeasures::Measures> measures;
    std::vector<CullingMeasures::Shot> shots;
    // Needed because shots skips the photos put out, so shot indexes differ from measured indexes.
    std::vector<size_t> shotOf; // shots index -> measured index
    measures.reserve(measured.size());
    for (size_t i = 0; i < measured.size(); ++i) {
        measures.push_back(measured[i].measures);
        // A photo put out of the pool is no longer among those to choose from.
        if (measured[i].hidden != 1) {
            shots.push_back({measured[i].takenMs, measured[i].measures.hash});
            shotOf.push_back(i);
        }
    }
    // Each set is judged on its own.
    std::vector<size_t> byTime(measured.size());
    for (size_t i = 0; i < byTime.size(); ++i)
        byTime[i] = i;
    // Stable, so photos taken at the same moment keep their input order.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return measured[a].takenMs < measured[b].takenMs; });
    std::vector<CullingMeasures::Marks> marks(measured.size());
    for (size_t first = 0; first < byTime.size();) {
        size_t end = first + 1;
        // The gap is measured between neighbours: shots at 0, 4, 10 and 11 minutes give sets {0,
        // 4} (4 min ≤ 5) and {10, 11} (6 min > 5), and a set may span more than five minutes in
        // all.
        while (end < byTime.size() &&
               measured[byTime[end]].takenMs - measured[byTime[end - 1]].takenMs <= kSetPauseMs)
            ++end;
        std::vector<CullingMeasures::Measures> set;
        for (size_t k = first; k < end; ++k)
            set.push_back(measures[byTime[k]]);
        const std::vector<CullingMeasures::Marks> got = CullingMeasures::marks(set);
        for (size_t k = first; k < end; ++k)
            marks[byTime[k]] = got[k - first];
        first = end;
    }
    for (size_t i = 0; i < measured.size(); ++i) {
        PhotoCulling c;
        c.marks = marks[i];
        c.hidden = measured[i].hidden == 1;
        byId_.insert(measured[i].id, c);
        if (measured[i].hidden < 0)
            undecided_ << measured[i].id;
    }
    // Photos put out never reach groups, so they keep group 0 and groupOf gives them nothing.
    for (const std::vector<int>& g : CullingMeasures::groups(shots)) {
        QList<qlonglong> ids;
        size_t sharpest = shotOf[size_t(g.front())];
        for (int s : g) {
            const size_t i = shotOf[size_t(s)];
            ids << measured[i].id;
            // Strictly greater, so of equally sharp photos the first in the group's order stays
            // sharpest.
            if (measured[i].measures.sharpness > measured[sharpest].measures.sharpness)
                sharpest = i;
        }
        groups_.push_back(ids);
        // Read after the push, so numbers start at 1 and groupOf finds the group at index number -
        // 1.
        const int number = int(groups_.size());
        for (int s : g) {
            const size_t i = shotOf[size_t(s)];
            PhotoCulling& c = byId_[measured[i].id];
            c.group = number;
            c.groupSize = int(g.size());
            c.sharpest = i == sharpest;
        }
    }
}

QList<qlonglong> OrderCulling::groupOf(qlonglong id) const {
    const int g = byId_.value(id).group;
    // An unknown id reads a default PhotoCulling with group 0, giving an empty list.
    return g > 0 ? groups_[size_t(g - 1)] : QList<qlonglong>();
}

qlonglong OrderCulling::sharpestOf(qlonglong id) const {
    for (qlonglong member : groupOf(id))
        if (byId_.value(member).sharpest)
            return member;
    // Each group has one photo marked sharpest, so 0 comes only from a photo without a group.
    return 0;
}

QList<qlonglong> OrderCulling::undecidedBlurred() const {
    // In undecided_ order, which is the order of the measures given to the constructor.
    QList<qlonglong> out;
    for (qlonglong id : undecided_)
        if (byId_.value(id).marks.blurred)
            out << id;
    return out;
}

QStringList OrderCulling::markTexts(const CullingMeasures::Marks& m) {
    QStringList t;
    if (m.blurred)
        t << QStringLiteral("模糊");
    if (m.overExposed)
        t << QStringLiteral("过曝");
    if (m.underExposed)
        t << QStringLiteral("欠曝");
    return t;
}
