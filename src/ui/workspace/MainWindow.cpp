/*
 * Runs the photo-selection workspace of the main window: a column of command buttons on the left,
 * then two photo lists over one shared PhotoModel (the pool through poolView in lv1, the photos
 * filed under the chosen category through categoryView in lv2), the category box, a two-part
 * countdown clock and the package line. Buttons, context menus and keys caught by an
 * application-wide event filter start actions that first refuse in customer mode or without a
 * loaded order, then read or write through dbMain and refill the lists through fillPool and
 * fillRight. State is shared through order_ (the open order and its lease), workspace_ (selection,
 * view and customer flags), customer_, countdown and displayCopyWorker. Modal windows (viewer,
 * compare, records) run with exec and are followed by FillCategoryBox or refreshAfterViewer, so
 * the lists show the records as stored.
 */
#include "ui/workspace/MainWindow.h"

#include "orders/DeliverySplit.h"
#include "orders/DesignExport.h"
#include "ui/workspace/MainLayout.h"
#include "ui/report/ReportWindow.h"
#include "orders/PhotoFilter.h"
#include "ui/workspace/PhotoListView.h"
#include "orders/PhotoModel.h"
#include "orders/PhotoRecords.h"
#include "platform/RemoveToken.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "ui/common/FreshComboBox.h"
#include "ui/catalogue/ActivityPicturesWindow.h"
#include "ui/records/RecordsWindow.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "platform/Clock.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/Screen.h"
#include "orders/SettingsRow.h"
#include "ui/signin/PasswordDialog.h"
#include "ui/settings/SettingsWindow.h"
#include "orders/Compression.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportDialog.h"
#include "orders/DisplayCopyWorker.h"
#include "orders/DisplayCopyOnDemand.h"
#include "ui/tablet/TabletShareWindow.h"
#include "ui/compare/CompareView.h"
#include "ui/workspace/CullingHelp.h"
#include "ui/common/CustomerScreen.h"
#include "orders/PhotoMeasures.h"
#include "ui/viewer/KeysOverlay.h"
#include "ui/viewer/ViewerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <random>

// Global handle to the main window: set as the last step of construction and cleared in the
// destructor only while it still points to that same window.
MainWindow* MainDlg = nullptr;

namespace {

// Draws a 26 by 26 clock face: a 22 px circle inset 2 px, with two hands from the centre (13,13),
// one up to (13,6) and one to (18,15); both clock labels are given this one pixmap.
QPixmap clockPicture() {
    QPixmap pm(26, 26);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2b, 0x4f, 0x7a), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 22, 22));
    p.drawLine(QPointF(13, 13), QPointF(13, 6));
    p.drawLine(QPointF(13, 13), QPointF(18, 15));
    return pm;
}

// The list is a child of parent, so Qt deletes it with the window; the object name set here is the
// one style-sheet #name selectors and findChild match.
PhotoListView* photoList(QWidget* parent, const char* name) {
    auto* lv = new PhotoListView(parent);
    lv->setObjectName(QString::fromLatin1(name));
    return lv;
}

} // namespace

// Order matters here: applyLayout reads cbb_fenlei's width, so the widgets are built first;
// CullingHelp needs dbMain and photos, so it follows both; FillCategoryBox queries dbMain, so it
// comes after the databases exist.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("澄枫影楼选片伴侣"));
    setObjectName(QStringLiteral("MainDlg"));
    // Only the starting size: applyLayout below lays out for the screen size, and resizeEvent
    // redoes it for the real size.
    resize(1324, 733);

    buildCommandBar();
    buildWorkspace();
    // The lists, clock and category box stay hidden until an import or records action calls
    // ShowWorkspace.
    HideWorkspace();
    applyLayout(Screen::size());

    // Two connections: dbAux serves reads made while dbMain may be in use, such as the waiting
    // count in closeSelection and the view flag in showChosenCategory.
    dbMain = std::make_unique<DbOP>();
    dbAux = std::make_unique<DbOP>();
    // Both connections are handed to order_ before any order is opened.
    order_.guard(*dbMain);
    order_.guard(*dbAux);
    // The worker is made after the databases; the destructor resets it before they go.
    displayCopyWorker = std::make_unique<DisplayCopyWorker>();
    culling_ = new CullingHelp(this, *dbMain, order_, *photos);
    culling_->listenTo(*displayCopyWorker);
    // Queued: it may tell while a list is being filled.
    connect(culling_, &CullingHelp::poolChanged, this, &MainWindow::refreshAfterViewer, Qt::QueuedConnection);
    EnsureFolders(*dbMain);
    FillCategoryBox();
    // Made before the customer-mode connections, because showCommands reads keysOverlay's
    // visibility as soon as the mode changes.
    keysOverlay = new KeysOverlay(this);
    // Customer mode entered or left: the staff commands go or come back.
    connect(&workspace_, &WorkspaceState::customerModeChanged, this, &MainWindow::showCommands);
    // The customer sees no staff marks on the tiles.
    connect(&workspace_, &WorkspaceState::customerModeChanged, this, [this](bool on) {
        lv1->setStaffMarks(!on);
        lv2->setStaffMarks(!on);
        // The customer at the counter watches the viewer there.
        CustomerScreen::setCustomerAtCounter(on);
    });

    // F2 to F6 act once per press, whichever control of this window has the focus: the key is
    // taken before any control sees it.
    qApp->installEventFilter(this);
    // Published only once every member above exists.
    MainDlg = this;
    // Messages and staff windows open over this window when the viewer is on the customer's screen.
    CustomerScreen::setCounterWindow(this);
    CustomerScreen::checkAtStart();
}

MainWindow::~MainWindow() {
    // The sharing follows the order and the photo model: it goes before them (children would go after).
    delete tablet_;
    tablet_ = nullptr;
    // The worker finishes the photo in hand before the database objects go.
    displayCopyWorker.reset();
    // A newer window may have taken the global already; it is cleared only when it still names
    // this one.
    if (MainDlg == this)
        MainDlg = nullptr;
}

// Builds the command bar: a framed panel with one vertical column, the buttons in the order of the
// add calls below, top to bottom.
void MainWindow::buildCommandBar() {
    rzgrpbr_btn = new QFrame(this);
    rzgrpbr_btn->setObjectName(QStringLiteral("rzgrpbr_btn"));
    rzgrpbr_btn->setFrameShape(QFrame::StyledPanel);
    rzgrpbr_btn->setStyleSheet(QStringLiteral("#rzgrpbr_btn { background: #dde6f0; }"));
    auto* col = new QVBoxLayout(rzgrpbr_btn);
    col->setContentsMargins(6, 10, 6, 10);
    col->setSpacing(6);

    // Each button is stored in its member because showCommands hides or shows them by pointer; the
    // handler is a member-function pointer connected to clicked, and autoDefault is off for each.
    auto add = [&](const char* name, const QString& text, auto handler) {
        auto* b = new QPushButton(text, rzgrpbr_btn);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(34);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        col->addWidget(b);
        return b;
    };
    btn_daorupic = add("btn_daorupic", QStringLiteral("导入照片"), &MainWindow::importPhotos);
    btn_yidaopic = add("btn_yidaopic", QStringLiteral("已导照片"), &MainWindow::openPhotoRecords);
    btn_xuanpian = add("btn_xuanpian", QStringLiteral("选片报告"), &MainWindow::showReport);
    btn_fenpian = add("btn_fenpian", QStringLiteral("快速分片"), &MainWindow::splitForDelivery);
    btn_xuanpianend = add("btn_xuanpianend", QStringLiteral("结束"), &MainWindow::endSelection);
    btnkanban = add("btnkanban", QStringLiteral("已导设计"), &MainWindow::openDesignRecords);
    btn_daochu = add("btn_daochu", QStringLiteral("导出设计"), &MainWindow::exportDesign);
    btn_custshow = add("btn_custshow", QStringLiteral("放大设置"), &MainWindow::editCategories);
    btn_memman_show = add("btn_memman_show", QStringLiteral("客户资料"), &MainWindow::showOrderDetails);
    btn1 = add("btn1", QStringLiteral("选片修片设置"), &MainWindow::editCatalogue);
    btn_xitongset = add("btn_xitongset", QStringLiteral("系统设置"), &MainWindow::editSettings);
    btn_login = add("btn_login", QStringLiteral("密码修改"), &MainWindow::changePassword);
    btn_login->setDefault(true);
    btn_tablet = add("btn_tablet", QStringLiteral("平板选片"), &MainWindow::shareToTablets);
    btn_compare = add("btn_compare", QStringLiteral("对比照片"), &MainWindow::CompareSelected);
    btn_hidden = add("btn_hidden", QStringLiteral("隐藏的照片"), &MainWindow::ShowHiddenPhotos);
    // Both customer-mode buttons exist from the start; the leave button stays hidden until
    // customer mode is entered, and showCommands swaps the two.
    btn_customer = add("btn_customer", CustomerMode::enterText(), &MainWindow::EnterCustomerMode);
    btn_leaveCustomer = add("btn_leaveCustomer", CustomerMode::leaveText(), &MainWindow::LeaveCustomerMode);
    btn_leaveCustomer->hide();
    // The stretch under the last button keeps the column packed at the top of the panel.
    col->addStretch();
}

