#pragma once
#include "orders/WorkspaceState.h"

#include <QString>
#include <QWidget>
#include <functional>

class DbOP;
class OpenOrder;
class PackageLine;
class PhotoModel;

// The main window as the other windows see it: the state of the workspace, which they change only
// through its transitions, and what they ask the main window to do. The main window implements it;
// the import dialog, the records window, the viewer and the catalogue windows only know this.
class SelectionHost {
public:
    virtual ~SelectionHost() = default;

    // The workspace's state, owned by the main window.
    virtual WorkspaceState& workspace() = 0;
    virtual QWidget* hostWidget() = 0;
    // While work for the main window runs off the window thread it takes no clicks; messages and
    // questions come only once it takes them again: they belong to it.
    void setBusy(bool busy);
    virtual DbOP& mainDb() = 0;
    // The order imported or opened last; the background worker makes its display copies.
    virtual OpenOrder& order() = 0;
    // The open order's package line, for the windows that show it.
    virtual PackageLine& package() = 0;

    virtual void ShowWorkspace() = 0;
    virtual bool StartCountdown() = 0;
    virtual void ClearLists() = 0;
    virtual void ClearLeftList() = 0;
    // The progress bar: 0..100 shows it, a negative value hides it.
    virtual void ShowProgress(int percent) = 0;

    virtual void FillLeftIcons(bool picked) = 0;
    // The right list for the category shown, in icon mode (shuffles the pool first when asked).
    virtual void FillRightIcons() = 0;
    virtual void StopCountdown() = 0;

    // Background compression of the open order (the stop and resume sequences).
    virtual void StopCompression() = 0;
    // Stops and returns once no photo is in hand (the window stays painted): before the order's
    // files are removed.
    virtual void SettleCompression() = 0;
    virtual void ResumeCompression() = 0;
    // Opening another order: compression counts as stopped, and as done when its display copies
    // are all made already.
    virtual void SetCompressionDone(bool done) = 0;
    // A new import: compression stops and the new order counts as not compressed.
    virtual void HaltCompression() = 0;

    // The open order's photos, by id: the lists show them, the viewer and the compare window tell
    // it what they changed and follow it.
    virtual PhotoModel& photoModel() = 0;
    // The lbID of the category the right list shows (the compare window files under it); empty
    // when none is chosen.
    virtual QString categoryShownId() const { return QString(); }

    // Confirms and copies the photos (files, listed once) of the new order orderId; done(n) gets
    // the number of photos imported, 0 when none or the user declined.
    virtual void RunImport(const QString& orderId, const QString& sourceFolder, const QStringList& files,
                           std::function<void(int)> done) = 0;
};

inline void SelectionHost::setBusy(bool busy) {
    hostWidget()->setEnabled(!busy);
}
