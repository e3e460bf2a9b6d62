/*
 * Stands in for the program's Prompter while it lives. Each call first appends a record to shown,
 * then answers from a queue. Questions take from answers and folder choosers from folders, while
 * open and save choosers share files.
 */
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {
// The next scripted answer of a chooser; none left means cancelled.
QString next(std::deque<QString>& answers) {
    // An empty string is how the chooser reports being cancelled.
    if (answers.empty())
        return QString();
    const QString f = answers.front();
    answers.pop_front();
    return f;
}
} // namespace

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
    // whileAsking runs after the question is recorded but before an answer is taken, so whatever
    // it does happens while the question is open.
    if (whileAsking)
        whileAsking(text);
    if (answers.empty()) {
        // The failure is recorded but the test goes on, with the question answered false.
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompter::chooseFolder(QWidget*, const QString& title, const QString& start) {
    shown.push_back({QStringLiteral("folder"), title, QString(), start});
    return next(folders);
}

QString ScriptedPrompter::chooseFile(QWidget*, const QString& title, const QString&, const QString& start) {
    shown.push_back({QStringLiteral("file"), title, QString(), start});
    return next(files);
}

QString ScriptedPrompter::chooseSaveFile(QWidget*, const QString& title, const QString&, const QString& suggested) {
    shown.push_back({QStringLiteral("save"), title, QString(), suggested});
    // Open and save choosers draw from the same files queue, so their answers must be scripted in
    // call order.
    return next(files);
}

QStringList ScriptedPrompter::texts() const {
    QStringList t;
    for (const Shown& s : shown)
        t << s.text;
    return t;
}