// The gradient label is created first and lowered, so every list, label and the command bar paint
// over it.
void MainWindow::buildWorkspace() {
    img3 = new QLabel(this);
    img3->setObjectName(QStringLiteral("img3"));
    img3->setStyleSheet(QStringLiteral("#img3 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                       "stop:0 #f4f7fb, stop:1 #c9d7e8); }"));
    img3->lower();
    // buildLists must come before buildPackageLine, which connects to photos and reads lv1's
    // visibility.
    buildLists();
    buildCategoryAndClock();
    buildPackageLine();
    buildProgress();
    // Another run took the order over while this one could not reach the database: the viewer or
    // compare window of the order closes, the workspace empties, and nothing more is written to it.
    connect(&order_, &OpenOrder::leaseLost, this, [this](const QString& number, const QString& by) {
        // Only visible dialogs that are children of this window are rejected; each one's exec
        // returns, so the caller continues with the order already closed below.
        for (QDialog* d : findChildren<QDialog*>())
            if (d->isVisible())
                d->reject();
        closeSelection();
        Prompter::current().message(this, Leases::lostText(number, by), QString());
    });
}

// One PhotoModel feeds both lists through two PhotoFilter proxies: the pool view filters for lv1,
// the category view for lv2, so a change in the model shows in both at once.
void MainWindow::buildLists() {
    photos = new PhotoModel(this);
    poolView = new PhotoFilter(this);
    poolView->setSourceModel(photos);
    categoryView = new PhotoFilter(this);
    categoryView->setSourceModel(photos);
    lv1 = photoList(this, "lv1");
    lv2 = photoList(this, "lv2");
    lv1->setModel(poolView);
    lv2->setModel(categoryView);
    // Partners on both sides so photos can be dragged between the lists; the drop signal says
    // which way they went.
    lv1->setPartner(lv2);
    lv2->setPartner(lv1);
    // A drop into the right list files the left list's selection under the shown category; a drop
    // into the left list takes the right list's selection back.
    connect(lv2, &PhotoListView::droppedFromPartner, this, &MainWindow::FilePhotos);
    connect(lv1, &PhotoListView::droppedFromPartner, this, &MainWindow::TakeBackPhotos);
    // A click records viewPath, the display-copy path of the first selected photo, for later use.
    connect(lv1, &QAbstractItemView::clicked, this, [this] { rememberClicked(lv1); });
    connect(lv2, &QAbstractItemView::clicked, this, [this] { rememberClicked(lv2); });
    connect(lv1, &PhotoListView::listDoubleClicked, this, &MainWindow::openViewerOnPool);
    connect(lv2, &PhotoListView::listDoubleClicked, this, &MainWindow::openViewerOnCategory);
    // Both lists send right-clicks to listMenu with the list and the viewport point.
    for (PhotoListView* list : {lv1, lv2}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](QPoint at) { listMenu(list, at); });
    }
}

// Builds the category label and box, then the two clock pictures with their minutes and seconds
// labels and the 250 ms timer that drives them.
void MainWindow::buildCategoryAndClock() {
    rzmrqsts2 = new QLabel(QStringLiteral("放大类型："), this);
    rzmrqsts2->setObjectName(QStringLiteral("rzmrqsts2"));
    auto* categories = new FreshComboBox(this);
    // Categories added or renamed on another counter are offered without a restart.
    connect(categories, &FreshComboBox::aboutToPopUp, this, &MainWindow::FillCategoryBox);
    // The member is a plain QComboBox; the FreshComboBox type is only needed for the aboutToPopUp
    // signal above.
    cbb_fenlei = categories;
    cbb_fenlei->setObjectName(QStringLiteral("cbb_fenlei"));
    // The fixed width is what applyLayout passes to MainLayout::compute as c, placing the clock to
    // the right of the box.
    cbb_fenlei->setFixedWidth(MainLayout::ComboWidth);
    // FillCategoryBox blocks this signal while it rebuilds the items, so only a change the user
    // makes refills the lists.
    connect(cbb_fenlei, &QComboBox::currentIndexChanged, this, &MainWindow::showChosenCategory);

    QFont clockFont = font();
    clockFont.setBold(true);
    clockFont.setPixelSize(19);
    // Drawn once and shared by img1 and img2.
    const QPixmap clock = clockPicture();
    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(clock);
    img2 = new QLabel(this);
    img2->setObjectName(QStringLiteral("img2"));
    img2->setPixmap(clock);
    rzmrqsts1 = new QLabel(this);
    rzmrqsts1->setObjectName(QStringLiteral("rzmrqsts1"));
    rzmrqsts1->setFont(clockFont);
    // Fixed to MainLayout::MinutesWidth, the same room compute leaves before img2: with c = 145
    // the minutes sit at l+g+293 and img2 at l+g+339, 46 px on.
    rzmrqsts1->setFixedWidth(MainLayout::MinutesWidth);
    rzmrqsts3 = new QLabel(this);
    rzmrqsts3->setObjectName(QStringLiteral("rzmrqsts3"));
    rzmrqsts3->setFont(clockFont);
    rzmrqsts3->setMinimumWidth(40);

    // Started by StartCountdown, stopped by StopCountdown, closeSelection and while a reminder is
    // open.
    tmr1 = new QTimer(this);
    // Looks at the elapsed time four times a second, so a shown second is never late by more.
    tmr1->setInterval(250);
    connect(tmr1, &QTimer::timeout, this, &MainWindow::tickCountdown);
}

