/*
 * Holds the workspace flags and turns each transition into signals. Transitions that touch the
 * view flags first take a copy of them, then change them, emit their own event signal and call
 * announce. announce emits viewModeChanged, filterChanged and shown only for values that really
 * changed, so listeners always get the event before the value signals.
 */
#include "orders/WorkspaceState.h"

WorkspaceState::WorkspaceState(QObject* parent) : QObject(parent) {}

void WorkspaceState::announce(bool iconsBefore, bool unpickedBefore, bool partialBefore, bool shownBefore) {
    if (iconMode_ != iconsBefore)
        emit viewModeChanged(iconMode_);
    // A change in either flag sends one signal that carries both.
    if (showUnpicked_ != unpickedBefore || partialView_ != partialBefore)
        emit filterChanged(showUnpicked_, partialView_);
    // shown fires only on the step from not shown to shown, never when the order is hidden again.
    if (orderShown_ && !shownBefore)
        emit shown();
}

// signedIn is emitted even when the same name signs in again.
void WorkspaceState::signIn(const QString& userName) {
    userName_ = userName;
    emit signedIn(userName_);
}

void WorkspaceState::openOrder() {
    const bool icons = iconMode_, unpicked = showUnpicked_, partial = partialView_, wasShown = orderShown_;
    showUnpicked_ = false;
    partialView_ = false;
    orderLoaded_ = true;
    orderShown_ = true;
    iconMode_ = true;
    shufflePending_ = true;
    emit orderOpened();
    // Opening while F3 and thumbnails are on emits orderOpened, then viewModeChanged(true) and
    // filterChanged(false, false), and shown if nothing was shown before.
    announce(icons, unpicked, partial, wasShown);
}

void WorkspaceState::beginSelection() {
    idle_ = false;
    emit selectionBegan();
}

void WorkspaceState::closeOrder() {
    // Icon mode and shufflePending are left as they were, so closing never emits viewModeChanged.
    const bool icons = iconMode_, unpicked = showUnpicked_, partial = partialView_, wasShown = orderShown_;
    idle_ = true;
    orderLoaded_ = false;
    orderShown_ = false;
    showUnpicked_ = false;
    partialView_ = false;
    emit orderClosed();
    announce(icons, unpicked, partial, wasShown);
}

void WorkspaceState::showImported() {
    const bool wasShown = orderShown_;
    orderShown_ = true;
    announce(iconMode_, showUnpicked_, partialView_, wasShown);
}

void WorkspaceState::setViewMode(bool icons) {
    const bool before = iconMode_;
    iconMode_ = icons;
    announce(before, showUnpicked_, partialView_, orderShown_);
}

void WorkspaceState::showPool(bool unpicked) {
    const bool before = showUnpicked_;
    showUnpicked_ = unpicked;
    announce(iconMode_, before, partialView_, orderShown_);
}

void WorkspaceState::setPartialView(bool partial) {
    const bool before = partialView_;
    partialView_ = partial;
    announce(iconMode_, showUnpicked_, before, orderShown_);
}

void WorkspaceState::shuffleDone() {
    shufflePending_ = false;
}

void WorkspaceState::enterCustomerMode() {
    // Repeated calls emit nothing.
    if (customerMode_)
        return;
    customerMode_ = true;
    emit customerModeChanged(true);
}

void WorkspaceState::leaveCustomerMode() {
    if (!customerMode_)
        return;
    customerMode_ = false;
    emit customerModeChanged(false);
}

void WorkspaceState::beginClosing() {
    closing_ = true;
    emit closingStarted();
}

void WorkspaceState::beginImport() {
    importUndone_ = false;
}

void WorkspaceState::recordImportUndone(bool removed) {
    importUndone_ = removed;
}
