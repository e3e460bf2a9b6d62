#include "ui/common/Prompter.h"
#include "ui/common/CustomerScreen.h"

#include "ui/common/FileDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
Prompter* installed = nullptr;

QtPrompter& qtPrompter() {
    static QtPrompter p;
    return p;
}
// With no window of ours active (the focus went to another program): a window that stays on top
// or fills the screen is the one in front; the last one shown of them wins.
QWidget* frontWindow() {
    QWidget* front = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->isMinimized() || (w->windowType() == Qt::Popup) || (w->windowType() == Qt::ToolTip))
            continue;
        if (w->isFullScreen() || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || w->isModal())
            front = w;
    }
    return front;
}

// Opens the box above the window the user is in and gives it the keys, once it is up.
void bringForward(QMessageBox& box) {
    QWidget* owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
}
} // namespace

QWidget* Prompter::ownerFor(QWidget* parent) {
    QWidget* in = QApplication::activeModalWidget();
    if (!in)
        in = QApplication::activeWindow();
    if (in && in->windowType() == Qt::Popup)
        in = in->parentWidget() ? in->parentWidget()->window() : nullptr;
    if (!in)
        in = frontWindow();
    if (!in || !in->isVisible())
        return CustomerScreen::staffParent(parent);
    if (parent && parent->window() == in)
        return CustomerScreen::staffParent(parent);
    // Never over the customer's screen: staff answer at the counter.
    return CustomerScreen::staffParent(in);
}

Prompter& Prompter::current() {
    return installed ? *installed : qtPrompter();
}

void Prompter::install(Prompter* p) {
    installed = p;
}

bool Prompter::isInstalled() {
    return installed != nullptr;
}

void QtPrompter::message(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, ownerFor(parent));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    bringForward(box);
    box.exec();
}

bool QtPrompter::question(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, ownerFor(parent));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    bringForward(box);
    return box.exec() == QMessageBox::Ok;
}

QString QtPrompter::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    return FileDialogs::chooseFolder(ownerFor(parent), title, start);
}

QString QtPrompter::chooseFile(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start) {
    return FileDialogs::chooseOpenFile(ownerFor(parent), title, filter, start);
}

QString QtPrompter::chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& suggested) {
    return FileDialogs::chooseSaveFile(ownerFor(parent), title, filter, suggested);
}
