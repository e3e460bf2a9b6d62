#pragma once
#include "viewer/TForm4.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// The viewer decodes off the window thread: waits until the picture asked for is shown.
inline void waitForPicture(TForm4& v, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while ((v.pictureOnItsWay() || v.zoomOnItsWay()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}
