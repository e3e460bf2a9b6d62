#pragma once
#include "ui/viewer/ViewerWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// The viewer decodes off the window thread: waits until the picture asked for is shown.
inline void waitForPicture(ViewerWindow& v, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while ((v.pictureOnItsWay() || v.zoomOnItsWay()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}
