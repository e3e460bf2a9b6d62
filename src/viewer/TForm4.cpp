/*
 * Runs the full-screen photo viewer: it steps through a list of display-copy paths for an order or
 * a category, shows each in a PictureView, and picks, unpicks, greys, turns, zooms and plays
 * slideshows with transition effects. photoList holds the paths and photoIndex the shown position;
 * shownPath, shownName and listNames must be kept in step with it. Slow work runs on the thread
 * pool: the next photo is read ahead (ahead_), a missing display copy is made by PrepareNeighbour,
 * and the full-size copy is decoded for zooming by decodeForZoom, whose result is dropped once
 * another photo is shown. LoadOrderPhotos and LoadCategoryPhotos dereference viewerDb, so
 * SetDatabase with a database comes first.
 */
#include "TForm4.h"

#include "FitZoom.h"
#include "PictureView.h"
#include "Rotation.h"
#include "TransitionEffects.h"
#include "Txpset.h"
#include "catalogue/TPicSet.h"
#include "ViewerPhotos.h"
#include "core/DbOP.h"
#include "core/DbResult.h"
#include "core/DisplayCopyOnDemand.h"
#include "core/Folders.h"
#include "core/Prompter.h"
#include "core/Screen.h"
#include "core/OpenOrder.h"
#include "core/PackageLine.h"
#include "shared/PhotoImage.h"
#include "core/SelectionHost.h"
#include "core/SettingsRow.h"
#include "shared/FolderTree.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QCoreApplication>
#include <QBuffer>
#include <QFileInfo>
#include <utility>
#include <QFutureWatcher>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <opencv2/imgproc.hpp>

namespace {

// The result is RGB32, so later steps (Grey's QRgb loops, matOf's four-channel view) can take each
// pixel as four bytes; a failed read gives a null image.
QImage readDisplayCopy(const QString& path) {
    QImageReader r(path);
    // Display copies are made upright already.
    r.setAutoTransform(false);
    return r.read().convertToFormat(QImage::Format_RGB32);
}

// A four-channel matrix is read as RGB32, whose little-endian byte order is OpenCV's BGRA; any
// other type is read as three-channel BGR. Both paths copy, so the image no longer points into m's
// buffer.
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
    // clone() gives the matrix pixels of its own, so it stays valid after the QImage whose bits it
    // first wraps is gone.
    return cv::Mat(rgb32.height(), rgb32.width(), CV_8UC4, const_cast<uchar*>(rgb32.constBits()),
                   static_cast<size_t>(rgb32.bytesPerLine()))
        .clone();
}

