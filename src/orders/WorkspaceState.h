#pragma once
#include <QObject>
#include <QString>

// The state of the selection workspace as one object: who is signed in, whether a selection is
// open, how its lists show the photos, customer mode and the program closing. It changes only
// through its named transitions, each one thing that happened; a signal tells of each change, so
// the windows follow it instead of setting one another's fields. The main window owns it; the
// import run, the records window and the viewer reach it through the main window (SelectionHost).
// No widgets. Threads: the window thread only.
class WorkspaceState : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceState(QObject* parent = nullptr);

    // The account signed in: written to the records, asked for to leave customer mode.
    QString userName() const { return userName_; }
    // No selection is open (the clock does not run).
    bool idle() const { return idle_; }
    // An order's photos are in the lists.
    bool orderLoaded() const { return orderLoaded_; }
    // An order was opened or imported since the last 结束: F5 switches its view.
    bool orderShown() const { return orderShown_; }
    // The lists show the fixed icon (true) or thumbnails.
    bool iconMode() const { return iconMode_; }
    // The pool shows the photos not picked (F3) rather than the picked ones (F2).
    bool showUnpicked() const { return showUnpicked_; }
    // At the last function key the pool showed only part of the order's photos: F4 and F6 wait.
    bool partialView() const { return partialView_; }
    // The pool is shuffled at its next fill in icons, when the settings ask for it.
    bool shufflePending() const { return shufflePending_; }
    // The main window is closing.
    bool closing() const { return closing_; }
    // The customer is alone at the counter: staff commands are refused (CustomerMode).
    bool customerMode() const { return customerMode_; }
    // The running import's order was removed by the import run itself (declined, or a copy
    // failed), so the import dialog does not remove it again.
    bool importUndone() const { return importUndone_; }

    void signIn(const QString& userName);
    // A new order was imported or opened and is being shown: its photos are loaded, the pool shows
    // the picked ones, in icons, shuffled at its first fill.
    void openOrder();
    // The clock started: a selection is open.
    void beginSelection();
    // 结束 (or the order was taken over): no selection, nothing loaded or shown; the next order
    // opens on its picked photos.
    void closeOrder();
    // An import brought photos in: the order counts as shown, whether its selection started or not.
    void showImported();
    void setViewMode(bool icons);
    // F2 (false) and F3 (true).
    void showPool(bool unpicked);
    void setPartialView(bool partial);
    // The pool was shuffled at its first fill.
    void shuffleDone();
    void enterCustomerMode();
    void leaveCustomerMode();
    void beginClosing();
    // An import starts; its run then records whether it removed the order again.
    void beginImport();
    void recordImportUndone(bool removed);

signals:
    void signedIn(const QString& userName);
    void orderOpened();
    void selectionBegan();
    void orderClosed();
    // An order's photos count as shown (orderShown() became true).
    void shown();
    void viewModeChanged(bool icons);
    void filterChanged(bool unpicked, bool partial);
    void customerModeChanged(bool on);
    void closingStarted();

private:
    // Emits the value signals of what changed since before.
    void announce(bool iconsBefore, bool unpickedBefore, bool partialBefore, bool shownBefore);

    QString userName_;
    bool idle_ = true;
    bool orderLoaded_ = false;
    bool orderShown_ = false;
    bool iconMode_ = false;
    bool showUnpicked_ = false;
    bool partialView_ = false;
    bool shufflePending_ = false;
    bool closing_ = false;
    bool customerMode_ = false;
    bool importUndone_ = false;
};
