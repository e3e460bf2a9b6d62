/*
 * Decides which monitor shows the photo viewer to the customer and keeps the staff's dialogs off
 * it. The chosen screen's name is kept in display.ini beside the data source file and read once
 * into a cache that save and forget clear. screen() returns only a connected screen other than the
 * counter window's, and placeFullScreen puts viewer windows there, falling back to the counter
 * screen. Preview draws a scaled copy of the topmost watched window into a small frameless label
 * in the corner of the counter screen, redrawn by a zero-delay timer after paints, shows and
 * hides. When a screen is unplugged, its windows are moved back.
 */
#include "ui/common/CustomerScreen.h"

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Screen.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace CustomerScreen {

namespace {
// A QPointer, so it becomes null by itself when the counter window is destroyed.
QPointer<QWidget> counter;
// True sends the viewer to the counter screen whatever screen is saved.
bool customerAtCounter = false;

QString file() {
    return QFileInfo(Folders::dataSourceFile()).dir().filePath(QStringLiteral("display.ini"));
}

// The preview's share of the counter's screen, in the corner the workspace's lists leave freest.
constexpr int kPreviewWidth = 480;
constexpr int kPreviewMargin = 12;
} // namespace

// Read once: the screen size is asked for at every layout.
std::optional<QString>& cached() {
    // Empty until savedName reads the file; save and forget reset it, so the next call reads the
    // file again.
    static std::optional<QString> name;
    return name;
}

QString savedName() {
    if (!cached())
        cached() = QSettings(file(), QSettings::IniFormat).value(QStringLiteral("customer/screen")).toString();
    return *cached();
}

bool save(const QString& name) {
    // The folder is created first so the file can be written, and sync writes it at once so status
    // reflects this write.
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QSettings s(file(), QSettings::IniFormat);
    s.setValue(QStringLiteral("customer/screen"), name);
    s.sync();
    cached().reset();
    return s.status() == QSettings::NoError;
}

void forget() {
    cached().reset();
}

QString describe(const QScreen* s) {
    if (!s)
        return noneText();
    // Example: a 1920×1080 screen named X gives "X（1920×1080）".
    return QStringLiteral("%1（%2×%3）").arg(s->name()).arg(s->size().width()).arg(s->size().height());
}

QString noneText() {
    return QStringLiteral("无");
}

void setCounterWindow(QWidget* window) {
    counter = window;
}

QWidget* counterWindow() {
    return counter;
}

void setCustomerAtCounter(bool atCounter) {
    customerAtCounter = atCounter;
}

QScreen* viewerScreen() {
    return customerAtCounter ? nullptr : screen();
}

QScreen* counterScreen() {
    // Falls back to the primary screen until a counter window is set and has a screen.
    if (counter && counter->screen())
        return counter->screen();
    return QGuiApplication::primaryScreen();
}

QScreen* screen() {
    const QString name = savedName();
    if (name.isEmpty())
        return nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s == counterScreen() ? nullptr : s;
    return nullptr;
}

void checkAtStart() {
    const QString name = savedName();
    const QList<QScreen*> all = QGuiApplication::screens();
    // Only logged: nothing changes, and screen() returns null until a screen of that name is
    // connected.
    if (!name.isEmpty() && std::none_of(all.begin(), all.end(), [&](const QScreen* s) { return s->name() == name; }))
        Log::info(QStringLiteral("客户屏幕"), QStringLiteral("保存的客户屏幕 %1 未连接，看片在本机屏幕上打开").arg(name));
}

bool placeFullScreen(QWidget* window) {
    QScreen* customer = viewerScreen();
    if (!customer) {
        // The counter's screen, wherever it lies among the screens (the only one: at 0,0).
        const QScreen* at = counterScreen();
        window->setGeometry(QRect(at ? at->geometry().topLeft() : QPoint(0, 0), Screen::size()));
        return false;
    }
    // The full geometry is used rather than the available area, and the native window is moved to
    // that screen when one exists. Only windows placed on the customer screen are watched for the
    // preview.
    window->setGeometry(customer->geometry());
    if (window->windowHandle())
        window->windowHandle()->setScreen(customer);
    Preview::instance().watch(window);
    return true;
}

// Chooses the parent for a staff dialog raised over over: the counter window when over's window is
// the preview or lies on the customer screen, otherwise over itself.
QWidget* staffParent(QWidget* over) {
    QWidget* w = over ? over->window() : nullptr;
    // The preview is no window to answer over.
    if (w && w->objectName() == QLatin1String("customerPreview"))
        return counter ? counter.data() : over;
    QScreen* customer = screen();
    if (!w || !customer || !counter)
        return over;
    // Where the window lies, not what Qt last recorded: a window placed but not shown yet has no screen.
    const bool onCustomer = customer->geometry().contains(w->geometry().center());
    return onCustomer ? counter.data() : over;
}

Preview& Preview::instance() {
    // Never deleted.
    static Preview* p = new Preview; // lives as long as the application's windows
    return *p;
}

Preview::Preview() : pending_(new QTimer(this)) {
    pending_->setSingleShot(true);
    // Single-shot with interval 0: refresh runs once, after the events already queued, however
    // often start is called before then.
    pending_->setInterval(0);
    connect(pending_, &QTimer::timeout, this, &Preview::refresh);
    connect(qApp, &QGuiApplication::screenRemoved, this, &Preview::screenGone);
}

void Preview::watch(QWidget* window) {
    // A window already watched is moved to the top of the stack.
    stack_.removeAll(window);
    stack_.append(window);
    window->installEventFilter(this);
    if (!label_) {
        // Created once, as a frameless tool window of the counter window that neither takes focus
        // nor activates when shown.
        label_ = new QLabel(counter, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        label_->setObjectName(QStringLiteral("customerPreview"));
        label_->setAttribute(Qt::WA_ShowWithoutActivating);
        label_->setAlignment(Qt::AlignCenter);
        label_->setStyleSheet(QStringLiteral("#customerPreview { background: black; border: 2px solid #2b4f7a; }"));
        label_->setToolTip(QStringLiteral("客户屏幕预览"));
    }
    placeLabel();
    pending_->start();
}

QWidget* Preview::watched() const {
    // The topmost visible watched window; destroyed entries are null and skipped.
    for (auto it = stack_.crbegin(); it != stack_.crend(); ++it)
        if (*it && (*it)->isVisible())
            return *it;
    return nullptr;
}

void Preview::placeLabel() {
    // Area used when no screen is known.
    const QRect area = counterScreen() ? counterScreen()->availableGeometry() : QRect(0, 0, 1366, 768);
    const QWidget* w = stack_.isEmpty() ? nullptr : stack_.last().data();
    const QSize shown = w && !w->size().isEmpty() ? w->size() : QSize(16, 9);
    // Fits the shown window's shape into a 480×480 square: a 1920×1080 window gives 480×270,
    // placed 12 pixels in from the right and bottom of the counter screen's free area. An empty
    // size counts as 16:9.
    const QSize box = shown.scaled(kPreviewWidth, kPreviewWidth, Qt::KeepAspectRatio);
    label_->setGeometry(area.right() - box.width() - kPreviewMargin, area.bottom() - box.height() - kPreviewMargin,
                        box.width(), box.height());
}

bool Preview::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
        // After the window's own paint: one refresh for however many repaints come at once.
        if (!pending_->isActive())
            pending_->start();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Destroy:
        // A show, hide or destroy always restarts the timer, since the topmost visible window may
        // have changed.
        pending_->start();
        break;
    default:
        break;
    }
    // The event is never consumed.
    return QObject::eventFilter(watched, e);
}