// Builds the red package line, hidden at first; PackageLine recomputes its text from the order and
// the model and the label follows through textChanged.
void MainWindow::buildPackageLine() {
    lblPackage = new QLabel(this);
    lblPackage->setObjectName(QStringLiteral("lblPackage"));
    QFont packageFont = font();
    packageFont.setBold(true);
    packageFont.setPixelSize(16);
    lblPackage->setFont(packageFont);
    lblPackage->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    lblPackage->hide();
    package_ = new PackageLine(order_, this);
    // Every pick, here, in the viewer or the compare window, ends in the photo model; thumbnails and
    // display orders arriving leave the count as it is.
    connect(photos, &QAbstractItemModel::modelReset, package_, &PackageLine::refresh);
    connect(photos, &QAbstractItemModel::rowsInserted, package_, &PackageLine::refresh);
    connect(photos, &QAbstractItemModel::rowsRemoved, package_, &PackageLine::refresh);
    connect(photos, &QAbstractItemModel::dataChanged, package_,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty roles list means any role may have changed, so the count is refreshed
                // then too.
                if (roles.isEmpty() || roles.contains(PhotoModel::PickedRole))
                    package_->refresh();
            });
    connect(package_, &PackageLine::textChanged, this, [this](const QString& text) {
        lblPackage->setText(text);
        // The label stays hidden while the workspace is hidden (lv1 not visible), even with text;
        // ShowWorkspace shows it again if the text is not empty.
        lblPackage->setVisible(!text.isEmpty() && lv1->isVisible());
    });
}

// A 0 to 100 bar, hidden until ShowProgress gets a percentage of zero or more.
void MainWindow::buildProgress() {
    sprgrsbr1 = new QProgressBar(this);
    sprgrsbr1->setObjectName(QStringLiteral("sprgrsbr1"));
    sprgrsbr1->setRange(0, 100);
    sprgrsbr1->hide();
}

// Example for a 1920 by 1080 area with g 121 and c 145: l = 1799 / 3 * 2 = 1198, so lv1 is (121,
// 0, 1198, 1080), lv2 is (1319, 80, 601, 1000), the category box is at x 1399, img1 at 1584, the
// minutes at 1612, img2 at 1658 and the seconds at 1686.
void MainWindow::applyLayout(QSize area) {
    const MainLayout m = MainLayout::compute(area, MainLayout::GroupBarWidth, cbb_fenlei->width());
    // The command bar is placed here, not by MainLayout: full height, GroupBarWidth wide, at the
    // left edge.
    rzgrpbr_btn->setGeometry(0, 0, MainLayout::GroupBarWidth, area.height());
    lv1->setGeometry(m.lv1);
    lv2->setGeometry(m.lv2);
    img3->setGeometry(m.img3);
    rzmrqsts2->move(m.rzmrqsts2);
    // Each label is moved, then sized to its current text; the minutes label keeps its fixed
    // width.
    rzmrqsts2->adjustSize();
    cbb_fenlei->move(m.cbb_fenlei);
    img1->move(m.img1);
    img1->adjustSize();
    img2->move(m.img2);
    img2->adjustSize();
    rzmrqsts1->move(m.rzmrqsts1);
    rzmrqsts1->adjustSize();
    rzmrqsts3->move(m.rzmrqsts3);
    rzmrqsts3->adjustSize();
    lblPackage->setGeometry(m.package);
    // The progress bar lies 10 px in from each side of the right list and 40 px above the bottom,
    // 24 px high; for 1920 by 1080 that is (1329, 1040, 581, 24).
    sprgrsbr1->setGeometry(m.lv2.left() + 10, area.height() - 40, m.lv2.width() - 20, 24);
}

// Example: a window of 1936 by 1056 on a 1920 by 1080 screen is laid out for 1920 by 1056.
void MainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Maximised, the window is a little smaller than the screen: keep everything inside it.
    const QSize screen = Screen::size();
    applyLayout(QSize(std::min(screen.width(), width()), std::min(screen.height(), height())));
    // The keys overlay, when shown, is kept over the area right of the command bar.
    if (keysOverlay && keysOverlay->isVisible())
        keysOverlay->setGeometry(workspaceArea());
}

// Shows the lists, category box and clock; the command bar, background and progress bar are not
// touched.
void MainWindow::ShowWorkspace() {
    for (QWidget* w : {static_cast<QWidget*>(lv1), static_cast<QWidget*>(lv2), static_cast<QWidget*>(rzmrqsts2),
                       static_cast<QWidget*>(cbb_fenlei), static_cast<QWidget*>(img1), static_cast<QWidget*>(img2),
                       static_cast<QWidget*>(rzmrqsts1), static_cast<QWidget*>(rzmrqsts3)})
        w->show();
    lblPackage->setVisible(!lblPackage->text().isEmpty());
}

// Hides the same widgets as ShowWorkspace plus the package line; the command bar and background
// stay.
void MainWindow::HideWorkspace() {
    for (QWidget* w : {static_cast<QWidget*>(lv1), static_cast<QWidget*>(lv2), static_cast<QWidget*>(rzmrqsts2),
                       static_cast<QWidget*>(cbb_fenlei), static_cast<QWidget*>(img1), static_cast<QWidget*>(img2),
                       static_cast<QWidget*>(rzmrqsts1), static_cast<QWidget*>(rzmrqsts3)})
        w->hide();
    lblPackage->hide();
}

QString MainWindow::unknownCategoryText() {
    return QStringLiteral("所选类别已不存在，请重新选择类别！");
}

// Rebuilds the box from the cplb table: a blank first item meaning no category, then each name
// with its lbID as item data, which categoryShownId returns.
void MainWindow::FillCategoryBox() {
    const QSignalBlocker block(cbb_fenlei);
    // The text is kept across the refill; if the category is gone, findText gives -1, max turns it
    // into 0 and the blank item is chosen.
    const QString chosen = cbb_fenlei->currentText();
    cbb_fenlei->clear();
    cbb_fenlei->addItem(QString());
    DbRows rows = dbMain->query(QStringLiteral("select lbID, lbname from cplb order by lbID"));
    // On a failed query the box keeps only the blank item, chosen, with signals still blocked.
    if (!rows) {
        dbFailed(*dbMain);
        return;
    }
    for (; !rows.atEnd(); rows.next())
        cbb_fenlei->addItem(rows.field(QStringLiteral("lbname")), rows.field(QStringLiteral("lbID")));
    cbb_fenlei->setCurrentIndex(std::max(0, cbb_fenlei->findText(chosen)));
}

QString MainWindow::periodNotNumberText(const QString& period) {
    return QStringLiteral("选片时间设定“%1”不是正整数，请在系统设置中修改！").arg(period);
}

// Returns false and leaves the clock and workspace untouched when the period setting is not
// accepted; on success the clock shows the starting values, selection begins, the timer starts and
// any tablets get the state.
bool MainWindow::StartCountdown() {
    const std::optional<SettingsRow> s = SettingsRow::load(*dbMain);
    const QString period = s ? s->xptime : QString();
    // Without a settings row both the period and the reminder text are empty strings.
    if (!countdown.start(period, s ? s->xptx : QString(), Clock::monotonicMs())) {
        tmr1->stop();
        Prompter::current().message(this, periodNotNumberText(period), QStringLiteral("警告！"));
        return false;
    }
    rzmrqsts1->setText(QString::number(countdown.minutesLeft()));
    rzmrqsts3->setText(QString::number(countdown.shownSeconds()));
    rzmrqsts1->adjustSize();
    rzmrqsts3->adjustSize();
    workspace_.beginSelection();
    tmr1->start();
    pushCountdown();
    return true;
}

void MainWindow::StopCountdown() {
    tmr1->stop();
    pushCountdown();
}

// Tablets are told only once the sharing window exists; the clock counts as running while tmr1 is
// active.
void MainWindow::pushCountdown() {
    if (tablet_)
        tablet_->setCountdown(tmr1->isActive(), countdown.minutesLeft(), countdown.shownSeconds());
}

