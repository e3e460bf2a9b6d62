#include "ui/common/Prompter.h"

#include "ui/common/FileDialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
Prompter* installed = nullptr;

QtPrompter& qtPrompter() {
    static QtPrompter p;
    return p;
}
} // namespace

Prompter& Prompter::current() {
    return installed ? *installed : qtPrompter();
}

void Prompter::install(Prompter* p) {
    installed = p;
}

void QtPrompter::message(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtPrompter::question(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString QtPrompter::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    return FileDialogs::chooseFolder(parent, title, start);
}

QString QtPrompter::chooseFile(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start) {
    return FileDialogs::chooseOpenFile(parent, title, filter, start);
}

QString QtPrompter::chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& suggested) {
    return FileDialogs::chooseSaveFile(parent, title, filter, suggested);
}
