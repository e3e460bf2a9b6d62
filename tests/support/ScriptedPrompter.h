#pragma once
#include "ui/common/Prompter.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Records every message the user would see and answers questions and choosers from a script.
// Installed for its lifetime.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "message", "question", "folder", "file", "save"
        QString text;
        QString caption;
        QString start; // choosers: the start folder, or the suggested file

    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void message(QWidget* parent, const QString& text, const QString& caption) override;
    bool question(QWidget* parent, const QString& text, const QString& caption) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString chooseFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& suggested) override;

    // Texts of everything shown, in order.
    QStringList texts() const;
    void clear() { shown.clear(); }

    std::vector<Shown> shown;
    // Runs while a question is up, before it is answered (another counter acting meanwhile).
    std::function<void(const QString& text)> whileAsking;
    std::deque<bool> answers;      // questions; an unscripted question answers "取消" and fails the test
    std::deque<QString> folders;   // folder choosers; none left means cancelled
    std::deque<QString> files;     // open and save choosers
};
