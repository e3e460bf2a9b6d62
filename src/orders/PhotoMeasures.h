#pragma once
#include "data/DbResult.h"
#include "imaging/CullingMeasures.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class DbOP;

// A photo's culling measures as stored (table picmeasure): taken once, in the background, from its
// display copy, with the capture time of the photo itself.
struct PhotoMeasure {
    qlonglong id = 0; // picsave ID
    CullingMeasures::Measures measures;
    qint64 takenMs = 0;
    // -1: not decided yet; 0: stays in the customer's pool; 1: put out of it as blurred.
    int hidden = -1;
};

namespace PhotoMeasures {

// No database, any thread: the measures of the display copy at displayCopy and the capture time of
// the photo at photo (EXIF DateTimeOriginal; the file's modification time when it has none).
// Nothing when the display copy cannot be read or decoded.
std::optional<PhotoMeasure> take(const QString& displayCopy, const QString& photo);

// Stores a photo's measures unless it has some already: taken once, and another counter's copy of
// the same work is dropped. False when the statement failed.
bool record(DbOP& db, const QString& orderId, const PhotoMeasure& m);

// The measures stored for the order's photos, by photo id; nothing when they cannot be read.
std::optional<std::vector<PhotoMeasure>> ofOrder(DbOP& db, const QString& orderId);

// Photos of the order still without their display copy or their measures; nothing when the count
// cannot be read.
std::optional<int> waiting(DbOP& db, const QString& orderId);

// The order's measures are complete: the photos not decided yet are decided, those in toHide put out
// of the customer's pool (not picked) when they are still picked, filed nowhere and given no item.
// The photos put out, by id. Writes through the order's lease.
DbResult<QList<qlonglong>> decide(DbOP& db, const QString& orderId, const QList<qlonglong>& undecided,
                                  const QList<qlonglong>& toHide);

// The photos put out come back to the customer's pool, picked. The photos brought back, by id.
DbResult<QList<qlonglong>> restore(DbOP& db, const QString& orderId);

} // namespace PhotoMeasures