void Preview::refresh() {
    QWidget* w = watched();
    if (!label_)
        return;
    // Hidden when no watched window is visible, no customer screen is set, or the window's center
    // lies off that screen.
    if (!w || !screen() || !screen()->geometry().contains(w->geometry().center())) {
        label_->hide();
        return;
    }
    placeLabel();
    // Drawn straight at the preview's size: grabbing the whole screen first and scaling it down costs
    // several times more.
    const QSize inside = label_->size() - QSize(4, 4);
    QPixmap small(inside);
    small.fill(Qt::black);
    {
        QPainter p(&small);
        // One factor for both axes keeps the shape: a 1920×1080 window drawn into 476×266 uses
        // min(0.2479, 0.2463) = 0.2463.
        const qreal f = std::min(qreal(inside.width()) / w->width(), qreal(inside.height()) / w->height());
        p.scale(f, f);
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    label_->setPixmap(small);
    // Repainted at once rather than at the next scheduled paint.
    label_->repaint();
    // Counts refreshes and keeps the steady-clock time of the last one, in nanoseconds.
    ++updates_;
    lastShownNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    if (!label_->isVisible())
        label_->show();
}

void Preview::screenGone(QScreen* gone) {
    QScreen* to = counterScreen();
    // The counter's screen, unless it is the one just removed or there is none; then the primary
    // screen.
    if (!to || to == gone)
        to = QGuiApplication::primaryScreen();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only visible top-level windows whose center lay on the removed screen are moved; the
        // preview label is skipped here and hidden afterwards.
        if (!w->isVisible() || w == label_ || !gone->geometry().contains(w->geometry().center()))
            continue;
        // Moved as it is: the photo shown and its zoom stay.
        w->setGeometry(to ? QRect(to->geometry().topLeft(), Screen::size()) : QRect(QPoint(0, 0), Screen::size()));
        if (w->windowHandle() && to)
            w->windowHandle()->setScreen(to);
    }
    if (label_)
        label_->hide();
    Log::info(QStringLiteral("客户屏幕"), QStringLiteral("客户屏幕 %1 已断开，看片移回本机屏幕").arg(gone->name()));
}

} // namespace CustomerScreen
