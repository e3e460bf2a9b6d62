#pragma once
#include "orders/Countdown.h"
#include "orders/CustomerMode.h"
#include "ui/workspace/CustomerModePasswordDialog.h"
#include "orders/OpenOrder.h"
#include "orders/PackageLine.h"
#include "orders/ViewerPhotos.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/WorkspaceState.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class DbOP;
class KeysOverlay;
class CompareView;
class CullingHelp;
class DisplayCopyWorker;
class QComboBox;
class QFrame;
class QLabel;
class PhotoFilter;
class PhotoListView;
class PhotoModel;
class TabletShareWindow;
class ViewerWindow;
class QProgressBar;
class QPushButton;
class QTimer;

// The main window and selection workspace. It owns the workspace's state (WorkspaceState), which the
// other windows read and change through its transitions.
class MainWindow : public QWidget, public SelectionHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr); // throws DbOpenError when the database cannot be reached
    ~MainWindow() override;

    // Database objects: dbAux runs statements while dbMain's rows are being walked.
    std::unique_ptr<DbOP> dbMain;
    std::unique_ptr<DbOP> dbAux;
    // The background compression worker, one for the program's life.
    std::unique_ptr<DisplayCopyWorker> displayCopyWorker;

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
    QPushButton* btn_tablet;        // "平板选片"
    QPushButton* btn_compare;       // "对比照片"
    QPushButton* btn_hidden;        // "隐藏的照片": the blurred photos put out of the customer's pool
    QPushButton* btn_customer;      // "顾客模式"
    QPushButton* btn_leaveCustomer; // "退出顾客模式", shown in customer mode only
    KeysOverlay* keysOverlay = nullptr;

    WorkspaceState& workspace() override { return workspace_; }
    const WorkspaceState& workspace() const { return workspace_; }
    QWidget* hostWidget() override { return this; }
    DbOP& mainDb() override { return *dbMain; }
    OpenOrder& order() override { return order_; }
    PackageLine& package() override { return *package_; }
    void ShowWorkspace() override;
    void HideWorkspace();
    // The selection ends (结束, or the order was taken over): the workspace empties and the order is
    // closed (its lease given up).
    void closeSelection();
    // Reads the period and reminder and starts the clock; false (with a message) when the period
    // is not a whole number.
    bool StartCountdown() override;
    void ClearLists() override;
    void ClearLeftList() override;
    void ShowProgress(int percent) override;
    void StopCompression() override;
    void SettleCompression() override;
    void SetCompressionDone(bool done) override;
    DisplayCopyWorker& compression() { return *displayCopyWorker; }
    void ResumeCompression() override;
    void HaltCompression() override;
    void RunImport(const QString& orderId, const QString& sourceFolder, const QStringList& files,
                   std::function<void(int)> done) override;
    PhotoModel& photoModel() override { return *photos; }

    // Double-clicks: the viewer on the pool's photo (the first one checked when none is selected)
    // or on the category's.
    void openViewerOnPool();
    void openViewerOnCategory();
    // Whether the viewer can make the display copy of a photo of the open order; false (with a
    // message) when its full-size copy is not there.
    bool MakeDisplayCopy(const QString& name);
    void FillCategoryBox();
    // The open order's cusinfoID; empty when none.
    QString OpenOrderId() const { return order_.id(); }
    // The display copy a click chose last.
    QString viewPath;
    // F2 to F6, once per key press whichever control has the focus.
    void handleFunctionKey(int key);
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
    // The sharing window once 平板选片 was used; null before.
    TabletShareWindow* tabletShare() const { return tablet_; }
    // F12: the workspace's keys over the lists.
    void ToggleKeys();
    // C or the button: the 2 to 4 photos selected in a list side by side.
    void CompareSelected();
    static QString compareHowText() { return QStringLiteral("请先在照片列表中选择2至4张照片，再对比。"); }
    // X or the list's menu: the similar shots of the photo selected, in the compare window, 2 to 4
    // at a time, the sharpest marked.
    void CompareSimilar();
    static QString similarHowText() { return QStringLiteral("请先在照片列表中选择一张照片。"); }
    static QString noSimilarText() { return QStringLiteral("这张照片没有相似照片。"); }
    // H or 隐藏的照片 (staff): the blurred photos put out of the customer's pool, to bring back.
    void ShowHiddenPhotos();
    CullingHelp& cullingHelp() { return *culling_; }
    // The lbID of the category shown, or empty; says nothing.
    QString categoryShownId() const override;

    static QString periodNotNumberText(const QString& period);
    static QString unknownCategoryText();

public slots:
    // The command bar; every command but leaving customer mode is refused in customer mode.
    void importPhotos();      // 导入照片
    void openPhotoRecords();  // 已导照片
    void openDesignRecords(); // 已导设计
    void showReport();        // 选片报告
    void splitForDelivery();  // 快速分片
    void exportDesign();      // 导出设计
    void showOrderDetails();  // 客户资料
    void endSelection();      // 结束
    void editCategories();    // 放大设置
    void editCatalogue();     // 选片修片设置
    void editSettings();      // 系统设置
    void changePassword();    // 密码修改
    void shareToTablets();    // 平板选片 (F8): the open order on the studio network
    // The clock's timer: the time left, and the reminder when the period is over.
    void tickCountdown();
    // Another category chosen: the lists show it, in the view chosen for the order.
    void showChosenCategory();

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
    WorkspaceState workspace_;
    OpenOrder order_;
    PackageLine* package_ = nullptr;
    CustomerMode customer_;
    TabletShareWindow* tablet_ = nullptr;
    CullingHelp* culling_ = nullptr;
    void keepCustomerInFront();
    // The open order as the compare window reads it.
    ViewerPhotos::Order compareOrder() const;
    // The list's menu at a point of it.
    void listMenu(PhotoListView* list, QPoint at);
    // True (after saying so) when customer mode refuses a staff command.
    bool staffRefused();
    void showCommands();
    QRect workspaceArea() const;

    void buildCommandBar();
    void buildWorkspace();
    void buildLists();
    void buildCategoryAndClock();
    void buildPackageLine();
    void buildProgress();
    void applyLayout(QSize area);
    void fillPool(bool picked, bool icons, bool normalize, bool recordImages);
    void fillRight(bool icons);
    // A click in a list: the display copy of the photo chosen.
    void rememberClicked(PhotoListView* list);
    // The viewer on photo (from list 1, the pool, or 2, the category), loaded by load.
    void runViewerOn(qlonglong photo, int list, const std::function<void(ViewerWindow&)>& load);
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
    void pushCountdown();
};

// The one main window, for the windows that read and change the selection state.
extern MainWindow* MainDlg;
