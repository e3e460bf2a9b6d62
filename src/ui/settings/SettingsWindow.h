#pragma once
#include <QDialog>
#include <functional>

class DbOP;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

// The settings window ("系统设置"): shows the settings row and saves it.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    void LoadSettings(DbOP* db);
    void HideHiddenFolders();
    void ShowHiddenFolders();
    QString ChooseFolder();
    bool hiddenFoldersShown() const;

    DbOP* settingsDb = nullptr; // borrowed
    int loadedVersion_ = -1;    // of the settings row shown
    // Opens the activity pictures window with the large and small picture folders (set by the opener).
    std::function<void(const QString& bigFolder, const QString& smallFolder)> openActivityPictures;

    QLineEdit* edt_time;
    QLineEdit* edt_tixing;
    QLineEdit* edt_yinglou;
    QLineEdit* edt_stoptime;
    QCheckBox* chk_daluan;
    QCheckBox* texiao;
    QCheckBox* weixuan;
    QCheckBox* chk_hideblurred; // blurred photos go out of the customer's pool
    QComboBox* cbb_customerScreen; // 客户屏幕: this computer's, "无" or a connected screen
    QSpinBox* spn_backupkeep; // daily copies of the database file kept
    QLineEdit* edt_daopianrote;
    QLineEdit* edt_fenpianrote;
    QLineEdit* edt_sheji;
    QLineEdit* edt_link;
    QLineEdit* edt_closeurl;
    QLineEdit* edt_copyrote;
    QLineEdit* edt_littlerote;
    QLineEdit* edt_recompic;
    QPushButton* btn_daoru;
    QPushButton* btn_fenpian;
    QPushButton* btn_sheji;
    QPushButton* btn_copyrote;
    QPushButton* btn_littlerote;
    QPushButton* btn2;
    QPushButton* btn_xitongsure;
    QPushButton* btn_xitongexit;
    QPushButton* btn_suitpic;

    static QString savedText() { return QStringLiteral("保存成功"); }
    static QString customerScreenNotSavedText() {
        return QStringLiteral("客户屏幕设置无法保存，请检查用户配置文件夹是否可写。");
    }
    static QString badIntervalText() { return QStringLiteral("照片自动浏览时间间隔必须是整数秒！"); }
    static QString saveFailedText() { return QStringLiteral("保存失败，设置未改变！"); }

public slots:
    void saveSettings();
    // "活动图片": its folders made, the activity pictures window is opened.
    void showActivityPictures();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // 无, the screens connected other than the counter's, and the saved one when it is unplugged.
    void fillCustomerScreens();
    // The constructor's steps: the two groups of the page and the buttons below it.
    QWidget* buildTimeGroup(QWidget* page);
    QWidget* buildFolderGroup(QWidget* page);
    QLayout* buildButtons();

    QList<QWidget*> hiddenRow_;
};
