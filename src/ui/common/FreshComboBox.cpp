/*
 * Emits aboutToPopUp before the base popup, so refilled entries show at once.
 */
#include "ui/common/FreshComboBox.h"

void FreshComboBox::showPopup() {
    emit aboutToPopUp();
    QComboBox::showPopup();
}
