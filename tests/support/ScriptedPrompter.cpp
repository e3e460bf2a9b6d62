#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

ScriptedPrompter::ScriptedPrompter() {
    Prompter::install(this);
}

ScriptedPrompter::~ScriptedPrompter() {
    Prompter::install(nullptr);
}

void ScriptedPrompter::message(QWidget*, const QString& text, const QString& caption) {
    shown.push_back({QStringLiteral("message"), text, caption, QString()});
}

bool ScriptedPrompter::question(QWidget*, const QString& text, const QString& caption) {
    shown.push_back({QStringLiteral("question"), text, caption, QString()});
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompter::chooseFolder(QWidget*, const QString& title, const QString& start) {
    shown.push_back({QStringLiteral("folder"), title, QString(), start});
    if (folders.empty())
        return QString();
    const QString f = folders.front();
    folders.pop_front();
    return f;
}

QString ScriptedPrompter::chooseFile(QWidget*, const QString& title, const QString&, const QString& start) {
    shown.push_back({QStringLiteral("file"), title, QString(), start});
    if (files.empty())
        return QString();
    const QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedPrompter::chooseSaveFile(QWidget*, const QString& title, const QString&, const QString& suggested) {
    shown.push_back({QStringLiteral("save"), title, QString(), suggested});
    if (files.empty())
        return QString();
    const QString f = files.front();
    files.pop_front();
    return f;
}

QStringList ScriptedPrompter::texts() const {
    QStringList t;
    for (const Shown& s : shown)
        t << s.text;
    return t;
}
