#pragma once
#include <QSize>
#include <QString>

#include <functional>

class DbOP;

// A display copy made for a photo the viewer is about to show, before the background worker gets
// to it. The copy is made on a pool thread into a temporary file of the display folder; back on the
// window thread it is given the photo's name as the record says it now (a pick or an item may have
// renamed the photo meanwhile) and its factor is recorded.
namespace DisplayCopyOnDemand {
// True when the photo's record says it has no display copy yet or the file is gone.
bool needed(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& name);
// The temporary file for the photo's copy: hidden, and not listed as a photo; empty without a folder.
QString tempFile(const QString& displayFolder, qlonglong photoId);

struct Made {
    // Later: not now (missing while renamed, a failed write, short of memory); tried again.
    enum class Outcome { Made, Unreadable, Later };
    Outcome outcome = Outcome::Later;
    bool ok = false; // made
    float factor = 1.0f;
};
// Any thread: makes the display copy of copyFolder/name fitted to the screen into temp. Makers and
// their buffers are kept from photo to photo, one per core.
Made makeTemp(const QString& copyFolder, const QString& name, const QString& temp, QSize screen);
// The kept makers' buffers go (an order's copies are all made): some 30 MB each.
void releaseBuffers();
// Tests: called on the making thread before a copy is made.
extern std::function<void()> beforeMake;
// Window thread: renames temp to the photo's current name in displayFolder and records the
// factor. Returns the display copy's path, empty when the photo is gone (temp is removed then).
QString place(DbOP& db, qlonglong photoId, const QString& displayFolder, const QString& temp, float factor);
} // namespace DisplayCopyOnDemand