// The sharing window is created once, on first use, and kept for the life of this window; later
// calls only show it and start sharing again.
void MainWindow::shareToTablets() {
    if (staffRefused())
        return;
    if (!order_.isOpen()) {
        refuse(TabletShareWindow::noOrderText());
        return;
    }
    if (!tablet_) {
        tablet_ = new TabletShareWindow(order_, *photos, *package_, this);
        // Low in the right-hand corner, over the least of the pool.
        tablet_->adjustSize();
        const QRect area = geometry();
        // 24 px in from the right and bottom edges of this window's geometry.
        tablet_->move(area.right() - tablet_->width() - 24, area.bottom() - tablet_->height() - 24);
    }
    tablet_->show();
    tablet_->raise();
    tablet_->activateWindow();
    if (tablet_->startSharing())
        pushCountdown();
}

// Writes minutes and seconds left to the clock labels, resizes them and forwards the same values
// to any tablets.
void MainWindow::showClock() {
    rzmrqsts1->setText(QString::number(countdown.minutesLeft()));
    rzmrqsts3->setText(QString::number(countdown.secondsLeft()));
    rzmrqsts1->adjustSize();
    rzmrqsts3->adjustSize();
    pushCountdown();
}

// Each tick lets the countdown catch up to the monotonic clock; a due reminder stops the timer
// first, so no further ticks arrive while its message is open.
void MainWindow::tickCountdown() {
    if (countdown.catchUp(Clock::monotonicMs()) == Countdown::Tick::ReminderDue) {
        tmr1->stop();
        // Over the viewer when it is open, so the reminder is seen and can be closed.
        QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        Prompter::current().message(over, countdown.reminderText(), QString());
        // The new period starts when the reminder is closed.
        if (!countdown.restart(Clock::monotonicMs())) {
            Prompter::current().message(this, periodNotNumberText(countdown.periodText()), QStringLiteral("警告！"));
            return;
        }
        showClock();
        tmr1->start();
        return;
    }
    showClock();
}

void MainWindow::refuse(const QString& text) {
    Prompter::current().message(this, text, QString());
}

// Shows at most one database failure box per pass of the event loop: the flag is set here and
// cleared by a zero-delay timer, so two failures in one fill (as in fillRight) show one box.
void MainWindow::dbFailed(const DbOP& db) {
    if (dbFailureShown_)
        return;
    dbFailureShown_ = true;
    showDbFailure(this, db);
    // The rest of this action's failures stay quiet; the next action may show its own.
    QTimer::singleShot(0, this, [this] { dbFailureShown_ = false; });
}

// Import is refused unless no selection is running; the dialog deletes itself when closed.
void MainWindow::importPhotos() {
    if (staffRefused())
        return;
    if (!workspace_.idle()) {
        refuse(QStringLiteral("请先结束选片，再导片！"));
        return;
    }
    order_.forgetLost();
    ShowWorkspace();
    // Not exec(): the dialog hides while the import runs and shows again when nothing came in.
    auto* dlg = new ImportDialog(*this, this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->LoadDefaults(dbMain.get());
    dlg->open();
}

// designKind is 0 for imported photos and 1 for designs, as the two callers pass; the workspace is
// shown before the modal dialog so its choice fills visible lists.
void MainWindow::openRecords(int designKind) {
    order_.forgetLost();
    RecordsWindow dlg(*this, this);
    dlg.designKind = designKind;
    ShowWorkspace();
    dlg.loadRecords(dbMain.get());
    dlg.userName = workspace_.userName();
    dlg.exec();
    // The package may have been changed there.
    package_->refresh();
}

void MainWindow::openPhotoRecords() {
    if (staffRefused())
        return;
    if (!workspace_.idle()) {
        refuse(QStringLiteral("目前正在选取照片，请先结束该选片！"));
        return;
    }
    openRecords(0);
}

void MainWindow::openDesignRecords() {
    if (staffRefused())
        return;
    if (!workspace_.idle()) {
        refuse(QStringLiteral("请先结束目前浏览的设计版！"));
        return;
    }
    openRecords(1);
}

// The report gets every category name from the box, skipping the blank item at index 0.
void MainWindow::showReport() {
    if (staffRefused())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(QStringLiteral("当前无客户数据"));
        return;
    }
    QStringList categories;
    for (int i = 1; i < cbb_fenlei->count(); ++i)
        categories << cbb_fenlei->itemText(i);
    ReportWindow dlg(this);
    dlg.BuildReport(*dbMain, OpenOrderId(), categories);
    dlg.exec();
}

namespace {
// Says why a split or a design export cannot run, or copies its photos with the window taking no
// clicks meanwhile, then says how it went and opens the folder when asked to.
void deliver(MainWindow& w, const DeliveryPlan& plan) {
    // A plan marked skip ends quietly; one with a refusal text only shows that text.
    if (plan.skip)
        return;
    if (!plan.refusal.isEmpty()) {
        Prompter::current().message(&w, plan.refusal, QString());
        return;
    }
    // The window takes no input from here until the ending callback clears busy again; both
    // callbacks hold the window by reference.
    w.setBusy(true);
    DeliverySplit::Start(w.mainDb(), &w, plan, [&w](int percent) { w.ShowProgress(percent); },
                         [&w](const DeliverySplit::Ending& e) {
        w.setBusy(false);
        Prompter& p = Prompter::current();
        // With no folder in the ending only a message shows; otherwise a question, and the folder
        // opens on a yes.
        if (e.folder.isEmpty())
            p.message(&w, e.text, e.caption);
        else if (p.question(&w, e.text, e.caption))
            DeliverySplit::openFolder(e.folder);
    });
}
} // namespace

// Plans the split for the open order and today's date, then adds the selection report as a PDF
// before delivering.
void MainWindow::splitForDelivery() {
    if (staffRefused())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(DeliverySplit::noOrderText());
        return;
    }
    DeliveryPlan plan = DeliverySplit::plan(*dbMain, OpenOrderId(), Clock::now().date());
    DeliverySplit::addReportPdf(plan, ReportWindow::PdfOf, ReportWindow::pdfFailedText);
    deliver(*this, plan);
}

void MainWindow::exportDesign() {
    if (staffRefused())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(DesignExport::noOrderText());
        return;
    }
    deliver(*this, DesignExport::plan(*dbMain, OpenOrderId(), Clock::now().date()));
}

// Shows the open order's details in the import dialog, modal.
void MainWindow::showOrderDetails() {
    if (staffRefused())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(QStringLiteral("还未导入照片！"));
        return;
    }
    ImportDialog dlg(*this, this);
    dlg.ShowOrder(*dbMain, order_.id());
    dlg.exec();
}

// After the dialog the category box is refilled, keeping the chosen name when it still exists.
void MainWindow::editCategories() {
    if (staffRefused())
        return;
    CategoriesWindow dlg(this);
    dlg.loadCategories(dbMain.get());
    dlg.lastCategory.clear();
    dlg.exec();
    // Renamed or new categories are offered at once, so nothing is filed under a stale name.
    FillCategoryBox();
}

void MainWindow::editCatalogue() {
    if (staffRefused())
        return;
    ItemCatalogueWindow dlg(this);
    dlg.loadCatalogue(dbMain.get());
    dlg.exec();
    FillCategoryBox();
}

// The settings dialog opens the activity pictures window as its own child, modal over it; the
// callback holds dlg by reference, which lives until this method returns.
void MainWindow::editSettings() {
    if (staffRefused())
        return;
    SettingsWindow dlg(this);
    dlg.LoadSettings(dbMain.get());
    dlg.openActivityPictures = [this, &dlg](const QString& big, const QString& small) {
        ActivityPicturesWindow suit(&dlg);
        suit.loadSuit(dbMain.get(), big, small);
        suit.exec();
    };
    dlg.exec();
}

