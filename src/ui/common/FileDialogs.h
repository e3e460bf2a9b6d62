#pragma once
#include <QAbstractFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

// The program's file and folder dialogs. Qt's own icon provider sniffs the contents of files
// whose name does not tell their type ("chengfeng.db-wal"), and closing that descriptor drops the
// database's locks (see DatabaseFiles.h). These dialogs are Qt's widget dialogs (never the
// platform's, which run in this process too) with an icon provider that looks at names and stat()
// only, and they do not list the database's files. An empty or missing start folder opens the
// home folder, not the working folder that holds the database.
namespace FileDialogs {

// Icons and type names from the file name and stat() alone.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
  public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Where a dialog for `start` (a folder or a file) opens; made before the dialog, because it also
// turns the platform's dialogs off for the process.
struct StartFolder {
    explicit StartFolder(const QString& start);
    QString path;
};

// A dialog made with StartFolder's path, set up as above and not yet shown; the caller sets its
// mode and runs it.
void prepare(QFileDialog& dialog, const QString& start);

// Empty texts when the user cancels.
QString chooseFolder(QWidget* parent, const QString& title, const QString& start);
QString chooseOpenFile(QWidget* parent, const QString& title, const QString& filter, const QString& start);
QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                       const QString& suggested);

} // namespace FileDialogs
