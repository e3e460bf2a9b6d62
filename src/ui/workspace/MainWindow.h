#pragma once
#include "orders/Countdown.h"
#include "orders/CustomerMode.h"
#include "ui/workspace/CustomerModePasswordDialog.h"
#include "orders/OpenOrder.h"
#include "orders/PackageLine.h"
#include "ui/workspace/SelectionHost.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class DbOP;
class KeysOverlay;
class CompareView;
class DisplayCopyWorker;
class QComboBox;
class QFrame;
class QLabel;
class PhotoFilter;
class PhotoListView;
class PhotoModel;
class ViewerWindow;
class QProgressBar;
class QPushButton;
class QTimer;

// The main window and selection workspace. It owns the state of the open selection, which the
// other windows read and change.
class MainWindow : public QWidget, public SelectionHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr); // throws DbOpenError when the database cannot be reached
    ~MainWindow() override;

    // Database objects: dbAux runs statements while dbMain's rows are being walked.
    std::unique_ptr<DbOP> dbMain;
    std::unique_ptr<DbOP> dbAux;
    // The background compression worker, one for the program's life.
    std::unique_ptr<DisplayCopyWorker> yasuoThread;

    Countdown countdown;

    QFrame* rzgrpbr_btn;
    // The open order's photos; the pool (lv1) and the category shown (lv2) are views of it.
    PhotoModel* photos;
    PhotoFilter* poolView;
    PhotoFilter* categoryView;
    PhotoListView* lv1;
    PhotoListView* lv2;
    QComboBox* cbb_fenlei;
    QLabel* rzmrqsts2;
    QLabel* img1;
    QLabel* rzmrqsts1;
    QLabel* img2;
    QLabel* rzmrqsts3;
    QLabel* img3;
    QLabel* lblPackage; // "已选 N 张 / 套餐 M 张 ..." of an order with a package
    QProgressBar* sprgrsbr1;
    QTimer* tmr1;

    QPushButton* btn_daorupic;
    QPushButton* btn_yidaopic;
    QPushButton* btn_xuanpian;
    QPushButton* btn_fenpian;
    QPushButton* btn_xuanpianend;
    QPushButton* btnkanban;
    QPushButton* btn_daochu;
    QPushButton* btn_custshow;
    QPushButton* btn_memman_show;
    QPushButton* btn1;
    QPushButton* btn_xitongset;
    QPushButton* btn_login;
    QPushButton* btn_compare;       // "对比照片"
    QPushButton* btn_customer;      // "顾客模式"
    QPushButton* btn_leaveCustomer; // "退出顾客模式", shown in customer mode only
    KeysOverlay* keysOverlay = nullptr;

    QWidget* hostWidget() override { return this; }
    DbOP& mainDb() override { return *dbMain; }
    OpenOrder& order() override { return order_; }
    PackageLine& package() override { return *package_; }
    void ShowWorkspace() override;
    void HideWorkspace();
    // 结束: the workspace empties and the order is closed (its lease given up).
    void endSelection();
    // Reads the period and reminder and starts the clock; false (with a message) when the period
    // is not a whole number.
    bool StartCountdown() override;
    void ClearLists() override;
    void ClearLeftList() override;
    void ShowProgress(int percent) override;
    void StopCompression() override;
    void SettleCompression() override;
    void SetCompressionDone(bool done) override;
    DisplayCopyWorker& compression() { return *yasuoThread; }
    void ResumeCompression() override;
    void HaltCompression() override;
    void RunImport(const QString& orderId, const QString& sourceFolder, const QStringList& files,
                   std::function<void(int)> done) override;
    void SyncListCaption(int list, const QString& oldName, const QString& newName) override;
    void RemoveListItem(int list, const QString& caption) override;

    // Opening photos in the viewer.
    void lv1Click();
    void lv2Click();
    void lv1DblClick();
    void lv2DblClick();
    // Whether the viewer can make the display copy of a photo of the open order; false (with a
    // message) when its full-size copy is not there.
    bool MakeDisplayCopy(const QString& name);
    void FillCategoryBox();
    // The open order's cusinfoID; empty when none.
    QString OpenOrderId() const { return order_.id(); }
    // The display copy a click chose last.
    QString viewPath;
    // F2 to F6, once per key press whichever control has the focus.
    void HandleKey(int key);
    void SwitchDisplayMode();

    // List fills and pool order.
    void FillLeftIcons(bool picked) override;
    virtual void FillLeftThumbs();
    void FillRightIcons() override;
    void StopCountdown() override;
    virtual void RefillLeftThumbs();
    virtual void FillLeftUnpickedThumbs();
    virtual void FillRightThumbs();
    virtual void ShufflePhotos();
    virtual void RestoreImportOrder();
    // Drops between the lists: the selected pool photos are filed under the category shown, the
    // selected right-list photos are taken back.
    void FilePhotos();
    void TakeBackPhotos();

    // Customer mode (F9 or the button): only the customer's commands stay; leaving asks for the
    // signed-in account's password.
    void EnterCustomerMode();
    // True when the mode was left.
    bool LeaveCustomerMode();
    const CustomerMode& customer() const { return customer_; }
    // F12: the workspace's keys over the lists.
    void ToggleKeys();
    // C or the button: the 2 to 4 photos selected in a list side by side.
    void CompareSelected();
    static QString compareHowText() { return QStringLiteral("请先在照片列表中选择2至4张照片，再对比。"); }
    // The lbID of the category shown, or empty; says nothing.
    QString categoryShownId() const override;

    static QString periodNotNumberText(const QString& period);
    static QString unknownCategoryText();

