#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QScreen;
class QTimer;
class QWidget;

// The screen the customer watches in the selection room (a television), chosen in 系统设置 and kept on
// this computer (display.ini beside the data-source entry): every counter has its own screens. When
// it is connected, the viewer, the slideshow and the compare window open full screen there, the
// counter's screen keeps the workspace with a small live preview, and every message and staff window
// opens on the counter's screen. Threads: the window thread.
namespace CustomerScreen {

// The saved choice: a screen's name, empty for "无".
QString savedName();
// False when the file could not be written.
bool save(const QString& name);
// The saved choice is read again at its next use (tests point the data-source folder elsewhere).
void forget();
// How a screen is offered: "HDMI-1（1920×1080）".
QString describe(const QScreen* screen);
QString noneText();

// The saved screen when it is connected and is not the counter's own; else null.
QScreen* screen();
// Where the viewer opens now: the customer's screen, unless there is none or the customer sits at
// the counter (null: the counter's primary screen, as always).
QScreen* viewerScreen();
// Where staff work: the counter window's screen, else the primary screen.
QScreen* counterScreen();
// The workspace window, whose screen is the counter's (set by the main window).
void setCounterWindow(QWidget* window);
QWidget* counterWindow();
// Customer mode: the customer sits at the counter, and the viewer opens there as it always did.
void setCustomerAtCounter(bool atCounter);

// A full-screen window (viewer, compare) goes to the customer's screen when there is one, else where
// it always went (the counter's primary screen, at Screen::size()). True when on the customer's; the
// preview on the counter then shows it.
bool placeFullScreen(QWidget* window);
// The window to parent a message or a staff window to: the counter window when `over` lies on the
// customer's screen, else `over` itself.
QWidget* staffParent(QWidget* over);

// At start: a saved screen that is not connected is ignored, with one line in the log.
void checkAtStart();

// What the customer sees, small, in a corner of the counter's screen, while a window is on the
// customer's screen; and the windows brought back when that screen is unplugged.
class Preview : public QObject {
    Q_OBJECT
public:
    static Preview& instance();
    // The window shown on the customer's screen now (the last one placed there wins until it hides).
    void watch(QWidget* window);
    QWidget* watched() const;
    // The preview's window (null until the first watch); its picture follows every repaint of the
    // watched window.
    QLabel* label() const { return label_; }
    // Repaints shown in the preview, and when the last one was (std::chrono::steady_clock, ns;
    // benchmarks).
    int updates() const { return updates_; }
    qint64 lastShownNs() const { return lastShownNs_; }
    // The customer's screen went away: its windows move to the counter's screen as they are.
    void screenGone(QScreen* gone);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Preview();
    void refresh();
    void placeLabel();
    QList<QPointer<QWidget>> stack_;
    QLabel* label_ = nullptr;
    QTimer* pending_ = nullptr;
    int updates_ = 0;
    qint64 lastShownNs_ = 0;
};

} // namespace CustomerScreen