void MainWindow::changePassword() {
    if (staffRefused())
        return;
    PasswordDialog dlg(this);
    dlg.userName = workspace_.userName();
    dlg.SetDatabase(dbMain.get());
    dlg.exec();
}

void MainWindow::endSelection() {
    if (staffRefused())
        return;
    closeSelection();
}

// Also run when the lease is lost: when a selection is running and no photo waits for a display
// copy, the worker is marked done before compression stops; then the clock, workspace state, lists
// and order are cleared in every case.
void MainWindow::closeSelection() {
    if (!workspace_.idle()) {
        const QString id = OpenOrderId();
        if (!id.isEmpty()) {
            const std::optional<int> waiting = PhotoMeasures::waiting(*dbAux, id);
            // An empty optional, a failed count, leaves the worker's done flag as it was.
            if (waiting && *waiting == 0)
                displayCopyWorker->setDone(true);
        }
        StopCompression();
    }
    HideWorkspace();
    tmr1->stop();
    rzmrqsts1->clear();
    rzmrqsts3->clear();
    workspace_.closeOrder();
    ClearLists();
    // Another counter may open the order at once.
    order_.close();
}

// Empties the model and sets both views to show nothing; ClearLeftList only empties the pool view.
void MainWindow::ClearLists() {
    photos->clear();
    poolView->showNothing();
    categoryView->showNothing();
}

void MainWindow::ClearLeftList() {
    poolView->showNothing();
}

// A negative value hides the bar; values above 100 are clamped, so 130 shows as 100; raise keeps
// the bar over the right list.
void MainWindow::ShowProgress(int percent) {
    if (percent < 0) {
        sprgrsbr1->hide();
        return;
    }
    sprgrsbr1->setValue(std::min(percent, 100));
    sprgrsbr1->show();
    sprgrsbr1->raise();
}

void MainWindow::StopCompression() {
    Compression::stop(*displayCopyWorker);
}

void MainWindow::SettleCompression() {
    Compression::settle(*displayCopyWorker);
}

// Marking the worker stopped first means a later resume treats the new order as a fresh run.
void MainWindow::SetCompressionDone(bool done) {
    // The run of the order before was stopped: resuming starts the new order's run.
    displayCopyWorker->setStopped(true);
    displayCopyWorker->setDone(done);
}

void MainWindow::HaltCompression() {
    Compression::halt(*displayCopyWorker);
}

// Nothing resumes without an order id or display folder; the screen size goes with the order to
// the worker.
void MainWindow::ResumeCompression() {
    CompressionOrder work;
    work.copyFolder = order_.copyFolder();
    work.orderId = order_.id();
    work.displayFolder = order_.displayFolder();
    work.screen = Screen::size();
    if (work.orderId.isEmpty() || work.displayFolder.isEmpty())
        return;
    Compression::resume(*displayCopyWorker, work);
}

// The run is deleted later once it finishes; done, when given, receives the count the run reports.
void MainWindow::RunImport(const QString& orderId, const QString& sourceFolder, const QStringList& files,
                         std::function<void(int)> done) {
    // What the run tells and asks goes through this window.
    auto* run = new ImportRun(*this, this);
    connect(run, &ImportRun::finished, this, [run, done = std::move(done)](int n) {
        run->deleteLater();
        if (done)
            done(n);
    });
    run->start(orderId, sourceFolder, files);
}

namespace {
// The photo selected first in the list; 0 when none is.
qlonglong selectedId(const PhotoListView* list) {
    const QList<int> rows = list->selectedRows();
    return rows.isEmpty() ? 0 : list->idAt(rows.first());
}
} // namespace

// When nothing is selected or the name is unknown, viewPath keeps its previous value.
void MainWindow::rememberClicked(PhotoListView* list) {
    const QString name = photos->nameOf(selectedId(list));
    if (name.isEmpty())
        return;
    viewPath = QDir(order_.displayFolder()).filePath(name);
}

QString MainWindow::prepareOpening() {
    return order_.displayFolder();
}

// Also false when the order has no copy folder; the message is shown in both cases.
bool MainWindow::MakeDisplayCopy(const QString& name) {
    // The viewer makes the display copy off the window thread and shows the small copy meanwhile;
    // here it is only made sure that there is a photo to make it from.
    const bool there = !order_.copyFolder().isEmpty() && QFileInfo::exists(QDir(order_.copyFolder()).filePath(name));
    if (!there)
        Prompter::current().message(this, QStringLiteral("原照片不存在，请重试！"), QString());
    return there;
}

void MainWindow::RunViewer(ViewerWindow& viewer) {
    viewer.exec();
}

// Refills in the mode the order is shown in, keeping the chosen pool (picked or not); in icon mode
// fillRight is called directly, without the pending shuffle FillRightIcons may do.
void MainWindow::refreshAfterViewer() {
    // The viewer may have picked, un-picked, renamed or filed photos: show the lists as they are now.
    if (!workspace_.orderLoaded())
        return;
    if (workspace_.iconMode()) {
        FillLeftIcons(!workspace_.showUnpicked());
        fillRight(true);
    } else {
        if (workspace_.showUnpicked())
            FillLeftUnpickedThumbs();
        else
            RefillLeftThumbs();
        FillRightThumbs();
    }
}

// Opens the viewer from the pool: the first selected photo, or the first in the list when none is
// selected, with sourceList 1.
void MainWindow::openViewerOnPool() {
    if (lv1->count() == 0)
        return;
    const QString display = prepareOpening();
    qlonglong id = selectedId(lv1);
    const bool selected = id != 0;
    if (!selected)
        id = lv1->idAt(0);
    const QString name = photos->nameOf(id);
    viewPath = QDir(display).filePath(name);
    if (DisplayCopyOnDemand::needed(*dbMain, order_.id(), display, name)) {
        const bool there = MakeDisplayCopy(name);
        // Without a selection the double-click only checks the photo; the next one opens the viewer.
        if (!there || !selected)
            return;
    }
    const bool picked = !workspace_.showUnpicked();
    // The viewer loads the picked or unpicked pool, matching what the left list shows.
    runViewerOn(id, 1, [picked](ViewerWindow& viewer) { viewer.LoadOrderPhotos(picked); });
}

// Needs a selected photo in the right list: with none its name is empty and nothing opens; the
// viewer loads the category by the box's text, with sourceList 2.
void MainWindow::openViewerOnCategory() {
    const qlonglong id = selectedId(lv2);
    const QString name = photos->nameOf(id);
    if (lv2->count() == 0 || name.isEmpty())
        return;
    const QString display = prepareOpening();
    viewPath = QDir(display).filePath(name);
    if (DisplayCopyOnDemand::needed(*dbMain, order_.id(), display, name) && !MakeDisplayCopy(name))
        return;
    const QString category = cbb_fenlei->currentText();
    runViewerOn(id, 2, [category](ViewerWindow& viewer) { viewer.LoadCategoryPhotos(category); });
}

// The viewer lives on this stack for one modal run; afterwards the category box and both lists are
// refilled, since it may have renamed, filed or picked photos.
void MainWindow::runViewerOn(qlonglong photo, int list, const std::function<void(ViewerWindow&)>& load) {
    ViewerWindow viewer(this);
    viewer.startId = photo;
    viewer.SetDatabase(dbMain.get());
    viewer.SetMainWindow(this);
    viewer.sourceList = list;
    load(viewer);
    viewer.PrepareFullScreen();
    RunViewer(viewer);
    FillCategoryBox();
    refreshAfterViewer();
}

// In customer mode every staff action stops here with the refusal message; otherwise false.
bool MainWindow::staffRefused() {
    if (!customer_.active())
        return false;
    refuse(CustomerMode::refusedText());
    return true;
}

