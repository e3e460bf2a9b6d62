#include "EndWithWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

EndWithWindow::EndWithWindow(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    // Not a child's slot: the children are gone before the window's destroyed() is emitted.
    connect(&window, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
}

bool EndWithWindow::eventFilter(QObject* watched, QEvent* event) {
    // A minimised window is hidden by the platform (spontaneously) and stays visible to Qt.
    if (watched == &window_ && event->type() == QEvent::Hide && !event->spontaneous())
        QMetaObject::invokeMethod(this, [this] { endIfGone(); }, Qt::QueuedConnection);
    return false;
}

void EndWithWindow::endIfGone() {
    if (!window_.isVisible())
        QCoreApplication::quit();
}
