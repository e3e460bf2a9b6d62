/*
 * Builds Qt's widget file dialogs with a name-only icon provider and a proxy that hides the
 * database's files and writes dates in the program's locale. Each chooser first makes a
 * StartFolder, which resolves the start path and turns platform dialogs off process-wide, then
 * constructs the dialog and calls prepare before setting its mode. run then shows it modally and
 * returns the chosen path.
 */
#include "ui/common/FileDialogs.h"

#include "data/DatabaseFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

// Hides the database's files from every listing of the dialog.
class HideDatabaseFiles : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    // Rows are matched by full path against the database's names; under any source model other
    // than a file system model every row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* fs = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!fs)
            return true;
        return !DatabaseFiles::hasDatabaseName(fs->filePath(fs->index(row, 0, parent)));
    }

public:
    QVariant data(const QModelIndex& index, int role) const override {
        // Qt's model writes the date in the system's locale ("14 Dec 2026 15:20:53" under C.UTF-8):
        // here it follows the program's Chinese locale.
        const auto* fs = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the display text of the date column is replaced; other roles and columns pass
        // through unchanged.
        if (fs && role == Qt::DisplayRole && index.column() == DateColumn)
            return QLocale().toString(fs->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QSortFilterProxyModel::data(index, role);
    }

    static constexpr int DateColumn = 3; // name, size, type, date
};

// The date column as wide as the longest date, so none is cut in the middle.
void widenDateColumn(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // The tree is found by Qt's object name; when it is missing or has no date column, the width
    // stays as Qt set it.
    if (!tree || tree->header()->count() <= HideDatabaseFiles::DateColumn)
        return;
    // A date with two-digit month, day and hour fields is measured as the widest short-format
    // text; four header margins and 16 pixels are added so no date is cut.
    const QString longest =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    const int margin = 4 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree);
    tree->header()->resizeSection(HideDatabaseFiles::DateColumn,
                                  tree->header()->fontMetrics().horizontalAdvance(longest) + margin + 16);
}

// A folder is used as it is, and a file path opens its folder if that exists. Anything else falls
// back to home: e.g. a file in a deleted folder opens the home folder.
QString startFolder(const QString& start) {
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir())
            return info.absoluteFilePath();
        if (info.dir().exists())
            return info.absolutePath();
    }
    return QDir::homePath();
}

// One provider serves every dialog and lives for the whole program, since a dialog does not own
// the provider it is given.
FileDialogs::NameOnlyIconProvider& iconProvider() {
    static FileDialogs::NameOnlyIconProvider provider;
    return provider;
}

// The first selected path, or empty when the dialog was cancelled or nothing was selected.
QString run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

namespace FileDialogs {

QIcon NameOnlyIconProvider::icon(IconType type) const {
    return QAbstractFileIconProvider::icon(type);
}

// Only the style's standard drive, folder and file icons are used, so no file is opened to pick an
// icon.
QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    const QStyle* style = QApplication::style();
    if (!style)
        return QIcon();
    if (info.isRoot())
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    return style->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// Type names come from the suffix alone: e.g. "report.csv" gives "CSV 文件", and a name with no
// suffix gives "文件".
QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isRoot())
        return QStringLiteral("驱动器");
    if (info.isDir())
        return QStringLiteral("文件夹");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(suffix.toUpper());
}

void prepare(QFileDialog& dialog, const QString& start) {
    // The file system model lists a folder through queued updates on this thread, so the provider
    // and the filter set here are in place before any file of the start folder is looked at.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&iconProvider());
    // The proxy is parented to the dialog, so it is deleted with it.
    dialog.setProxyModel(new HideDatabaseFiles(&dialog));
    dialog.setDirectory(startFolder(start));
    widenDateColumn(dialog);
}

StartFolder::StartFolder(const QString& start) : path(startFolder(start)) {
    // A platform dialog would be made inside the QFileDialog constructor already.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    const StartFolder folder(start);
    QFileDialog dialog(parent, title, folder.path);
    prepare(dialog, folder.path);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return run(dialog);
}

QString chooseOpenFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) {
    const StartFolder folder(start);
    QFileDialog dialog(parent, title, folder.path);
    prepare(dialog, folder.path);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    return run(dialog);
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                       const QString& suggested) {
    const StartFolder folder(suggested);
    QFileDialog dialog(parent, title, folder.path);
    prepare(dialog, folder.path);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // Only the file name is preselected; the folder comes from StartFolder, e.g. "/home/u/out.csv"
    // opens /home/u with "out.csv" filled in.
    if (!suggested.isEmpty())
        dialog.selectFile(QFileInfo(suggested).fileName());
    return run(dialog);
}

} // namespace FileDialogs
