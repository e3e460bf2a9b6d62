#pragma once
#include <QByteArray>
#include <QDialog>
#include <QSize>
#include <QString>
#include <optional>

class DbOP;
class QComboBox;
class QEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// Activity pictures window ("产品图片添加"): keeps table suit and, for every picture, a large copy
// fitted to 1366 × 768 in the large-picture folder. Rows are keyed by the source path; a large copy
// belongs to one row only.
class ActivityPicturesWindow : public QDialog {
    Q_OBJECT
public:
    explicit ActivityPicturesWindow(QWidget* parent = nullptr);

    // Keeps db (borrowed) and the two folders (made by the opener), lists the pictures.
    void loadSuit(DbOP* db, const QString& bigFolder, const QString& smallFolder);
    // The large copy's size for a picture of this size.
    static QSize bigCopySize(QSize picture);

    DbOP* suitDb = nullptr; // borrowed from the settings window
    QString bigPicFolder;
    QString smallPicFolder;
    QString lastPicName; // picture last clicked or changed
    QString lastPicPath; // its source path: the key of "修改"

    // List columns.
    enum Column { NumberColumn, PathColumn, NameColumn, OrderColumn, ShowColumn, ColumnCount };

    QTabWidget* pageControl;
    QTableWidget* lvsuitPic;
    QLineEdit* edt_picname;
    QLineEdit* edt_picrote;
    QLineEdit* edt_order;
    QComboBox* cbb_showpic;
    QPushButton* btn_picrote;
    QPushButton* btn_selectadd;
    QPushButton* btn_delete;
    QPushButton* btn_change;

public slots:
    void showClickedPicture();
    void choosePicture();
    void addPicture();
    void changePicture();
    void deletePicture();


private:
    // The constructor's steps.
    void buildPage(QWidget* page);
    void connectHandlers();

    // A large copy ready to be written.
    struct BigCopy {
        QString path;      // in the large-picture folder
        QString smallPath; // the same name in the small-picture folder (recorded only)
        QByteArray bytes;
    };

    void fillPictures();
    // The four checks shared by "添加" and "修改"; the first failure is shown.
    bool fieldsComplete();
    // The typed path or name is another row's than the one last clicked (or the check failed): says
    // so and returns true.
    bool takenByAnotherRow(const QString& path, const QString& name);
    // The large copy of the picture in the path box, under a name no other row's copy has (the row
    // keyed by ownPath may keep its own). Nothing, with a message, when it cannot be made.
    std::optional<BigCopy> makeBigCopy(const QString& ownPath);
    // The large copy's file name for a picture called name: name itself, or name_2, name_3 ... when
    // another row's copy has it. Nothing, shown, when the copies cannot be read.
    std::optional<QString> freeCopyName(const QString& name, const QString& ownPath);
    bool writeBigCopy(const BigCopy& copy);
    // Deletes a large copy when it lies in the large-picture folder and no row refers to it.
    void removeBigCopy(const QString& path);
    void clearFields();
    void tell(const QString& text);
};