public slots:
    void btn_daorupicClick();
    void btn_yidaopicClick();
    void btnkanbanClick();
    void btn_xuanpianClick();
    void btn_fenpianClick();
    void btn_daochuClick();
    void btn_memman_showClick();
    void btn_xuanpianendClick();
    void btn_custshowClick();
    void btn1Click();
    void btn_xitongsetClick();
    void btn_loginClick();
    void btn_leaveCustomerClick();
    void tmr1Timer();
    void cbb_fenleiChange();

protected:
    // Shows the prepared viewer modally (tests drive it without a nested loop).
    virtual void RunViewer(ViewerWindow& viewer);
    // Shows the password dialog modally (tests type into it without a nested loop).
    virtual void RunLeaveDialog(CustomerModePasswordDialog& dlg);
    // Shows the compare window modally (tests drive it without a nested loop).
    virtual void RunCompare(CompareView& compare);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Customer mode: minimised, taken out of full screen or left for another program, the window
    // comes back in front at once.
    void changeEvent(QEvent* e) override;

private:
    OpenOrder order_;
    PackageLine* package_ = nullptr;
    CustomerMode customer_;
    void keepCustomerInFront();
    // True (after saying so) when customer mode refuses a staff command.
    bool staffRefused();
    void showCommands();
    QRect workspaceArea() const;

    void buildCommandBar();
    void buildWorkspace();
    void applyLayout(QSize area);
    void fillPool(bool picked, bool icons, bool normalize, bool recordImages);
    void fillRight(bool icons);
    void listClick(PhotoListView* list);
    void setListIcons(bool icons);
    // The picked photos filed nowhere, in display order, and writing a new display order for them.
    std::vector<qlonglong> pickedPool() const;
    void writeOrders(const std::vector<std::pair<qlonglong, int>>& orders);
    // The customer records of photo sets (0) or design sets (1).
    void openRecords(int designKind);
    void refreshAfterViewer();
    // lbID of the category shown for filing; empty (after telling why) when there is none.
    QString shownCategoryId();
    // Before the viewer opens: the open order's id and copy folder; returns its display-copy folder.
    QString prepareOpening();
    void refuse(const QString& text);
    // A database failure, shown once however many statements of the same user action fail.
    void dbFailed(const DbOP& db);
    bool dbFailureShown_ = false;
    void showClock();
};

// The one main window, for the windows that read and change the selection state.
extern MainWindow* MainDlg;
