#include "app/EndWithWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

EndWithWindow::EndWithWindow(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    // Not a child's slot: the children are gone before the window's destroyed() is emitted.
    connect(&window, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

EndWithWindow::~EndWithWindow() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool EndWithWindow::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    // The layout of xcb's DestroyNotify event (type 17), spelled out so no X header is needed.
    struct DestroyNotify {
        quint8 responseType;
        quint8 pad;
        quint16 sequence;
        quint32 event;
        quint32 window;
    };
    const auto* e = static_cast<const DestroyNotify*>(message);
    const WId id = window_.internalWinId();
    if ((e->responseType & 0x7f) == 17 && id != 0 && e->window == static_cast<quint32>(id))
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return false;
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