// btn_compare is not in the list, so comparing stays available in customer mode; only the leave
// button is shown with it.
void MainWindow::showCommands() {
    const bool staff = !customer_.active();
    for (QPushButton* b : {btn_daorupic, btn_yidaopic, btn_xuanpian, btn_fenpian, btn_xuanpianend, btnkanban, btn_daochu,
                           btn_custshow, btn_memman_show, btn1, btn_xitongset, btn_login, btn_tablet, btn_hidden, btn_customer})
        b->setVisible(staff);
    btn_leaveCustomer->setVisible(!staff);
    if (keysOverlay->isVisible())
        keysOverlay->setRows(KeysOverlay::workspaceTitle(), KeysOverlay::workspaceRows(!staff));
}

// Entering twice does nothing; full screen is added to the current state.
void MainWindow::EnterCustomerMode() {
    if (customer_.active())
        return;
    customer_.enter();
    workspace_.enterCustomerMode();
    // No title bar to close or leave by.
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!customer_.active())
        return;
    // Alt+Space, the task bar or another program must not show the customer the desktop. Queued:
    // the state is the platform's until its event has been handled.
    const bool outOfFullScreen = e->type() == QEvent::WindowStateChange &&
                                 (windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)) != Qt::WindowFullScreen;
    // Our own dialogs (the viewer, a message) take the focus from this window: only another program's
    // window leaves none of ours active.
    const bool leftForAnother = e->type() == QEvent::ActivationChange && !QApplication::activeWindow();
    if (outOfFullScreen || leftForAnother)
        QMetaObject::invokeMethod(this, &MainWindow::keepCustomerInFront, Qt::QueuedConnection);
}

// Clears minimised and restores full screen when needed, then raises the front modal dialog, or
// this window, unless another of this program's windows is already active.
void MainWindow::keepCustomerInFront() {
    if (!customer_.active())
        return;
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)) != Qt::WindowFullScreen)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    // Another window of ours in front (the viewer, a message) is where the customer is.
    if (QApplication::activeWindow() && QApplication::activeWindow() != this)
        return;
    // A dialog open over this window stays in front of it.
    QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    front->raise();
    front->activateWindow();
}

void MainWindow::RunLeaveDialog(CustomerModePasswordDialog& dlg) {
    dlg.exec();
}

