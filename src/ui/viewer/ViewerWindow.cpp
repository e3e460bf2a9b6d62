#include "ui/viewer/ViewerWindow.h"
#include "ui/common/CustomerScreen.h"

#include "ui/compare/CompareView.h"
#include "ui/viewer/FitZoom.h"
#include "ui/viewer/KeysOverlay.h"
#include "ui/viewer/PictureView.h"
#include "imaging/Rotation.h"
#include "ui/viewer/TransitionEffects.h"
#include "ui/viewer/PhotoItemsDialog.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "orders/ViewerPhotos.h"
#include "orders/CustomerMode.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "orders/DisplayCopyOnDemand.h"
#include "platform/Folders.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/Screen.h"
#include "orders/OpenOrder.h"
#include "orders/PackageLine.h"
#include "ui/common/OutlinedLabel.h"
#include "imaging/PhotoImage.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"
#include "platform/FolderTree.h"
#include "orders/PhotoCaption.h"
#include "orders/PhotoModel.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QCoreApplication>
#include <QBuffer>
#include <QFileInfo>
#include <utility>
#include <QImageReader>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>
#include <QTimer>
#include <QWheelEvent>
#include <opencv2/imgproc.hpp>

namespace {

QImage readDisplayCopy(const QString& path) {
    QImageReader r(path);
    // Display copies are made upright already.
    r.setAutoTransform(false);
    return r.read().convertToFormat(QImage::Format_RGB32);
}

QImage fromMat(const cv::Mat& m) {
    if (m.empty())
        return QImage();
    if (m.type() == CV_8UC4)
        return QImage(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_RGB32).copy();
    return QImage(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels of an RGB32 picture as a matrix of its own.
cv::Mat matOf(const QImage& rgb32) {
    if (rgb32.isNull())
        return cv::Mat();
    return cv::Mat(rgb32.height(), rgb32.width(), CV_8UC4, const_cast<uchar*>(rgb32.constBits()),
                   static_cast<size_t>(rgb32.bytesPerLine()))
        .clone();
}

// The captions' distance from the screen's left edge.
constexpr int CaptionLeft = 20;

QLabel* captionLabel(QWidget* parent, const char* name) {
    auto* l = new OutlinedLabel(QColor(0xff, 0x00, 0xff), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(16);
    l->setFont(f);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

ViewerWindow::ViewerWindow(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ViewerWindow"));
    setWindowTitle(QStringLiteral("图片播放"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    buildPicture();
    buildTimers();
    followDrags();
}

void ViewerWindow::buildPicture() {
    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setPalette(palette());
    ScrollBox1->setAutoFillBackground(true);
    img1 = new PictureView(ScrollBox1);
    img1->setObjectName(QStringLiteral("img1"));
    img1->hide();
    tpmc = captionLabel(this, "tpmc");
    sfxp = captionLabel(this, "sfxp");
    taocan = captionLabel(this, "taocan");
    taocan->hide();
    keysOverlay = new KeysOverlay(this);
}

void ViewerWindow::buildTimers() {
    fullTimer_ = new QTimer(this);
    fullTimer_->setSingleShot(true);
    fullTimer_->setInterval(300);
    connect(fullTimer_, &QTimer::timeout, this, &ViewerWindow::decodeFullAhead);
    tmr1 = new QTimer(this);
    connect(tmr1, &QTimer::timeout, this, &ViewerWindow::tickSlideshow);
    effectTimer_ = new QTimer(this);
    effectTimer_->setInterval(16);
    connect(effectTimer_, &QTimer::timeout, this, &ViewerWindow::effectFrame);
    tmr2 = new QTimer(this);
    tmr2->setSingleShot(true);
    connect(tmr2, &QTimer::timeout, this, [this] { panEnabled = true; });
}

void ViewerWindow::followDrags() {
    connect(img1, &PictureView::pressed, this, [this](QPoint at) {
        if (panEnabled)
            down = at;
    });
    connect(img1, &PictureView::dragged, this, [this](QPoint at) {
        if (!panEnabled)
            return;
        // The position is taken inside the moving picture, so the picture follows the pointer.
        const QPoint d = at - down;
        if (!d.isNull())
            img1->move(img1->pos() + d);
    });
}

void ViewerWindow::decodeFullAhead() {
    // Looked at for a while: the half size is decoded ahead, so the first zoom steps find it ready.
    if (!viewerDb || photoIds.isEmpty() || !isVisible())
        return;
    decodeAhead(fullPathOf(photoIndex), zoomShown_ ? 1 : 2);
}

void ViewerWindow::decodeAhead(const QString& path, int denominator) {
    const auto kept = full_.constFind(path);
    if (path.isEmpty() || (kept != full_.cend() && kept->denominator <= denominator) ||
        decoding_.contains({path, denominator}))
        return;
    // One decode ahead at a time: a full-size decode takes a core for a third of a second.
    if (!prefetchPath_.isEmpty() && decoding_.contains({prefetchPath_, prefetchDenominator_}))
        return;
    prefetchPath_ = path;
    prefetchDenominator_ = denominator;
    prefetch_ = decodeForZoom(path, denominator, ImageWork::Priority::Prefetch);
}

ViewerWindow::~ViewerWindow() {
    // Pictures still on their way are of no use any more.
    for (const ImageWork::Ticket& t : std::as_const(loading_))
        t.cancel();
}

QString ViewerWindow::turnFolder() {
    return QDir(Folders::workingFolder()).filePath(QStringLiteral("旋转临时存档"));
}

void ViewerWindow::clearTurnFolder() {
    FolderTree::removeBelow(Folders::workingFolder(), turnFolder());
}

QString ViewerWindow::nameOf(qlonglong photo) const {
    return photos_ ? photos_->nameOf(photo) : QString();
}

QString ViewerWindow::shownName() const {
    return nameOf(shownId());
}

QString ViewerWindow::pathOf(qlonglong photo) const {
    const QString name = nameOf(photo);
    return name.isEmpty() ? QString() : QDir(photoFolder).filePath(name);
}

void ViewerWindow::showName() {
    // The whole name where the screen has room for it (a camera's name always has); one too long
    // leaves out what the order's names share first.
    const QString name = shownName();
    const QFontMetrics fm(tpmc->font());
    const int room = Screen::size().width() - 2 * CaptionLeft - 2 * OutlinedLabel::Outline;
    const PhotoCaption::Shared shared = photos_ ? photos_->shared() : PhotoCaption::Shared();
    tpmc->setText(PhotoCaption::caption(name, shared,
                                        [&](const QString& text) { return fm.horizontalAdvance(text) <= room; }));
    tpmc->setToolTip(name);
    tpmc->adjustSize();
}

bool ViewerWindow::event(QEvent* e) {
    // The caption lets the mouse through to the picture: its tooltip is shown from here.
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        if (tpmc->isVisible() && tpmc->geometry().contains(help->pos()))
            QToolTip::showText(help->globalPos(), tpmc->toolTip(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::event(e);
}

void ViewerWindow::photoChanged(qlonglong photo) {
    if (photos_ && viewerDb)
        photos_->refresh(*viewerDb, photo);
}

void ViewerWindow::itemAttached(qlonglong photo, int dragDelayMs) {
    photoChanged(photo);
    update();
    tmr2->start(dragDelayMs);
}

void ViewerWindow::followModel(int first, int last) {
    const qlonglong shown = shownId();
    const int row = photos_ && shown != 0 ? photos_->rowOfId(shown) : -1;
    if (row < 0 || row < first || row > last)
        return;
    // Renamed (un-picked, an item attached or removed, here or in the compare window): the caption
    // and the picture's path follow.
    const QString path = pathOf(shown);
    if (path != shownPath) {
        shownPath = path;
        // A picture on its way was asked for under the old name.
        if (showWhenReady_)
            requestPicture(shownPath, ImageWork::Priority::Now);
    }
    showName();
}

void ViewerWindow::usePhotos(PhotoModel* photos) {
    photos_ = photos;
    connect(photos_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    followModel(from.row(), to.row());
                else if (roles.contains(PhotoModel::SharedHeadRole) && !shownName().isEmpty())
                    showName();
            });
    connect(photos_, &QAbstractItemModel::modelReset, this, [this] {
        // Emptied (the order was taken over): the caption stays until the viewer closes.
        if (!shownName().isEmpty())
            followModel(0, photos_->rowCount() - 1);
    });
}

void ViewerWindow::SetDatabase(DbOP* db) {
    viewerDb = db;
    turnAngle = 0;
    const std::optional<SettingsRow> s = db ? SettingsRow::load(*db) : std::nullopt;
    useEffects = s && s->texiao;
}

void ViewerWindow::SetMainWindow(SelectionHost* host) {
    mainWindow = host;
    if (host && host->order().isOpen()) {
        // The main window's photo model when it holds the order; the lists follow what is done here.
        if (host->photoModel().orderId() == host->order().id())
            usePhotos(&host->photoModel());
        SetOrder(host->order().id());
    }
    if (host) {
        connect(&host->package(), &PackageLine::textChanged, this, &ViewerWindow::showPackage, Qt::UniqueConnection);
        showPackage(host->package().text());
    }
}

void ViewerWindow::showPackage(const QString& text) {
    taocan->setText(text);
    taocan->adjustSize();
    taocan->setVisible(!text.isEmpty());
}

void ViewerWindow::SetOrder(const QString& orderId) {
    orderId_ = orderId;
    const ViewerPhotos::Order order =
        viewerDb ? ViewerPhotos::orderById(*viewerDb, orderId) : ViewerPhotos::Order();
    photoFolder = order.displayFolder;
    if (!photos_ && viewerDb) {
        ownPhotos_ = new PhotoModel(this);
        ownPhotos_->load(*viewerDb, orderId, order.littleFolder);
        usePhotos(ownPhotos_);
    }
}

QString ViewerWindow::orderIdOfShown() {
    return orderId_;
}

void ViewerWindow::LoadOrderPhotos(bool picked) {
    shownPath = pathOf(startId);
    showShown();
    img1->hide();
    setWindowTitle(nameOf(startId).toUpper());
    photoIds = ViewerPhotos::orderPhotos(*viewerDb, orderIdOfShown(), picked);
    locateStart();
}

void ViewerWindow::LoadCategoryPhotos(const QString& category) {
    shownPath = pathOf(startId);
    showShown();
    img1->hide();
    setWindowTitle(nameOf(startId).toUpper());
    photoIds = ViewerPhotos::categoryPhotos(*viewerDb, orderIdOfShown(), category);
    locateStart();
    fitToScreen();
    img1->show();
}

void ViewerWindow::locateStart() {
    photoIndex = static_cast<int>(photoIds.lastIndexOf(startId));
    // The photo opened on has left this list meanwhile: it is shown all the same, first, so every
    // key acts on the photo that is seen.
    if (photoIndex < 0 && startId != 0) {
        photoIds.prepend(startId);
        photoIndex = 0;
    }
}

void ViewerWindow::PrepareFullScreen() {
    const QSize screen = Screen::size();
    // On the customer's screen when one is connected; Screen::size() is then that screen's.
    const bool onCustomersScreen = CustomerScreen::placeFullScreen(this);
    ScrollBox1->setGeometry(rect());
    shownPath = pathOf(startId);
    showName();
    ShowCounter(Counter::Prepare);
    tpmc->move(CaptionLeft, screen.height() - 48);
    sfxp->move(CaptionLeft, screen.height() - 78);
    taocan->move(CaptionLeft, screen.height() - 108);
    tpmc->raise();
    sfxp->raise();
    taocan->raise();
    fitToScreen();
    img1->show();
    // Opened on a photo without its display copy: the small copy shows until it is made.
    PrepareNeighbour(photoIndex);
    showShown();
    // The customer learns the keys on the first look at each order's photos; on the customer's own
    // screen staff drive from the counter, and the television shows photos only.
    if (mainWindow && mainWindow->order().isOpen() && mainWindow->order().firstViewing() && !onCustomersScreen)
        ToggleKeys();
}

void ViewerWindow::RunCompare(CompareView& compare) {
    compare.exec();
}

void ViewerWindow::compareWithNext() {
    if (!viewerDb || photoIds.isEmpty())
        return;
    if (photoIndex >= photoIds.size() - 1) {
        Prompter::current().message(this, lastText(), QString());
        return;
    }
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    // The shown photo, the next, and the few C may add there.
    const QList<qlonglong> ids = photoIds.mid(photoIndex, 2 * CompareView::MaxPhotos);
    CompareView compare(*viewerDb, order, ids.mid(0, 2), ids.mid(2),
                        mainWindow ? mainWindow->categoryShownId() : QString(), photos_, this);
    compare.PrepareFullScreen();
    RunCompare(compare);
    // What was done there reached the photo model: the lists, the package line and this caption
    // follow it already.
    shownPath = pathAt(photoIndex);
    ShowCounter(Counter::Prepare);
    activateWindow();
}

bool ViewerWindow::customerMode() const {
    return mainWindow && mainWindow->workspace().customerMode();
}

void ViewerWindow::ToggleKeys() {
    keysOverlay->setRows(KeysOverlay::viewerTitle(), KeysOverlay::viewerRows(customerMode()));
    keysOverlay->toggle(rect());
}

bool ViewerWindow::IsPicked() {
    if (photoIds.isEmpty() || !viewerDb)
        return false;
    // A photo without a record counts as not picked.
    return ViewerPhotos::pickState(*viewerDb, orderIdOfShown(), shownId()) == ViewerPhotos::PickState::Picked;
}

void ViewerWindow::ShowCounter(Counter style) {
    const bool picked = IsPicked();
    QString text;
    if (picked)
        text = style == Counter::Next ? QStringLiteral("已选照片   ") : QStringLiteral("已选照片  ");
    else
        text = style == Counter::Prepare ? QStringLiteral("未选照片  ") : QStringLiteral("未选照片   ");
    sfxp->setText(text + QString::number(photoIndex + 1) + QLatin1Char('/') +
                  QString::number(photoIds.size()));
    sfxp->adjustSize();
}

void ViewerWindow::requestPicture(const QString& path, ImageWork::Priority priority, bool fresh) {
    if (path.isEmpty())
        return;
    if (!fresh) {
        const auto kept = pictures_.constFind(path);
        if (loading_.contains(path) || (kept != pictures_.cend() && !kept->small))
            return;
    }
    if (const auto under = loading_.constFind(path); under != loading_.cend())
        under->cancel();
    // Where the small copy lies is read here: the database belongs to this thread.
    QString small;
    if (viewerDb && !QFileInfo::exists(path)) {
        const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
        if (order.found && !order.littleFolder.isEmpty())
            small = QDir(order.littleFolder).filePath(fileNameOf(path));
    }
    const QSize screen = Screen::size();
    loading_[path] = ImageWork::instance().submit<Picture>(
        priority, this,
        [path, small, screen] {
            Picture p;
            p.image = readDisplayCopy(path);
            if (!p.image.isNull() || small.isEmpty())
                return p;
            // No display copy yet: the small copy, scaled to the screen, until the display copy is made.
            const QImage s = readDisplayCopy(small);
            if (s.isNull())
                return p;
            p.image = s.scaled(s.size().scaled(screen, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
            p.small = true;
            return p;
        },
        [this, path](Picture p) {
            loading_.remove(path);
            pictureArrived(path, p);
        });
}

void ViewerWindow::pictureArrived(const QString& path, const Picture& picture) {
    const auto kept = pictures_.constFind(path);
    // A small copy never takes the place of a display copy.
    if (!picture.image.isNull() && !(picture.small && kept != pictures_.cend() && !kept->small))
        pictures_[path] = picture;
    // Only the shown photo and its neighbours stay.
    const QStringList near{pathAt(photoIndex - 1), pathAt(photoIndex), pathAt(photoIndex + 1), shownPath};
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = near.contains(it.key()) ? std::next(it) : pictures_.erase(it);
    if (path != shownPath || !showWhenReady_)
        return;
    showWhenReady_ = false;
    const QImage shown = pictures_.value(path).image;
    if (effectWhenReady_ && !shown.isNull()) {
        effectWhenReady_ = false;
        PlayEffect(shown);
        return;
    }
    effectWhenReady_ = false;
    showPicture(shown);
}

void ViewerWindow::showShown(bool effect) {
    const auto kept = pictures_.constFind(shownPath);
    if (kept != pictures_.cend()) {
        showWhenReady_ = false;
        if (effect)
            PlayEffect(kept->image);
        else
            showPicture(kept->image);
        // The display copy was made since the small copy was shown: it takes its place.
        if (kept->small && QFileInfo::exists(shownPath)) {
            showWhenReady_ = true;
            requestPicture(shownPath, ImageWork::Priority::Now, true);
        }
    } else {
        // The picture before stays until this one is decoded, a moment later.
        showWhenReady_ = true;
        effectWhenReady_ = effect;
        requestPicture(shownPath, ImageWork::Priority::Now);
    }
    requestPicture(pathAt(photoIndex + 1), ImageWork::Priority::ReadAhead);
    requestPicture(pathAt(photoIndex - 1), ImageWork::Priority::ReadAhead);
}

void ViewerWindow::showPicture(const QImage& image) {
    zoomShown_ = false;
    img1->hide();
    img1->setImage(image);
    fitToScreen();
    img1->show();
    img1->update();
}

void ViewerWindow::ShowEntry(Counter style) {
    shownPath = pathAt(photoIndex);
    showName();
    ShowCounter(style);
    forgetFullImage();
    showShown();
}

void ViewerWindow::PrepareNeighbour(int j) {
    if (!viewerDb || j < 0 || j >= photoIds.size())
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const qlonglong id = photoIds.at(j);
    const QString name = nameOf(id);
    if (!order.found || name.isEmpty() ||
        !DisplayCopyOnDemand::needed(*viewerDb, order.id, order.displayFolder, name))
        return;
    if (makingCopies_.contains(id))
        return;
    // Made on the pool, never on the window thread: the viewer shows the small copy meanwhile.
    makingCopies_.insert(id);
    const QString temp = DisplayCopyOnDemand::tempFile(order.displayFolder, id);
    const QString copyFolder = order.copyFolder;
    const QString displayFolder = order.displayFolder;
    const QSize screen = Screen::size();
    // The copy is placed even when the viewer is closed before it is ready, by an owner that outlives
    // the viewer; the viewer only swaps the picture while it is still open on the photo.
    QObject* owner = parent() ? parent() : static_cast<QObject*>(QCoreApplication::instance());
    DbOP* db = viewerDb;
    const QPointer<ViewerWindow> self(this);
    ImageWork::instance().submit<DisplayCopyOnDemand::Made>(
        ImageWork::Priority::Now, owner,
        [copyFolder, name, temp, screen] { return DisplayCopyOnDemand::makeTemp(copyFolder, name, temp, screen); },
        [self, db, id, temp, displayFolder](DisplayCopyOnDemand::Made made) {
            if (self)
                self->makingCopies_.remove(id);
            if (!made.ok || !db) {
                QFile::remove(temp);
                return;
            }
            const QString placed = DisplayCopyOnDemand::place(*db, id, displayFolder, temp, made.factor);
            if (!self || placed.isEmpty())
                return;
            // The display copy takes the small copy's place, on screen once decoded if the photo is
            // still shown as it stands.
            const bool shown = id == self->shownId() && self->turnAngle == 0 &&
                               QFileInfo(self->shownPath).path() == QFileInfo(placed).path() &&
                               !self->zoomOnItsWay() && !self->zoomShown_;
            if (shown)
                self->showWhenReady_ = true;
            if (shown || self->pictures_.contains(placed) || self->loading_.contains(placed))
                self->requestPicture(placed, shown ? ImageWork::Priority::Now : ImageWork::Priority::ReadAhead,
                                     true);
        });
}

void ViewerWindow::step(int delta) {
    turnAngle = 0;
    clearTurnFolder();
    ResetZoom(shownId());
    const int j = photoIndex + delta;
    if (j < 0) {
        Prompter::current().message(this, firstText(), QString());
        return;
    }
    if (j >= photoIds.size()) {
        Prompter::current().message(this, lastText(), QString());
        return;
    }
    PrepareNeighbour(j);
    photoIndex = j;
    ShowEntry(delta < 0 ? Counter::Previous : Counter::Next);
}

void ViewerWindow::showPrevious() {
    step(-1);
}

void ViewerWindow::showNext() {
    step(1);
}

void ViewerWindow::goTo(int j) {
    if (photoIds.isEmpty())
        return;
    ResetZoom(photoIds.at(j));
    photoIndex = j;
    turnAngle = 0;
    showName();
    ShowCounter(Counter::Previous);
    shownPath = pathAt(j);
    PrepareNeighbour(j);
    forgetFullImage();
    showShown();
}

void ViewerWindow::showFirst() {
    goTo(0);
}

void ViewerWindow::showLast() {
    goTo(static_cast<int>(photoIds.size()) - 1);
}

void ViewerWindow::Pick() {
    turnAngle = 0;
    if (!viewerDb || photoIds.isEmpty())
        return;
    const qlonglong photo = shownId();
    if (!ViewerPhotos::pick(*viewerDb, orderIdOfShown(), photo)) {
        // Picked already or without a record is no failure; the database refusing is.
        if (!viewerDb->lastFailureText().isEmpty())
            showDbFailure(this, *viewerDb);
        return;
    }
    // The pool of photos not picked loses it.
    photoChanged(photo);
    if (sourceList == 2) {
        ShowCounter(Counter::Next);
        return;
    }
    if (photoIndex < photoIds.size() - 1) {
        ++photoIndex;
        ShowEntry(Counter::Next);
    } else {
        ShowCounter(Counter::Next);
        Prompter::current().message(this, lastText(), QString());
    }
}

void ViewerWindow::Unpick() {
    turnAngle = 0;
    if (!viewerDb || photoIds.isEmpty())
        return;
    if (!Prompter::current().question(this, QStringLiteral(" 确认删除？"), QStringLiteral("是否删除照片")))
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const qlonglong photo = shownId();
    const ViewerPhotos::Unpick u = ViewerPhotos::unpick(*viewerDb, order, photo);
    if (!u.error.isEmpty()) {
        Prompter::current().message(this, u.error, QStringLiteral("警告！"));
        return;
    }
    if (!u.changed) {
        if (!viewerDb->lastFailureText().isEmpty())
            showDbFailure(this, *viewerDb);
        return;
    }
    // Its list loses it, and it has its import name back: the caption follows the model.
    photoChanged(photo);
    if (photoIndex < photoIds.size() - 1) {
        ++photoIndex;
        ShowEntry(Counter::Next);
    } else {
        Prompter::current().message(this, lastText(), QString());
    }
}

void ViewerWindow::showGrey() {
    // Made as the picture is drawn, for the part on screen only.
    if (!img1->image().isNull())
        img1->setGrey(true);
}

void ViewerWindow::restorePicture() {
    if (photoIds.isEmpty())
        return;
    shownPath = pathAt(photoIndex);
    PrepareNeighbour(photoIndex);
    forgetFullImage();
    showWhenReady_ = true;
    requestPicture(shownPath, ImageWork::Priority::Now, true);
}

void ViewerWindow::fitToScreen() {
    const QRect r = FitZoom::fit(img1->image().size(), ScrollBox1->size());
    img1->setGeometry(r);
}

void ViewerWindow::Zoom(bool in) {
    if (!viewerDb)
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const qlonglong photo = shownId();
    const QString name = shownName();
    float z = 0;
    if (!ViewerPhotos::storedZoom(*viewerDb, order.id, photo, &z))
        return;
    const FitZoom::Step s = FitZoom::step(z, in);
    if (!s.ok) {
        Prompter::current().message(this, s.refusal, QString());
        return;
    }
    const QString full = QDir(order.copyFolder).filePath(name);
    const auto kept = full_.constFind(full);
    if (kept != full_.cend() && kept->covers(s.factor)) {
        pendingFactor_ = 0;
        drawZoom(*kept, s.factor);
        ViewerPhotos::storeZoom(*viewerDb, order.id, photo, s.factor);
        // The customer zooms: the full size is decoded ahead for the steps past one half.
        decodeAhead(full, 1);
        return;
    }
    // The first frame at once from what is at hand, a coarser decode or the display copy scaled up;
    // the sharp one takes its place, at the same spot, when its decode arrives.
    bool drawn = false;
    if (kept != full_.cend() && !kept->isNull()) {
        drawZoom(*kept, s.factor);
        drawn = true;
    } else if (const auto shown = pictures_.constFind(shownPath); shown != pictures_.cend() && !showWhenReady_) {
        const QSize size = photoSizeOf(full);
        if (size.isValid()) {
            drawZoomFrom(shown->image, size, s.factor);
            drawn = true;
        }
    }
    if (drawn)
        ViewerPhotos::storeZoom(*viewerDb, order.id, photo, s.factor);
    pendingFactor_ = s.factor;
    decodeForZoom(full, ZoomPicture::denominatorFor(s.factor), ImageWork::Priority::Now);
}

QString ViewerWindow::fullPathOf(int index) {
    if (!viewerDb || index < 0 || index >= photoIds.size())
        return QString();
    // The order shown does not change while the viewer is open: its folder is read once, not on
    // every step.
    if (copyFolderOf_ != orderIdOfShown() || copyFolder_.isEmpty()) {
        const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
        copyFolderOf_ = orderIdOfShown();
        copyFolder_ = order.found ? order.copyFolder : QString();
    }
    if (copyFolder_.isEmpty())
        return QString();
    const QString name = nameOf(photoIds.at(index));
    return name.isEmpty() ? QString() : QDir(copyFolder_).filePath(name);
}

void ViewerWindow::forgetFullImage() {
    // The shown photo's stays. A neighbour zoomed in on keeps its half size (going back and forth
    // keeps it), so the two kept stay within one full-size photo; a neighbour only decoded ahead keeps
    // nothing: after a while on it, it is decoded ahead again.
    if (!full_.isEmpty()) {
        const QString shown = fullPathOf(photoIndex);
        const QStringList near{fullPathOf(photoIndex - 1), shown, fullPathOf(photoIndex + 1)};
        for (auto it = full_.begin(); it != full_.end();) {
            if (it.key() == shown) {
                ++it;
                continue;
            }
            if (!near.contains(it.key()) || it->half.isNull()) {
                it = full_.erase(it);
                continue;
            }
            it->image = it->half;
            it->half = QImage();
            it->denominator *= 2;
            ++it;
        }
    }
    pendingFactor_ = 0;
    // A decode ahead that has not started is of no use for another photo. (A cancelled one is
    // never handed back: it no longer counts as under way.)
    if (!prefetchPath_.isEmpty() && prefetchPath_ != fullPathOf(photoIndex) && prefetch_.valid()) {
        prefetch_.cancel();
        decoding_.remove({prefetchPath_, prefetchDenominator_});
        prefetchPath_.clear();
    }
    if (fullTimer_)
        fullTimer_->start();
}

ImageWork::Ticket ViewerWindow::decodeForZoom(const QString& path, int denominator, ImageWork::Priority priority) {
    if (decoding_.contains({path, denominator}))
        return ImageWork::Ticket(); // on its way already
    decoding_.insert({path, denominator});
    return ImageWork::instance().submit<Full>(
        priority, this, [path, denominator] { return ZoomDecode::decode(path, denominator); },
        [this, path, denominator](Full f) { fullArrived(path, denominator, f); });
}

void ViewerWindow::fullArrived(const QString& path, int denominator, const Full& f) {
    decoding_.remove({path, denominator});
    if (path == prefetchPath_ && denominator == prefetchDenominator_)
        prefetchPath_.clear();
    if (!f.image.isNull()) {
        if (!photoSizes_.contains(path))
            photoSizes_.insert(path, f.size);
    }
    // Another photo is shown by now, or a finer picture is kept already.
    if (f.image.isNull() || path != fullPathOf(photoIndex)) {
        if (path == fullPathOf(photoIndex))
            pendingFactor_ = 0;
        return;
    }
    const auto kept = full_.constFind(path);
    if (kept == full_.cend() || f.denominator < kept->denominator)
        full_[path] = f;
    const Full& best = full_[path];
    // Drawn from this picture when it covers the factor waited for.
    if (pendingFactor_ > 0 && viewerDb && best.covers(pendingFactor_)) {
        const float factor = pendingFactor_;
        pendingFactor_ = 0;
        drawZoom(best, factor);
        ViewerPhotos::storeZoom(*viewerDb, orderIdOfShown(), shownId(), factor);
    }
    // Zooming has begun on this photo: the full size follows for the steps past one half.
    if (zoomShown_ && pendingFactor_ == 0)
        decodeAhead(path, 1);
}

qint64 ViewerWindow::zoomBytes() const {
    qint64 n = 0;
    for (const Full& f : full_)
        n += f.bytes();
    return n;
}

QSize ViewerWindow::photoSizeOf(const QString& path) {
    const auto known = photoSizes_.constFind(path);
    if (known != photoSizes_.cend())
        return *known;
    const QSize s = ZoomDecode::uprightSize(path);
    if (photoSizes_.size() > 64)
        photoSizes_.clear();
    if (s.isValid())
        photoSizes_.insert(path, s);
    return s;
}

void ViewerWindow::drawZoom(const Full& full, float factor) {
    drawZoomFrom(full.image, full.size.isValid() ? full.size : full.image.size(), factor, full.half);
}

void ViewerWindow::drawZoomFrom(const QImage& picture, QSize photo, float factor, const QImage& half) {
    const QSize target = FitZoom::zoomed(photo, factor);
    if (target.isEmpty() || picture.isNull())
        return;
    // A picture still on its way no longer replaces the zoomed one.
    showWhenReady_ = false;
    effectWhenReady_ = false;
    // The sharp picture of the same step goes exactly where its first frame is (dragged or not);
    // a new step is centred on the screen.
    const bool sameStep = img1->size() == target && img1->isVisible() && zoomShown_;
    const bool grey = sameStep && img1->grey();
    zoomShown_ = true;
    img1->setImage(picture, half);
    if (grey)
        img1->setGrey(true);
    if (!sameStep) {
        const QSize screen = Screen::size();
        img1->setGeometry(screen.width() / 2 - target.width() / 2, screen.height() / 2 - target.height() / 2,
                          target.width(), target.height());
    }
}

void ViewerWindow::ResetZoom(qlonglong photo) {
    if (!viewerDb)
        return;
    ViewerPhotos::resetZoom(*viewerDb, orderIdOfShown(), photo);
}

void ViewerWindow::CloseViewer() {
    turnAngle = 0;
    clearTurnFolder();
    ResetZoom(shownId());
    accept();
}

void ViewerWindow::Turn(bool left) {
    // From the decoded display copy; a picture not decoded yet cannot be turned.
    const QImage picture = pictures_.value(shownPath).image;
    if (photoIds.isEmpty() || picture.isNull())
        return;
    turnAngle += left ? 90 : -90;
    cv::Mat shown = matOf(picture);
    switch (turnAngle) {
    case 90:
    case -270:
    case 270:
    case -90: {
        // Turned in memory: no file is written and read back, and no JPEG generation is lost.
        cv::Mat back = Rotation::RotateImage(Rotation::ReduceForTurn(shown, Screen::size().height()), 90, true);
        if (back.empty())
            return;
        // A clockwise quarter is the counter-clockwise one turned by a further half turn.
        if (turnAngle == 270 || turnAngle == -90)
            cv::flip(back, back, -1);
        showPicture(fromMat(back));
        break;
    }
    case 180:
    case -180:
        cv::flip(shown, shown, -1);
        showPicture(fromMat(shown));
        break;
    default:
        turnAngle = 0;
        showPicture(fromMat(shown));
        break;
    }
}

void ViewerWindow::StartSlideshow() {
    const std::optional<SettingsRow> s = viewerDb ? SettingsRow::load(*viewerDb) : std::nullopt;
    bool ok = false;
    const int seconds = s ? s->stoptime.trimmed().toInt(&ok) : 0;
    if (!ok || seconds < 0) {
        Prompter::current().message(this, QStringLiteral("照片自动浏览时间间隔不是整数，请在系统设置中修改！"),
                                    QString());
        return;
    }
    const int interval = useEffects && seconds < 4 ? 4000 : seconds * 1000;
    // An interval of 0 would never step: the slideshow does not start.
    if (interval <= 0)
        return;
    tmr1->start(interval);
}

void ViewerWindow::tickSlideshow() {
    if (photoIndex >= photoIds.size() - 1) {
        tmr1->stop();
        Prompter::current().message(this, lastText(), QString());
        return;
    }
    PrepareNeighbour(photoIndex + 1);
    ++photoIndex;
    shownPath = pathAt(photoIndex);
    showName();
    ShowCounter(Counter::Next);
    forgetFullImage();
    showShown(useEffects);
}

void ViewerWindow::PlayEffect(const QImage& picture, int effect) {
    const QSize screen = Screen::size();
    effectPicture_ = picture;
    effect_ = effect >= 0 ? effect % TransitionEffects::Count
                          : TransitionEffects::pick(QDateTime::currentSecsSinceEpoch());
    img1->setGeometry((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2,
                      picture.width(), picture.height());
    img1->show();
    img1->setEffectFrame(picture, TransitionEffects::Frame());
    // A fixed time at the screen's pace, whatever the machine; the window stays responsive.
    effectStart_ = QDateTime::currentMSecsSinceEpoch();
    effectTimer_->start();
    effectFrame();
}

bool ViewerWindow::effectRunning() const {
    return effectTimer_->isActive();
}

void ViewerWindow::effectFrame() {
    const int steps = TransitionEffects::stepCount(effect_, effectPicture_.size());
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - effectStart_;
    if (steps <= 0 || elapsed >= EffectMilliseconds) {
        FinishEffect();
        return;
    }
    const int s = int((steps - 1) * elapsed / EffectMilliseconds);
    img1->setEffectFrame(effectPicture_, TransitionEffects::frame(effect_, s, effectPicture_.size()));
}

void ViewerWindow::FinishEffect() {
    if (!effectTimer_->isActive() && !img1->inEffect())
        return;
    effectTimer_->stop();
    img1->setImage(effectPicture_);
    effectPicture_ = QImage();
}

void ViewerWindow::openItems() {
    if (!viewerDb || photoIds.isEmpty())
        return;
    if (customerMode()) {
        Prompter::current().message(this, CustomerMode::refusedText(), QString());
        return;
    }
    ItemCatalogueWindow dlg(this);
    dlg.loadCatalogue(viewerDb);
    dlg.shownPhoto = {orderIdOfShown(), shownId(), shownName()};
    dlg.fromViewer = true;
    dlg.onAssigned = [this](qlonglong photo, int dragDelay) { itemAttached(photo, dragDelay); };
    dlg.exec();
}

void ViewerWindow::editRetouchItems() {
    if (!viewerDb || photoIds.isEmpty())
        return;
    if (customerMode()) {
        Prompter::current().message(this, CustomerMode::refusedText(), QString());
        return;
    }
    // A staff window: on the counter's screen.
    PhotoItemsDialog dlg(CustomerScreen::staffParent(this));
    dlg.editOrderId = orderIdOfShown();
    dlg.editPhotoId = shownId();
    dlg.SetViewer(this);
    dlg.FillItems(viewerDb);
    dlg.exec();
}

void ViewerWindow::keyPressEvent(QKeyEvent* e) {
    // Any key stops the slideshow and ends a transition effect.
    tmr1->stop();
    FinishEffect();
    ViewerKeys::dispatch(*e, ViewerKeys::Map::viewer(), *keysOverlay, [this] { ToggleKeys(); },
                         [this](ViewerKeys::Action a) { act(a); });
}

void ViewerWindow::act(ViewerKeys::Action action) {
    using A = ViewerKeys::Action;
    const std::pair<A, std::function<void()>> does[] = {
        {A::Close, [this] { CloseViewer(); }},
        {A::Next, [this] { showNext(); }},
        {A::Previous, [this] { showPrevious(); }},
        {A::First, [this] { showFirst(); }},
        {A::Last, [this] { showLast(); }},
        {A::Pick, [this] { Pick(); }},
        {A::Unpick, [this] { Unpick(); }},
        {A::Grey, [this] { showGrey(); }},
        {A::Restore, [this] { restorePicture(); }},
        {A::TurnLeft, [this] { Turn(true); }},
        {A::TurnRight, [this] { Turn(false); }},
        {A::ZoomIn, [this] { Zoom(true); }},
        {A::ZoomOut, [this] { Zoom(false); }},
        {A::CompareNext, [this] { compareWithNext(); }},
        {A::Slideshow, [this] { StartSlideshow(); }},
        {A::Items,
         [this] {
             panEnabled = false;
             openItems();
         }},
        {A::RetouchItems, [this] { editRetouchItems(); }},
    };
    for (const auto& [a, run] : does) {
        if (a == action) {
            run();
            return;
        }
    }
}

void ViewerWindow::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (dy != 0)
        Zoom(dy > 0);
    e->accept();
}

void ViewerWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ScrollBox1->setGeometry(rect());
    if (keysOverlay->isVisible())
        keysOverlay->setGeometry(rect());
    // Dragging starts a little after the viewer has its size, so the opening click does not move it.
    tmr2->start(200);
}
