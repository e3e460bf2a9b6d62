/*
 * Gives the program one prompter for dialogs: the QtPrompter built on first use, unless install
 * has put another in its place. QtPrompter shows modal message boxes with fixed button labels, and
 * the standard folder and file dialogs.
 */
#include "Prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Null until install is called; install(nullptr) goes back to the Qt prompter. The installed
// object is only pointed to, never deleted here.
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
    // setText fixes the label whatever Qt translation is loaded.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtPrompter::question(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    // Any result but Ok, such as Cancel or Escape, reads as no.
    return box.exec() == QMessageBox::Ok;
}

QString QtPrompter::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString QtPrompter::chooseFile(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start) {
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}