// Returns true when customer mode was not on or has been left; false while locked out or when the
// password dialog ended with the mode still on, in which case the window stays full screen.
bool MainWindow::LeaveCustomerMode() {
    if (!customer_.active())
        return true;
    if (customer_.lockedOut(Clock::monotonicMs())) {
        refuse(CustomerMode::lockedText());
        return false;
    }
    CustomerModePasswordDialog dlg(customer_, *dbMain, workspace_.userName(), this);
    RunLeaveDialog(dlg);
    if (customer_.active())
        return false;
    workspace_.leaveCustomerMode();
    setWindowState((windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
    return true;
}

// The area right of the command bar, at full window height.
QRect MainWindow::workspaceArea() const {
    return QRect(rzgrpbr_btn->width(), 0, width() - rzgrpbr_btn->width(), height());
}

// Empty for the blank item at index 0; otherwise the lbID stored by FillCategoryBox.
QString MainWindow::categoryShownId() const {
    return cbb_fenlei->currentIndex() > 0 ? cbb_fenlei->currentData().toString() : QString();
}

void MainWindow::RunCompare(CompareView& compare) {
    compare.exec();
}

// Example: lv2 focused with one photo selected and lv1 with three gives lv1; lv1 with one and an
// unfocused lv2 with two gives lv2.
void MainWindow::CompareSelected() {
    // The list with the focus, else the one with photos selected.
    PhotoListView* list = lv2->hasFocus() && lv2->selectedRows().size() >= 2 ? lv2 : lv1;
    if (list->selectedRows().size() < 2 && lv2->selectedRows().size() >= 2)
        list = lv2;
    QList<int> rows = list->selectedRows();
    // Refused with the same how-to text when no order is loaded or open, the list is hidden, or
    // fewer than 2 or more than MaxPhotos photos are selected.
    if (!workspace_.orderLoaded() || !order_.isOpen() || list->isHidden() || rows.size() < 2 ||
        rows.size() > CompareView::MaxPhotos) {
        refuse(compareHowText());
        return;
    }
    // Sorted so the ids follow list order and the following photos are the rows after the last
    // selected one.
    std::sort(rows.begin(), rows.end());
    QList<qlonglong> ids, following;
    for (int row : rows)
        ids << list->idAt(row);
    for (int row = rows.last() + 1; row < list->count(); ++row)
        following << list->idAt(row);
    CompareView compare(*dbMain, compareOrder(), ids, following, categoryShownId(), photos, this);
    compare.PrepareFullScreen();
    RunCompare(compare);
    // Picked, un-picked, filed or renamed there: the lists show the records as they are now.
    refreshAfterViewer();
}

ViewerPhotos::Order MainWindow::compareOrder() const {
    ViewerPhotos::Order o;
    o.id = order_.id();
    o.copyFolder = order_.copyFolder();
    o.littleFolder = order_.littleFolder();
    o.displayFolder = order_.displayFolder();
    o.found = true;
    return o;
}

// Compares the culling group of the first selected photo, dropping members not in the model or
// marked hidden; fewer than 2 left is refused.
void MainWindow::CompareSimilar() {
    PhotoListView* list = lv2->hasFocus() && !lv2->selectedRows().isEmpty() ? lv2 : lv1;
    if (list->selectedRows().isEmpty() && !lv2->selectedRows().isEmpty())
        list = lv2;
    const QList<int> rows = list->selectedRows();
    if (!workspace_.orderLoaded() || !order_.isOpen() || list->isHidden() || rows.isEmpty()) {
        refuse(similarHowText());
        return;
    }
    const qlonglong id = list->idAt(rows.first());
    QList<qlonglong> group;
    for (qlonglong member : photos->culling().groupOf(id)) {
        const int row = photos->rowOfId(member);
        if (row >= 0 && !photos->hiddenAt(row))
            group << member;
    }
    if (group.size() < 2) {
        refuse(noSimilarText());
        return;
    }
    // The first page takes as many photos as pageSizes gives for the group's size, or 2 when it
    // gives none; the whole group and its sharpest photo go to the view after.
    const QList<int> pages = ComparePanes::pageSizes(int(group.size()));
    CompareView compare(*dbMain, compareOrder(), group.mid(0, pages.value(0, 2)), {}, categoryShownId(), photos, this);
    compare.showGroup(group, photos->culling().sharpestOf(id));
    compare.PrepareFullScreen();
    RunCompare(compare);
    refreshAfterViewer();
}

void MainWindow::ShowHiddenPhotos() {
    if (staffRefused())
        return;
    culling_->showHidden();
}

// A right-click on an unselected photo selects only that one; on a selected photo the selection
// stays, so comparing takes all of it.
void MainWindow::listMenu(PhotoListView* list, QPoint at) {
    const QModelIndex index = list->indexAt(at);
    if (!index.isValid())
        return;
    if (!list->selectionModel()->isSelected(index)) {
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        list->setCurrentIndex(index);
    }
    QMenu menu(this);
    QAction* similar = menu.addAction(QStringLiteral("相似照片（X）"));
    // Similar is offered only when the photo's similar count is above 1, compare only with two or
    // more selected.
    similar->setEnabled(index.data(PhotoModel::SimilarRole).toInt() > 1);
    QAction* compare = menu.addAction(QStringLiteral("对比照片（C）"));
    compare->setEnabled(list->selectedRows().size() >= 2);
    QAction* hidden = nullptr;
    if (!customer_.active())
        hidden = menu.addAction(QStringLiteral("隐藏的照片（H）"));
    list->setFocus();
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
    if (chosen == similar)
        CompareSimilar();
    else if (chosen == compare)
        CompareSelected();
    else if (chosen && chosen == hidden)
        ShowHiddenPhotos();
}

void MainWindow::ToggleKeys() {
    keysOverlay->setRows(KeysOverlay::workspaceTitle(), KeysOverlay::workspaceRows(customer_.active()));
    keysOverlay->toggle(workspaceArea());
}

// Before acting, the view counts as partial when the pool list shows fewer rows than the model
// holds; F4 and F6 act only on a full picked pool.
void MainWindow::handleFunctionKey(int key) {
    if (!workspace_.idle())
        workspace_.setPartialView(lv1->count() != photos->rowCount());
    switch (key) {
    // F2 shows the picked pool, F3 the unpicked one, each in the current display mode, and refills
    // the right list.
    case Qt::Key_F2:
        workspace_.showPool(false);
        if (workspace_.iconMode()) {
            FillLeftIcons(true);
            FillRightIcons();
        } else {
            RefillLeftThumbs();
            FillRightThumbs();
        }
        break;
    case Qt::Key_F3:
        workspace_.showPool(true);
        if (workspace_.iconMode()) {
            FillLeftIcons(false);
            FillRightIcons();
        } else {
            FillLeftUnpickedThumbs();
            FillRightThumbs();
        }
        break;
    case Qt::Key_F4:
        if (!workspace_.showUnpicked() && !workspace_.partialView())
            ShufflePhotos();
        break;
    case Qt::Key_F5:
        if (workspace_.orderShown())
            SwitchDisplayMode();
        break;
    case Qt::Key_F6:
        if (!workspace_.showUnpicked() && !workspace_.partialView())
            RestoreImportOrder();
        break;
    default:
        break;
    }
}

// Key presses of any widget whose window is this one are taken here; dialogs such as the viewer
// are other windows and keep their keys.
bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        const auto* k = static_cast<QKeyEvent*>(e);
        if (w && w->window() == this && k->key() >= Qt::Key_F2 && k->key() <= Qt::Key_F6) {
            // While photos are copied the window takes no input, the keys included.
            if (!k->isAutoRepeat() && isEnabled())
                handleFunctionKey(k->key());
            // Taken even when auto-repeated or while the window is disabled, so no control of this
            // window gets the key.
            return true;
        }
        if (w && w->window() == this && k->key() == Qt::Key_F8) {
            if (!k->isAutoRepeat() && isEnabled())
                shareToTablets();
            return true;
        }
        // Plain C only: any modifier but the keypad one lets the key through to the control.
        if (w && w->window() == this && k->key() == Qt::Key_C && !(k->modifiers() & ~Qt::KeypadModifier)) {
            if (!k->isAutoRepeat() && isEnabled())
                CompareSelected();
            return true;
        }
        if (w && w->window() == this && (k->key() == Qt::Key_X || k->key() == Qt::Key_H) &&
            !(k->modifiers() & ~Qt::KeypadModifier)) {
            if (!k->isAutoRepeat() && isEnabled()) {
                if (k->key() == Qt::Key_X)
                    CompareSimilar();
                else
                    ShowHiddenPhotos();
            }
            return true;
        }
        // F12 shows or hides the keys overlay; F9 enters customer mode, or asks for leaving it
        // when it is on.
        if (w && w->window() == this && (k->key() == Qt::Key_F9 || k->key() == Qt::Key_F12)) {
            if (!k->isAutoRepeat() && isEnabled()) {
                if (k->key() == Qt::Key_F12)
                    ToggleKeys();
                else if (customer_.active())
                    LeaveCustomerMode();
                else
                    EnterCustomerMode();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Refills both lists in the other mode, then stores littlepic as 1 for icons or 0 for thumbnails,
// expecting exactly one row updated.
void MainWindow::SwitchDisplayMode() {
    const bool icons = workspace_.iconMode();
    if (icons) {
        if (workspace_.showUnpicked())
            FillLeftUnpickedThumbs();
        else
            RefillLeftThumbs();
        FillRightThumbs();
    } else {
        FillLeftIcons(!workspace_.showUnpicked());
        FillRightIcons();
    }
    if (dbMain->ExecSql(QStringLiteral("update customerinfo set littlepic = ? where cusinfoID = ?"),
                        {icons ? 0 : 1, order_.id()}) != 1)
        dbFailed(*dbMain);
    // Stored last, after the lists are refilled.
    workspace_.setViewMode(!icons);
}

// The model and both lists switch together.
void MainWindow::setListIcons(bool icons) {
    photos->setIconMode(icons);
    lv1->setIconMode(icons);
    lv2->setIconMode(icons);
}

// picked chooses the pool, icons the display mode, normalize whether names are tidied in the
// database, recordImages whether list positions are written back.
void MainWindow::fillPool(bool picked, bool icons, bool normalize, bool recordImages) {
    const QString id = OpenOrderId();
    // The stored name columns and image indices are kept as they always were; the lists show the model.
    std::vector<PhotoRow> rows = PhotoRecords::pool(*dbMain, id, picked);
    // A failed read or a failed normalising shows the failure box but the fill goes on.
    if (!dbMain->lastFailureText().isEmpty() || (normalize && !PhotoRecords::tryNormalizeNames(*dbMain, rows)))
        dbFailed(*dbMain);
    // A failed load without an order id shows no box: there is nothing to load.
    if (!photos->load(*dbMain, id, order_.littleFolder()) && !id.isEmpty())
        dbFailed(*dbMain);
    // Another order, or one measured before: its marks and groups as stored.
    if (photos->culling().empty())
        culling_->orderOpened();
    setListIcons(icons);
    poolView->showPool(picked);
    // Example: stored indices 0, 1, 5, 3 write only the third and fourth rows, with 2 and 3.
    if (recordImages) {
        // Only the positions that moved: reopening an order writes nothing, where a statement per
        // photo took half a second for 1,000 photos on a server.
        std::vector<PhotoRow> moved;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].bitmapindex != static_cast<int>(i)) {
                rows[i].bitmapindex = static_cast<int>(i);
                moved.push_back(rows[i]);
            }
        if (!PhotoRecords::tryRecordBitmapIndex(*dbMain, moved))
            dbFailed(*dbMain);
    }
}

// With the blank item chosen nothing changes and the right list keeps what it showed; the model is
// reloaded only when it holds another order.
void MainWindow::fillRight(bool icons) {
    const QString category = cbb_fenlei->currentText();
    if (category.isEmpty())
        return;
    const QString id = OpenOrderId();
    const QString categoryId = PhotoRecords::categoryIdOf(*dbMain, category);
    std::vector<PhotoRow> rows = PhotoRecords::filedUnder(*dbMain, id, categoryId);
    if (!dbMain->lastFailureText().isEmpty() || !PhotoRecords::tryNormalizeNames(*dbMain, rows))
        dbFailed(*dbMain);
    if (photos->orderId() != id && !photos->load(*dbMain, id, order_.littleFolder()) && !id.isEmpty())
        dbFailed(*dbMain);
    setListIcons(icons);
    categoryView->showCategory(categoryId);
}

// Unlike the Refill form, this fill does not check for an open order and does not normalise names.
void MainWindow::FillLeftThumbs() {
    fillPool(true, false, false, true);
}

void MainWindow::RefillLeftThumbs() {
    if (!order_.isOpen())
        return;
    fillPool(true, false, true, true);
}

void MainWindow::FillLeftUnpickedThumbs() {
    if (!order_.isOpen())
        return;
    fillPool(false, false, true, false);
}

// Positions are written only for the picked pool.
void MainWindow::FillLeftIcons(bool picked) {
    fillPool(picked, true, true, picked);
}

void MainWindow::FillRightThumbs() {
    fillRight(false);
}

// With the daluan setting on, a pending shuffle runs once before the right list fills and is then
// marked done.
void MainWindow::FillRightIcons() {
    const std::optional<SettingsRow> s = SettingsRow::load(*dbMain);
    if (s && s->daluan && workspace_.shufflePending()) {
        ShufflePhotos();
        workspace_.shuffleDone();
    }
    fillRight(true);
}

// Does nothing while the unpicked pool is shown; the generator is seeded once per process.
void MainWindow::ShufflePhotos() {
    if (workspace_.showUnpicked())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(QStringLiteral("当前无客户数据"));
        return;
    }
    static std::mt19937 random{std::random_device{}()};
    std::vector<qlonglong> ids = pickedPool();
    std::shuffle(ids.begin(), ids.end(), random);
    // Each photo's new order is its place after shuffling: ids 7, 9, 12 shuffled to 12, 7, 9 give
    // 12 order 0, 7 order 1, 9 order 2.
    std::vector<std::pair<qlonglong, int>> orders;
    for (size_t j = 0; j < ids.size(); ++j)
        orders.emplace_back(ids[j], static_cast<int>(j));
    writeOrders(orders);
}

// Picked photos filed under no category, in display order, with equal orders broken by id.
std::vector<qlonglong> MainWindow::pickedPool() const {
    std::vector<const PhotoItem*> pool;
    for (int r = 0; r < photos->rowCount(); ++r) {
        const PhotoItem& p = photos->at(r);
        if (p.picked && p.categories.isEmpty())
            pool.push_back(&p);
    }
    std::sort(pool.begin(), pool.end(), [](const PhotoItem* a, const PhotoItem* b) {
        return a->order != b->order ? a->order < b->order : a->id < b->id;
    });
    std::vector<qlonglong> ids;
    for (const PhotoItem* p : pool)
        ids.push_back(p->id);
    return ids;
}

// When the database refuses, the model keeps its orders too.
void MainWindow::writeOrders(const std::vector<std::pair<qlonglong, int>>& orders) {
    if (!PhotoRecords::tryWriteOrders(*dbMain, orders)) {
        dbFailed(*dbMain);
        return;
    }
    // The new order only: every photo keeps the thumbnail it has, nothing is read back.
    QHash<qlonglong, int> byId;
    for (const auto& [id, order] : orders)
        byId.insert(id, order);
    photos->setOrders(byId);
}

// Each photo of the picked pool gets its import order back as its display order.
void MainWindow::RestoreImportOrder() {
    if (!workspace_.orderLoaded()) {
        refuse(QStringLiteral("当前无客户数据"));
        return;
    }
    std::vector<std::pair<qlonglong, int>> orders;
    for (qlonglong id : pickedPool())
        orders.emplace_back(id, photos->at(photos->rowOfId(id)).importOrder);
    writeOrders(orders);
}

// Nothing happens with no selection running or the blank item chosen; a failed read of the stored
// flag falls back to thumbnails.
void MainWindow::showChosenCategory() {
    if (workspace_.idle() || cbb_fenlei->currentText().isEmpty())
        return;
    if (!workspace_.orderLoaded()) {
        refuse(QStringLiteral("请先导入一组照片数据"));
        return;
    }
    const QString id = OpenOrderId();
    const DbRows rows =
        dbAux->query(QStringLiteral("select littlepic from customerinfo where cusinfoID = ?"), {id});
    const bool icons = rows.ok() && rows.flag(QStringLiteral("littlepic"));
    // The pool keeps the view that was chosen: picked or not picked.
    if (icons) {
        FillLeftIcons(!workspace_.showUnpicked());
        FillRightIcons();
    } else {
        if (workspace_.showUnpicked())
            FillLeftUnpickedThumbs();
        else
            FillLeftThumbs();
        FillRightThumbs();
    }
}

// Returns the category's id, or empty after saying why: no category chosen, a database failure, or
// a name no longer in the database, which also refills the box.
QString MainWindow::shownCategoryId() {
    const QString category = cbb_fenlei->currentText();
    if (category.isEmpty()) {
        refuse(QStringLiteral("请选择照片要设置的类型"));
        return QString();
    }
    const QString categoryId = PhotoRecords::categoryIdOf(*dbMain, category);
    if (categoryId.isEmpty() && !dbMain->lastFailureText().isEmpty()) {
        dbFailed(*dbMain);
    } else if (categoryId.isEmpty()) {
        refuse(unknownCategoryText());
        FillCategoryBox();
    }
    return categoryId;
}

void MainWindow::FilePhotos() {
    const QString categoryId = shownCategoryId();
    if (categoryId.isEmpty())
        return;
    const QString id = OpenOrderId();
    // The right list switches to the shown category before filing, so the filed photos appear in
    // it.
    categoryView->showCategory(categoryId);
    QList<qlonglong> records;
    for (int row : lv1->selectedRows())
        records << lv1->idAt(row);
    // From the last selected to the first, so the lowest one comes first in the category list.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        // A photo that is not filed without any database failure text is skipped and the loop goes
        // on.
        if (PhotoRecords::file(*dbMain, id, *it, categoryId)) {
            photos->fileUnder(*it, categoryId);
        } else if (!dbMain->lastFailureText().isEmpty()) {
            // The database refused: the rest would fail alike.
            dbFailed(*dbMain);
            break;
        }
    }
}

