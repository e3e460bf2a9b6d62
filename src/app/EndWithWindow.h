#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// The program lives as long as its main window: closed (hidden) or destroyed by whatever path, the
// event loop ends, so the process ends and gives up its single-instance lock. Another window still
// shown (a dialog without a parent, say) must not keep a process without a main window running.
// A window destroyed by the display server (another program closing it on X11) is gone too, though
// Qt still counts the widget as shown.
class EndWithWindow : public QObject, public QAbstractNativeEventFilter {
public:
    // Owned by the window.
    explicit EndWithWindow(QWidget& window);
    ~EndWithWindow() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endIfGone();

    QWidget& window_;
};
