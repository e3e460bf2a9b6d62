#pragma once
#include <QString>

class QWidget;

// Every message, OK/Cancel question and chooser of the program goes through the current prompter.
// The real one shows Qt dialogs with Chinese buttons; tests install a scripted one that records
// what the user would see and answers from a script.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box with one "确定" button. An empty caption shows the application's title.
    virtual void message(QWidget* parent, const QString& text, const QString& caption = QString()) = 0;
    // "确定"/"取消"; true for "确定".
    virtual bool question(QWidget* parent, const QString& text, const QString& caption = QString()) = 0;
    // An empty text when the user cancels.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start = QString()) = 0;
    virtual QString chooseFile(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start = QString()) = 0;
    // A file to write; `suggested` names the folder and the file name offered.
    virtual QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& suggested) = 0;

    // The window a box opens over: the window the user is in (the active one, or with none active
    // the top-most of ours, such as the full-screen viewer), unless parent already lies in it. A box
    // under another window would take every key while nobody sees it.
    static QWidget* ownerFor(QWidget* parent);

    // The prompter in use; the Qt one unless a test installed another.
    static Prompter& current();
    // Installs p (not owned); nullptr goes back to the Qt prompter.
    static void install(Prompter* p);
    // Another prompter than the Qt one is in use (a test's).
    static bool isInstalled();
};

class QtPrompter : public Prompter {
public:
    void message(QWidget* parent, const QString& text, const QString& caption) override;
    bool question(QWidget* parent, const QString& text, const QString& caption) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString chooseFile(QWidget* parent, const QString& title, const QString& filter,
                       const QString& start) override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& suggested) override;
};