void MainWindow::TakeBackPhotos() {
    const QString categoryId = shownCategoryId();
    if (categoryId.isEmpty())
        return;
    const QString id = OpenOrderId();
    QList<qlonglong> records;
    for (int row : lv2->selectedRows())
        records << lv2->idAt(row);
    QStringList failures;
    // Each failing photo adds its error text and the rest go on; one warning lists every failure
    // at the end.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        const PhotoRecords::TakeBack r =
            PhotoRecords::takeBack(*dbMain, id, *it, categoryId, workspace_.showUnpicked());
        if (!r.error.isEmpty()) {
            failures << r.error;
            continue;
        }
        photos->takeBack(*it, categoryId, r.newName, workspace_.showUnpicked());
    }
    if (!failures.isEmpty())
        Prompter::current().message(this, failures.join(QLatin1Char('\n')), QStringLiteral("警告！"));
}

// In customer mode the close is ignored; otherwise the tablets stop, the worker learns it is
// closing, the lease goes, a running worker is stopped and the web page set as closeurl opens.
void MainWindow::closeEvent(QCloseEvent* e) {
    if (customer_.active()) {
        // Alt+F4 and the title bar alike: the customer cannot end the program.
        e->ignore();
        refuse(CustomerMode::closeRefusedText());
        return;
    }
    workspace_.beginClosing();
    // The tablets are told before the order goes.
    if (tablet_)
        tablet_->stopSharing();
    displayCopyWorker->setClosing(true);
    // The order's lease goes now, not when the process has wound down.
    order_.close();
    if (!displayCopyWorker->done() && !displayCopyWorker->stopped())
        displayCopyWorker->setStopped(true);
    const std::optional<SettingsRow> s = SettingsRow::load(*dbMain);
    if (s && !s->closeurl.trimmed().isEmpty()) {
        // Only web pages: the address is a setting, and a local path or other scheme could start a program.
        const QUrl url = QUrl::fromUserInput(s->closeurl.trimmed());
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            QDesktopServices::openUrl(url);
    }
    e->accept();
}
