#pragma once
#include <QObject>

class QWidget;

// The program lives as long as its main window: closed (hidden) or destroyed by whatever path, the
// event loop ends, so the process ends and gives up its single-instance lock. Another window still
// shown (a dialog without a parent, say) must not keep a process without a main window running.
class EndWithWindow : public QObject {
public:
    // Owned by the window.
    explicit EndWithWindow(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endIfGone();

    QWidget& window_;
};