// Bold 16-pixel magenta text on a transparent background; mouse events pass through the label to
// what lies beneath.
QLabel* captionLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(16);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { color: #ff00ff; background: transparent; }"));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

// Frameless and kept on top; the dialog and ScrollBox1 are both filled black, so any area the
// picture does not cover is black.
TForm4::TForm4(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("图片播放"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setPalette(pal);
    ScrollBox1->setAutoFillBackground(true);
    img1 = new PictureView(ScrollBox1);
    img1->setObjectName(QStringLiteral("img1"));
    // Stays hidden until a picture is loaded and fitted; PrepareFullScreen or LoadCategoryPhotos
    // shows it.
    img1->hide();
    tpmc = captionLabel(this, "tpmc");
    sfxp = captionLabel(this, "sfxp");
    taocan = captionLabel(this, "taocan");
    taocan->hide();

    // forgetFullImage restarts this on every new photo, so the full-size decode starts only after
    // 300 ms on the same photo.
    fullTimer_ = new QTimer(this);
    fullTimer_->setSingleShot(true);
    fullTimer_->setInterval(300);
    connect(fullTimer_, &QTimer::timeout, this, [this] {
        // Looked at for a while: the full-size picture is decoded ahead, so zooming finds it ready.
        if (!viewerDb || photoList.isEmpty() || !isVisible())
            return;
        const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
        const QString full = QDir(order.copyFolder).filePath(shownName());
        // Skipped when that very file is already held at full scale (denominator 1).
        if (order.found && !(fullImagePath_ == full && zoomDenominator_ == 1 && !fullImage_.isNull()))
            decodeForZoom(full, 1);
    });
    // The slideshow timer, started by StartSlideshow and stopped by any key.
    tmr1 = new QTimer(this);
    connect(tmr1, &QTimer::timeout, this, &TForm4::tmr1Timer);
    effectTimer_ = new QTimer(this);
    // About 60 ticks a second; effectFrame chooses the frame from elapsed time, not from ticks
    // counted.
    effectTimer_->setInterval(16);
    connect(effectTimer_, &QTimer::timeout, this, &TForm4::effectFrame);
    tmr2 = new QTimer(this);
    // Single-shot: panning is allowed again only when it fires, after a resize or after the
    // picture-set dialog assigns.
    tmr2->setSingleShot(true);
    connect(tmr2, &QTimer::timeout, this, [this] { panEnabled = true; });

    connect(img1, &PictureView::pressed, this, [this](QPoint at) {
        // The press point is kept only while panning is allowed, so a drag measures from it.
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

TForm4::~TForm4() {
    if (ahead_.isValid())
        ahead_.waitForFinished();
}

QString TForm4::turnFolder() {
    return QDir(Folders::programFolder()).filePath(QStringLiteral("旋转临时存档"));
}

void TForm4::clearTurnFolder() {
    FolderTree::removeBelow(Folders::programFolder(), turnFolder());
}

QString TForm4::shownName() const {
    return shownName_;
}

void TForm4::setShownName(const QString& name) {
    shownName_ = name;
    tpmc->setText(name);
    tpmc->adjustSize();
}

// Follows a rename made elsewhere: the path keeps its folder and takes the new file name; an index
// outside the list leaves photoList unchanged.
void TForm4::photoRenamed(int index, const QString& newName) {
    if (index == photoIndex)
        setShownName(newName);
    if (index >= 0 && index < photoList.size())
        photoList[index] = QDir(QFileInfo(photoList[index]).path()).filePath(newName);
}

// photoFolder is taken from startPath here, so startPath must already hold the photo opened on;
// without a database there are no effects.
void TForm4::SetDatabase(DbOP* db) {
    viewerDb = db;
    turnAngle = 0;
    const std::optional<SettingsRow> s = db ? SettingsRow::load(*db) : std::nullopt;
    useEffects = s && s->texiao;
    photoFolder = QDir::toNativeSeparators(QFileInfo(startPath).path());
}

// UniqueConnection keeps repeated calls from connecting showPackage twice; the package text is
// shown at once, then follows textChanged.
void TForm4::SetMainWindow(SelectionHost* host) {
    mainWindow = host;
    if (host && host->order().isOpen())
        SetOrder(host->order().id());
    if (host) {
        connect(&host->package(), &PackageLine::textChanged, this, &TForm4::showPackage, Qt::UniqueConnection);
        showPackage(host->package().text());
    }
}

void TForm4::showPackage(const QString& text) {
    taocan->setText(text);
    taocan->adjustSize();
    // An empty package text hides the label.
    taocan->setVisible(!text.isEmpty());
}

void TForm4::SetOrder(const QString& orderId) {
    orderId_ = orderId;
}

QString TForm4::orderIdOfShown() {
    return orderId_;
}

// The opening picture is loaded but left hidden; unlike LoadCategoryPhotos it is neither fitted
// nor shown here, PrepareFullScreen does that.
void TForm4::LoadOrderPhotos(bool picked) {
    img1->setImage(loadEntry(startPath));
    img1->hide();
    setWindowTitle(fileNameOf(startPath).toUpper());
    photoList = ViewerPhotos::orderPhotos(*viewerDb, orderIdOfShown(), photoFolder, picked);
    locateStart();
}

void TForm4::LoadCategoryPhotos(const QString& category) {
    img1->setImage(loadEntry(startPath));
    img1->hide();
    setWindowTitle(fileNameOf(startPath).toUpper());
    photoList = ViewerPhotos::categoryPhotos(*viewerDb, orderIdOfShown(), photoFolder, category);
    locateStart();
    V2Click();
    img1->show();
}

void TForm4::locateStart() {
    // lastIndexOf: if startPath is listed twice, the later entry is the one shown.
    photoIndex = static_cast<int>(photoList.lastIndexOf(startPath));
    // The photo opened on has left this list meanwhile: it is shown all the same, first, so every
    // key acts on the photo that is seen.
    if (photoIndex < 0 && !startPath.isEmpty()) {
        photoList.prepend(startPath);
        photoIndex = 0;
    }
    // listNames keeps each entry's file name as the main window's list knows it, index for index
    // with photoList; SyncListCaption and RemoveListItem name list entries by it.
    listNames.clear();
    for (const QString& p : photoList)
        listNames << fileNameOf(p);
}

void TForm4::PrepareFullScreen() {
    const QSize screen = Screen::size();
    setGeometry(0, 0, screen.width(), screen.height());
    ScrollBox1->setGeometry(rect());
    shownPath = startPath;
    setShownName(fileNameOf(startPath));
    ShowCounter(Counter::Prepare);
    // The captions stand 30 px apart up from the screen's bottom: tpmc at 48, sfxp at 78, taocan
    // at 108.
    tpmc->move(20, screen.height() - 48);
    sfxp->move(20, screen.height() - 78);
    taocan->move(20, screen.height() - 108);
    tpmc->raise();
    sfxp->raise();
    taocan->raise();
    V2Click();
    img1->show();
    // Opened on a photo without its display copy: the small copy shows until it is made.
    PrepareNeighbour(photoIndex);
    decodeAhead();
}

// Looked up by shownName, not by the path at photoIndex.
bool TForm4::IsPicked() {
    if (photoList.isEmpty() || !viewerDb)
        return false;
    // A photo without a record counts as not picked.
    return ViewerPhotos::pickState(*viewerDb, orderIdOfShown(), shownName()) == ViewerPhotos::PickState::Picked;
}

void TForm4::ShowCounter(Counter style) {
    const bool picked = IsPicked();
    QString text;
    if (picked)
        text = style == Counter::Next ? QStringLiteral("已选照片   ") : QStringLiteral("已选照片  ");
    else
        text = style == Counter::Prepare ? QStringLiteral("未选照片  ") : QStringLiteral("未选照片   ");
    // The counter is one-based: photoIndex 0 in a list of 12 reads 1/12.
    sfxp->setText(text + QString::number(photoIndex + 1) + QLatin1Char('/') + QString::number(photoList.size()));
    sfxp->adjustSize();
}

// ahead_.result() waits for the read if it is still running; the future is then emptied so it is
// not used twice. A null read-ahead falls through to a normal read.
QImage TForm4::loadEntry(const QString& path) {
    if (path == aheadPath_ && ahead_.isValid()) {
        const QImage ready = ahead_.result();
        ahead_ = QFuture<QImage>();
        aheadPath_.clear();
        if (!ready.isNull())
            return ready;
    }
    if (QFileInfo::exists(path) || !viewerDb)
        return readDisplayCopy(path);
    // No display copy yet: the small copy, scaled to the screen, until the display copy is made.
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const QImage small = readDisplayCopy(QDir(order.littleFolder).filePath(fileNameOf(path)));
    if (small.isNull())
        return small;
    // Scaled up to fit the screen with its aspect kept: a 600x400 small copy on a 1920x1080 screen
    // becomes 1620x1080.
    return small.scaled(small.size().scaled(Screen::size(), Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

void TForm4::decodeAhead() {
    // Only the photo after the shown one is read ahead; a step backwards reads on demand.
    const int next = photoIndex + 1;
    if (next >= photoList.size())
        return;
    const QString path = photoList.at(next);
    if (path == aheadPath_)
        return;
    // At most one read-ahead runs: a pending one is waited for before it is replaced.
    if (ahead_.isValid())
        ahead_.waitForFinished();
    aheadPath_ = path;
    // Only a display copy that already exists is read ahead; a missing one is made when stepping.
    if (!QFileInfo::exists(path)) {
        ahead_ = QFuture<QImage>();
        aheadPath_.clear();
        return;
    }
    ahead_ = QtConcurrent::run(readDisplayCopy, path);
}

// V2Click fits img1 to the image it holds, so setImage must come before it.
void TForm4::showPicture(const QImage& image) {
    img1->hide();
    img1->setImage(image);
    V2Click();
    img1->show();
    img1->update();
}

void TForm4::ShowEntry(Counter style) {
    shownPath = photoList.value(photoIndex);
    showPicture(loadEntry(shownPath));
    setShownName(fileNameOf(shownPath));
    ShowCounter(style);
    // Drops the previous photo's zoom picture and restarts the 300 ms timer for this one.
    forgetFullImage();
    decodeAhead();
}

// Sends the main window the name the list still shows and the name shown now, so a rename made in
// the viewer reaches the list, then records the new name. sourceList 2 is the second list; any
// other value counts as list 1.
void TForm4::SyncListCaption() {
    if (photoIndex < 0 || photoIndex >= listNames.size())
        return;
    if (mainWindow)
        mainWindow->SyncListCaption(sourceList == 2 ? 2 : 1, listNames[photoIndex], shownName());
    listNames[photoIndex] = shownName();
}

void TForm4::PrepareNeighbour(int j) {
    if (!viewerDb || j < 0 || j >= photoList.size())
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const QString name = fileNameOf(photoList.at(j));
    // Nothing is done unless the display copy is needed.
    if (!order.found || !DisplayCopyOnDemand::needed(*viewerDb, order.id, order.displayFolder, name))
        return;
    const qlonglong id = DisplayCopyOnDemand::photoId(*viewerDb, order.id, name);
    // makingCopies_ holds the ids with a job running, so two requests for one photo start only one
    // job.
    if (id == 0 || makingCopies_.contains(id))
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
    auto* job = new QFutureWatcher<DisplayCopyOnDemand::Made>(owner);
    DbOP* db = viewerDb;
    const QPointer<TForm4> self(this);
    // On finish the id leaves makingCopies_ whatever the outcome; a failed job, or one without a
    // database, removes its temp file; otherwise place moves it in, and the picture is swapped
    // only while the viewer is still on that name, unturned, in the same folder.
    connect(job, &QFutureWatcherBase::finished, owner, [self, db, job, id, temp, displayFolder] {
        job->deleteLater();
        if (self)
            self->makingCopies_.remove(id);
        const DisplayCopyOnDemand::Made made = job->result();
        if (!made.ok || !db) {
            QFile::remove(temp);
            return;
        }
        const QString placed = DisplayCopyOnDemand::place(*db, id, displayFolder, temp, made.factor);
        // Still the photo on screen, as it stands: the display copy takes the small copy's place.
        if (self && !placed.isEmpty() && fileNameOf(placed) == self->shownName() && self->turnAngle == 0 &&
            QFileInfo(self->shownPath).path() == QFileInfo(placed).path())
            self->showPicture(readDisplayCopy(placed));
    });
    // The job captures copies of values only, not the viewer, so it can finish after the viewer is
    // gone.
    job->setFuture(QtConcurrent::run([copyFolder, name, temp, screen] {
        return DisplayCopyOnDemand::makeTemp(copyFolder, name, temp, screen);
    }));
}

void TForm4::step(int delta) {
    // The turn and the stored zoom of the photo being left are reset before the bounds checks, so
    // they are reset even when the step is refused at either end.
    turnAngle = 0;
    clearTurnFolder();
    ResetZoom(fileNameOf(photoList.value(photoIndex)));
    const int j = photoIndex + delta;
    if (j < 0) {
        Prompter::current().message(this, firstText(), QString());
        return;
    }
    if (j >= photoList.size()) {
        Prompter::current().message(this, lastText(), QString());
        return;
    }
    PrepareNeighbour(j);
    // Must run while photoIndex still names the photo being left.
    SyncListCaption();
    photoIndex = j;
    ShowEntry(delta < 0 ? Counter::Previous : Counter::Next);
}

void TForm4::btn3Click() {
    step(-1);
}

void TForm4::btn5Click() {
    step(1);
}

void TForm4::goTo(int j) {
    // j itself is not range-checked: GoFirst and GoLast pass 0 and size minus 1, which are valid
    // only because an empty list returns here.
    if (photoList.isEmpty())
        return;
    ResetZoom(fileNameOf(photoList.at(j)));
    photoIndex = j;
    turnAngle = 0;
    setShownName(fileNameOf(photoList.at(j)));
    ShowCounter(Counter::Previous);
    shownPath = photoList.at(j);
    PrepareNeighbour(j);
    showPicture(loadEntry(shownPath));
    decodeAhead();
}

void TForm4::GoFirst() {
    goTo(0);
}

void TForm4::GoLast() {
    goTo(static_cast<int>(photoList.size()) - 1);
}

void TForm4::Pick() {
    turnAngle = 0;
    if (!viewerDb || photoList.isEmpty())
        return;
    const QString name = shownName();
    if (!ViewerPhotos::pick(*viewerDb, orderIdOfShown(), name)) {
        // Picked already or without a record is no failure; the database refusing is.
        if (!viewerDb->lastFailureText().isEmpty())
            showDbFailure(this, *viewerDb);
        return;
    }
    // From list 2 the photo stays in the list and only the counter changes; from list 1 it leaves
    // the list and the viewer moves on, or stays on the last photo and says so.
    if (sourceList == 2) {
        ShowCounter(Counter::Next);
        return;
    }
    if (mainWindow)
        mainWindow->RemoveListItem(1, listNames.value(photoIndex, name));
    if (photoIndex < photoList.size() - 1) {
        ++photoIndex;
        ShowEntry(Counter::Next);
    } else {
        ShowCounter(Counter::Next);
        Prompter::current().message(this, lastText(), QString());
    }
}

void TForm4::Unpick() {
    turnAngle = 0;
    if (!viewerDb || photoList.isEmpty())
        return;
    if (!Prompter::current().question(this, QStringLiteral(" 确认删除？"), QStringLiteral("是否删除照片")))
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const QString name = shownName();
    // An unpicked photo gets a new name, u.newName; photoList keeps it at the same index under
    // photoFolder, so stepping back finds it under that name.
    const ViewerPhotos::Unpick u = ViewerPhotos::unpick(*viewerDb, order, name);
    // A refusal with a reason is shown as a warning; no change without a database failure is
    // silent.
    if (!u.error.isEmpty()) {
        Prompter::current().message(this, u.error, QStringLiteral("警告！"));
        return;
    }
    if (!u.changed) {
        if (!viewerDb->lastFailureText().isEmpty())
            showDbFailure(this, *viewerDb);
        return;
    }
    if (mainWindow)
        mainWindow->RemoveListItem(sourceList == 2 ? 2 : 1, listNames.value(photoIndex, name));
    photoList[photoIndex] = QDir(photoFolder).filePath(u.newName);
    if (photoIndex < listNames.size())
        listNames[photoIndex] = u.newName;
    if (photoIndex < photoList.size() - 1) {
        ++photoIndex;
        ShowEntry(Counter::Next);
    } else {
        Prompter::current().message(this, lastText(), QString());
        setShownName(u.newName);
        shownPath = photoList[photoIndex];
    }
}

void TForm4::Grey() {
    const QImage src = img1->image().convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return;
    QImage grey(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // A plain average of the three channels, not a weighted luma: (200 + 100 + 30) / 3 =
            // 110. Only the picture on screen changes; the file is untouched and the next load
            // shows colour again.
            const int g = (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3;
            out[x] = qRgb(g, g, g);
        }
    }
    img1->setImage(grey);
}

void TForm4::Reload() {
    if (photoList.isEmpty())
        return;
    // Reads the display copy afresh, bypassing loadEntry's read-ahead and small-copy fallback;
    // PrepareNeighbour starts making it first if it is missing.
    shownPath = photoList.value(photoIndex);
    PrepareNeighbour(photoIndex);
    showPicture(readDisplayCopy(shownPath));
}

void TForm4::V2Click() {
    const QRect r = FitZoom::fit(img1->image().size(), ScrollBox1->size());
    img1->setGeometry(r);
}

void TForm4::Zoom(bool in) {
    if (!viewerDb)
        return;
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*viewerDb, orderIdOfShown());
    const QString name = shownName();
    float z = 0;
    // The step starts from the factor stored for this photo; a photo without a stored factor is
    // not zoomed.
    if (!ViewerPhotos::storedZoom(*viewerDb, order.id, name, &z))
        return;
    const FitZoom::Step s = FitZoom::step(z, in);
    if (!s.ok) {
        Prompter::current().message(this, s.refusal, QString());
        return;
    }
    const QString full = QDir(order.copyFolder).filePath(name);
    // The coarsest DCT scale that still covers the factor: 1/2 covers factors up to 0.5.
    int denominator = 1;
    // Factor 0.3: 1/8 and 1/4 are below it, 1/2 covers it, so denominator 2; factor 0.1 gives 8
    // and 0.8 stays at 1.
    for (const int d : {8, 4, 2}) {
        if (s.factor <= 1.0f / float(d)) {
            denominator = d;
            break;
        }
    }
    // A held picture decoded at the same or a finer scale serves at once: one held at 1/2 serves a
    // request for 1/4.
    if (fullImagePath_ == full && !fullImage_.isNull() && zoomDenominator_ <= denominator) {
        drawZoom(s.factor);
        ViewerPhotos::storeZoom(*viewerDb, order.id, name, s.factor);
        return;
    }
    // Decoded off the window thread; the step is drawn when the picture arrives.
    pendingFactor_ = s.factor;
    decodeForZoom(full, denominator);
}

void TForm4::forgetFullImage() {
    fullImage_ = QImage();
    fullImagePath_.clear();
    fullSize_ = QSize();
    // Zeroing the pending factor keeps a decode that lands later from drawing a zoom on the next
    // photo.
    pendingFactor_ = 0;
    if (fullTimer_)
        fullTimer_->start();
}

void TForm4::decodeForZoom(const QString& path, int denominator) {
    if (decodingPath_ == path && decodingDenominator_ != 0 && decodingDenominator_ <= denominator)
        return; // on its way already, at least as fine
    decodingPath_ = path;
    decodingDenominator_ = denominator;
    auto* job = new QFutureWatcher<std::pair<QImage, QSize>>(this);
    connect(job, &QFutureWatcherBase::finished, this, [this, job, path, denominator] {
        job->deleteLater();
        // Cleared only while it still names this job, so a newer request keeps its own marker.
        if (decodingPath_ == path && decodingDenominator_ == denominator) {
            decodingPath_.clear();
            decodingDenominator_ = 0;
        }
        const auto [picture, size] = job->result();
        // Another photo is shown by now, or a finer picture is kept already.
        if (picture.isNull() || fileNameOf(path) != shownName())
            return;
        // The held picture is replaced only by another path or a finer scale: a 1/2 result does
        // not replace a held 1/1.
        if (fullImagePath_ != path || fullImage_.isNull() || denominator < zoomDenominator_) {
            fullImage_ = picture;
            fullImagePath_ = path;
            zoomDenominator_ = denominator;
            fullSize_ = size;
        }
        if (pendingFactor_ > 0 && viewerDb) {
            const float factor = pendingFactor_;
            pendingFactor_ = 0;
            drawZoom(factor);
            ViewerPhotos::storeZoom(*viewerDb, orderIdOfShown(), shownName(), factor);
        }
    });
    job->setFuture(QtConcurrent::run([path, denominator] {
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const cv::Mat m = decodeUprightForScreen(bytes, denominator);
        if (!m.empty()) {
            const std::optional<JpegInfo> info = readJpegInfo(bytes);
            const QImage picture(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_RGB32);
            // The size kept is the photo's full upright size from its JPEG header when that reads,
            // not the reduced decoded size, so drawZoom measures factors against the whole photo.
            return std::make_pair(picture.copy(), info ? info->upright() : picture.size());
        }
        // Not a JPEG: Qt's reader, turned by the EXIF orientation as the copies are.
        QBuffer in;
        in.setData(bytes);
        QImageReader reader(&in);
        reader.setAutoTransform(true);
        const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
        return std::make_pair(picture, picture.size());
    }));
}

void TForm4::drawZoom(float factor) {
    // The target is measured from the whole photo's size, falling back to the decoded picture's.
    const QSize target = FitZoom::zoomed(fullSize_.isValid() ? fullSize_ : fullImage_.size(), factor);
    if (target.isEmpty() || fullImage_.isNull())
        return;
    QImage rendered;
    // If the target has no more pixels than the held picture, say 1500x1000 from 3000x2000, it is
    // shrunk here by area averaging; a larger target is painted from the held picture by
    // PictureView.
    if (qint64(target.width()) * target.height() <= qint64(fullImage_.width()) * fullImage_.height()) {
        const cv::Mat src(fullImage_.height(), fullImage_.width(), CV_8UC4, const_cast<uchar*>(fullImage_.constBits()),
                          static_cast<size_t>(fullImage_.bytesPerLine()));
        cv::Mat dst;
        cv::resize(src, dst, cv::Size(target.width(), target.height()), 0, 0, cv::INTER_AREA);
        // copy() detaches the image from dst, whose buffer is freed when dst goes out of scope.
        rendered = QImage(dst.data, dst.cols, dst.rows, static_cast<qsizetype>(dst.step), QImage::Format_RGB32).copy();
    } else {
        // Larger than the decoded picture: drawn from it as it is painted.
        rendered = fullImage_;
    }
    const QSize screen = Screen::size();
    img1->setImage(rendered);
    // Centred on the screen, so a zoomed picture larger than the screen overhangs every edge
    // equally.
    img1->setGeometry(screen.width() / 2 - target.width() / 2, screen.height() / 2 - target.height() / 2,
                      target.width(), target.height());
}

void TForm4::ResetZoom(const QString& name) {
    if (!viewerDb)
        return;
    ViewerPhotos::resetZoom(*viewerDb, orderIdOfShown(), name);
}

void TForm4::CloseViewer() {
    turnAngle = 0;
    clearTurnFolder();
    // Resets the zoom and syncs the list caption for the photo on screen before the dialog closes.
    ResetZoom(shownName());
    SyncListCaption();
    accept();
}

void TForm4::Turn(bool left) {
    // The angle adds up in quarter turns and each call starts again from the unturned display
    // copy: L then L gives 180, a half turn of the original. A fourth L reaches 360, which the
    // default case resets to 0 and shows upright.
    turnAngle += left ? 90 : -90;
    if (photoList.isEmpty())
        return;
    cv::Mat shown = matOf(readDisplayCopy(photoList.value(photoIndex)));
    if (shown.empty())
        return;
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

void TForm4::StartSlideshow() {
    const std::optional<SettingsRow> s = viewerDb ? SettingsRow::load(*viewerDb) : std::nullopt;
    bool ok = false;
    const int seconds = s ? s->stoptime.trimmed().toInt(&ok) : 0;
    // The setting must be a whole number of seconds, zero or more.
    if (!ok || seconds < 0) {
        Prompter::current().message(this, QStringLiteral("照片自动浏览时间间隔不是整数，请在系统设置中修改！"),
                                    QString());
        return;
    }
    // With effects on, anything under 4 s becomes 4 s: 0 or 2 gives 4000 ms, 6 gives 6000 ms;
    // without effects 0 gives an interval of 0.
    const int interval = useEffects && seconds < 4 ? 4000 : seconds * 1000;
    // An interval of 0 would never step: the slideshow does not start.
    if (interval <= 0)
        return;
    tmr1->start(interval);
}

void TForm4::tmr1Timer() {
    // The slideshow ends on the last photo and says so.
    if (photoIndex >= photoList.size() - 1) {
        tmr1->stop();
        Prompter::current().message(this, lastText(), QString());
        return;
    }
    // Same order as step: make the next copy if needed, sync the caption while photoIndex is still
    // the old photo, then advance.
    PrepareNeighbour(photoIndex + 1);
    SyncListCaption();
    ++photoIndex;
    shownPath = photoList.value(photoIndex);
    const QImage picture = loadEntry(shownPath);
    if (useEffects) {
        PlayEffect(picture);
    } else {
        showPicture(picture);
    }
    setShownName(fileNameOf(shownPath));
    ShowCounter(Counter::Next);
    forgetFullImage();
    decodeAhead();
}

void TForm4::PlayEffect(const QImage& picture, int effect) {
    const QSize screen = Screen::size();
    effectPicture_ = picture;
    // A given effect number wraps at Count, so Count + 1 plays effect 1; a negative one picks by
    // the current second.
    effect_ = effect >= 0 ? effect % TransitionEffects::Count
                          : TransitionEffects::pick(QDateTime::currentSecsSinceEpoch());
    img1->setGeometry((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2,
                      picture.width(), picture.height());
    img1->show();
    // An empty frame copies nothing and has no ellipse, so the picture area starts black.
    img1->setEffectFrame(picture, TransitionEffects::Frame());
    // A fixed time at the screen's pace, whatever the machine; the window stays responsive.
    effectStart_ = QDateTime::currentMSecsSinceEpoch();
    effectTimer_->start();
    effectFrame();
}

bool TForm4::effectRunning() const {
    return effectTimer_->isActive();
}

void TForm4::effectFrame() {
    const int steps = TransitionEffects::stepCount(effect_, effectPicture_.size());
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - effectStart_;
    if (steps <= 0 || elapsed >= EffectMilliseconds) {
        FinishEffect();
        return;
    }
    // If EffectMilliseconds is 1000 and the effect has 50 steps, 400 ms in gives step 49 * 400 /
    // 1000 = 19. Once time is up, or the effect has no steps, the plain picture is set.
    const int s = int((steps - 1) * elapsed / EffectMilliseconds);
    img1->setEffectFrame(effectPicture_, TransitionEffects::frame(effect_, s, effectPicture_.size()));
}

void TForm4::FinishEffect() {
    // Does nothing when no effect is running or shown, so keyPressEvent can call it on every key;
    // otherwise the final picture replaces the effect frame at once.
    if (!effectTimer_->isActive() && !img1->inEffect())
        return;
    effectTimer_->stop();
    img1->setImage(effectPicture_);
    effectPicture_ = QImage();
}

void TForm4::OpenPicSet() {
    if (!viewerDb || photoList.isEmpty())
        return;
    TPicSet dlg(this);
    dlg.loadCatalogue(viewerDb);
    dlg.shownPhotoPath = QDir(photoFolder).filePath(shownName());
    dlg.shownOrderId = orderIdOfShown();
    dlg.fromViewer = true;
    // photoIndex is captured when the dialog opens; the callback writes the moved photo's path
    // into that entry and allows panning again after dragDelay ms, since F1 turned it off.
    dlg.onAssigned = [this, index = photoIndex](const QString& newPath, const QString& newName, int dragDelay) {
        startPath = newPath;
        setShownName(newName);
        if (index >= 0 && index < photoList.size())
            photoList[index] = newPath;
        shownPath = newPath;
        update();
        tmr2->start(dragDelay);
    };
    dlg.exec();
}

void TForm4::OpenItemEditor() {
    if (!viewerDb || photoList.isEmpty())
        return;
    Txpset dlg(this);
    dlg.editIndex = photoIndex;
    dlg.SetViewer(this);
    dlg.editOrderId = orderIdOfShown();
    // Both names start as the shown name.
    dlg.oldName = dlg.newName = shownName();
    dlg.FillItems(viewerDb);
    dlg.exec();
}

void TForm4::keyPressEvent(QKeyEvent* e) {
    // Any key stops the slideshow and ends a running transition before acting, so the action below
    // applies to a fully shown picture.
    tmr1->stop();
    FinishEffect();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Escape:
        CloseViewer();
        break;
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
        btn5Click();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        btn3Click();
        break;
    case Qt::Key_Home:
        GoFirst();
        break;
    case Qt::Key_End:
        GoLast();
        break;
    case Qt::Key_Delete:
        Unpick();
        break;
    case Qt::Key_B:
        Grey();
        break;
    case Qt::Key_L:
        Turn(true);
        break;
    case Qt::Key_N:
        Reload();
        break;
    case Qt::Key_R:
        Turn(false);
        break;
    case Qt::Key_S:
        Pick();
        break;
    case Qt::Key_F1:
        panEnabled = false;
        OpenPicSet();
        break;
    case Qt::Key_F7:
        StartSlideshow();
        break;
    case Qt::Key_F8:
        OpenItemEditor();
        break;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        // Plus and minus from the keypad are ignored; only the main keyboard zooms.
        if (!keypad)
            Zoom(true);
        break;
    case Qt::Key_Minus:
        if (!keypad)
            Zoom(false);
        break;
    default:
        break;
    }
}

void TForm4::wheelEvent(QWheelEvent* e) {
    // One zoom step per wheel event whatever its size; a turn away from the user zooms in.
    const int dy = e->angleDelta().y();
    if (dy != 0)
        Zoom(dy > 0);
    e->accept();
}

void TForm4::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ScrollBox1->setGeometry(rect());
    // Dragging starts a little after the viewer has its size, so the opening click does not move it.
    tmr2->start(200);
}
