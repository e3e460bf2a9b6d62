/*
 * A frameless, always-on-top dialog showing up to MaxPhotos photos of an order side by side, all
 * sharing one CompareZoom, where the user can pick, unpick, file under a category and grey out the
 * active pane. Each Pane holds its record read from the database, its box, picture and caption
 * widgets, and two pool loads. requestPicture decodes the display copy, or the small copy scaled
 * to the pane until a display copy exists. sharpen decodes a finer picture from copyFolder once
 * zooming asks for more pixels. relayout places panes through ComparePanes, then placePictures
 * positions each picture by the shared zoom and calls sharpen. In group mode showGroup splits the
 * ids into pages and showPage rebuilds the panes; edits reach the PhotoModel through changedHere
 * and come back through followModel.
 */
#include "ui/compare/CompareView.h"
#include "ui/common/CustomerScreen.h"
#include "ui/viewer/KeysOverlay.h"

#include "ui/viewer/PictureView.h"
#include "ui/viewer/ViewerWindow.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/OutlinedLabel.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/Screen.h"
#include "platform/RemoveToken.h"
#include "orders/PhotoCaption.h"
#include "orders/PhotoModel.h"
#include "orders/PhotoRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Around the panes, so the active pane's frame is seen whole at the screen's edge too.
constexpr int Margin = 4;
// frameRect grows the pane by FrameWidth / 2 + 1, so this pen is drawn in the gap, not over the
// picture.
constexpr int FrameWidth = 3;
// The group's line above the panes: as high as a caption.
constexpr int LineHeight = ComparePanes::CaptionHeight;

const QColor& captionColour() {
    static const QColor c(0xff, 0x00, 0xff);
    return c;
}

QFont captionFont(QFont f) {
    f.setBold(true);
    f.setPixelSize(16);
    return f;
}

const QColor& placeholderColour() {
    static const QColor c(32, 32, 32);
    return c;
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

// What the pool hands back: the image and whether it is the small copy. resetAll and sharpen treat
// a small copy as one a finer picture can replace.
struct Decoded {
    QImage image;
    bool small = false;
};

// A failed read gives a null image, and converting it stays null; callers test isNull.
QImage readUpright(const QString& path) {
    QImageReader r(path);
    // Display and small copies are made upright already.
    r.setAutoTransform(false);
    return r.read().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The order matters. Panes are added and laid out before pictures are asked for, the keys overlay
// is created after the panes so it stacks above them, and the failure box comes last, over a built
// window.
CompareView::CompareView(DbOP& db, const ViewerPhotos::Order& order, const QList<qlonglong>& ids,
                         const QList<qlonglong>& following, const QString& categoryId, PhotoModel* photos,
                         QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), db_(db), order_(order),
      photos_(photos), following_(following), categoryId_(categoryId) {
    setObjectName(QStringLiteral("CompareView"));
    setWindowTitle(QStringLiteral("照片对比"));
    setBackground(this, Qt::black);
    setAutoFillBackground(true);
    // The pane under the mouse is the active one, without a button pressed.
    setMouseTracking(true);
    // Laid out for the screen from the start: the small copies are scaled to their panes.
    resize(Screen::size());
    groupLine_ = new OutlinedLabel(captionColour(), this);
    groupLine_->setObjectName(QStringLiteral("groupLine"));
    groupLine_->setFont(captionFont(groupLine_->font()));
    groupLine_->setAlignment(Qt::AlignCenter);
    groupLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    groupLine_->hide();
    // A photo without a record is skipped silently. Only a query that failed with failure text
    // counts as a failure.
    bool failed = false;
    for (const qlonglong id : ids) {
        if (int(panes_.size()) >= MaxPhotos)
            break;
        if (!addPane(id) && !db_.lastFailureText().isEmpty())
            failed = true;
    }
    // Before this, the panes' rects are empty, and requestPicture would scale small copies to the
    // whole screen.
    relayout();
    for (int i = 0; i < int(panes_.size()); ++i)
        requestPicture(i);
    keysOverlay = new KeysOverlay(this);
    if (photos_) {
        connect(photos_, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                    // An empty roles list means every role changed. Names and pick states change
                    // the panes showing those rows.
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                        roles.contains(PhotoModel::PickedRole))
                        followModel(from.row(), to.row());
                    // What the order's names share changed: every caption follows.
                    if (roles.contains(PhotoModel::SharedHeadRole))
                        for (int i = 0; i < int(panes_.size()); ++i)
                            showCaption(i);
                });
        // After a reset every row may differ, so all are compared. With no rows, last is -1 and no
        // pane matches.
        connect(photos_, &QAbstractItemModel::modelReset, this,
                [this] { followModel(0, photos_->rowCount() - 1); });
    }
    if (failed)
        showDbFailure(this, db_);
}

CompareView::~CompareView() {
    // Pictures still on their way are of no use any more.
    for (const Pane& p : panes_) {
        p.loading.cancel();
        p.sharpLoading.cancel();
    }
}

// Each callback also checks that the pane index still exists and holds the same id. A load
// finishing after this finds no pane, or a new pane with another id, and does nothing.
void CompareView::removePanes() {
    for (const Pane& p : panes_) {
        p.loading.cancel();
        p.sharpLoading.cancel();
        delete p.box; // and its picture
        delete p.caption;
    }
    panes_.clear();
    // No index may point past the emptied list; active_ 0 is checked through activeOk before use.
    active_ = 0;
    dragPane_ = -1;
}

// An empty group gives no pages, so showPage(0) shows no panes. A lone photo gets one page of 1.
void CompareView::showGroup(const QList<qlonglong>& group, qlonglong sharpest) {
    group_ = group;
    sharpest_ = sharpest;
    pageSizes_ = ComparePanes::pageSizes(int(group.size()));
    // A lone photo is no group to turn pages in, but is shown all the same.
    if (pageSizes_.isEmpty() && !group.isEmpty())
        pageSizes_ = {int(group.size())};
    // The line's visibility also changes panesArea, which relayout inside showPage uses.
    groupLine_->setVisible(inGroup());
    showPage(0);
}

// Stops at the last page; with one page nothing happens.
void CompareView::nextPage() {
    if (page_ + 1 < pageCount())
        showPage(page_ + 1);
}

void CompareView::previousPage() {
    if (page_ > 0 && inGroup())
        showPage(page_ - 1);
}

// Rebuilds from scratch: every old pane, load and zoom goes, then the page's photos are added and
// laid out as in the constructor.
void CompareView::showPage(int page) {
    removePanes();
    zoom_.reset();
    page_ = page;
    // The page's first photo comes after all earlier pages. Example: sizes {4, 3}, page 1: first
    // 4, count 3, so group_[4..6].
    int first = 0;
    for (int i = 0; i < page && i < pageSizes_.size(); ++i)
        first += pageSizes_[i];
    // A page past the list gives count 0 and no panes.
    const int count = page < pageSizes_.size() ? pageSizes_[page] : 0;
    bool failed = false;
    for (const qlonglong id : group_.mid(first, count))
        if (!addPane(id) && !db_.lastFailureText().isEmpty())
            failed = true;
    // The line names pages only when there are several.
    if (pageCount() > 1)
        groupLine_->setText(QStringLiteral("相似照片：第 %1/%2 页，共 %3 张（PgUp / PgDn 翻页）")
                                .arg(page_ + 1)
                                .arg(pageCount())
                                .arg(group_.size()));
    else
        groupLine_->setText(QStringLiteral("相似照片：共 %1 张").arg(group_.size()));
    relayout();
    for (int i = 0; i < int(panes_.size()); ++i)
        requestPicture(i);
    // The new panes came after the keys overlay: it stays on top of them.
    keysOverlay->raise();
    update(); // the old frame goes
    if (failed)
        showDbFailure(this, db_);
}

// False when the query fails, when the photo has no row in this order, or when a category query
// fails; db_.lastFailureText tells a failure from a missing row. The categories are cleared first
// and rebuilt from the tokens of picleibie.
bool CompareView::readRecord(Pane& p) {
    const DbRows rows = db_.query(
        QStringLiteral("select littlename, isselect, picleibie from picsave where ID = ? and cusinfoID = ?"),
        {p.id, order_.id});
    // A query object that tests false failed; Eof means no matching row.
    if (!rows || rows.Eof())
        return false;
    p.name = rows.field(QStringLiteral("littlename"));
    p.picked = rows.flag(QStringLiteral("isselect"));
    const QStringList tokens = TokensOf(rows.field(QStringLiteral("picleibie")));
    p.categories.clear();
    for (const QString& t : tokens) {
        const DbRows category =
            db_.query(QStringLiteral("select lbname from cplb where lbID = ?"), {t.toLongLong()});
        // A failed category query stops the whole read with false.
        if (!category)
            return false;
        // A category deleted since stays out of the caption.
        if (!category.Eof())
            p.categories << category.field(QStringLiteral("lbname"));
    }
    return true;
}

// False when readRecord fails, and then no widgets are made. On success the pane is appended last,
// so its index is the old size.
bool CompareView::addPane(qlonglong id) {
    Pane p;
    p.id = id;
    if (!readRecord(p))
        return false;
    // Only the header: the pixels are decoded on the pool.
    p.photo = QImageReader(displayPath(p)).size();
    // No display copy yet: the small copy's header. If neither gives a size, layout counts it as
    // 3:2 until the decoded image arrives.
    if (!p.photo.isValid())
        p.photo = QImageReader(QDir(order_.littleFolder).filePath(p.name)).size();
    // The box fills the pane with dark grey until the picture arrives; its child view is clipped
    // to the pane.
    p.box = new QWidget(this);
    p.box->setAttribute(Qt::WA_TransparentForMouseEvents);
    p.box->setAutoFillBackground(true);
    setBackground(p.box, placeholderColour());
    // Mouse events pass through box, view and caption to the dialog, where paneAt finds the pane.
    p.view = new PictureView(p.box);
    p.view->setAttribute(Qt::WA_TransparentForMouseEvents);
    p.view->hide();
    p.caption = new OutlinedLabel(captionColour(), this);
    // The name numbers panes from 1, matching the caption numbers.
    p.caption->setObjectName(QStringLiteral("caption%1").arg(panes_.size() + 1));
    p.caption->setFont(captionFont(p.caption->font()));
    p.caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    p.box->show();
    p.caption->show();
    panes_.push_back(p);
    // Called after push_back because showCaption looks the pane up by index.
    showCaption(int(panes_.size()) - 1);
    return true;
}

QString CompareView::displayPath(const Pane& p) const {
    return QDir(order_.displayFolder).filePath(p.name);
}

// The model row is read again from the database so other views show the change.
void CompareView::changedHere(const Pane& p) {
    changed_.insert(p.id);
    if (photos_)
        photos_->refresh(db_, p.id);
}

// Only panes whose rows lie in first..last are looked at. A pane whose photo is not in the model
// gets a negative row and is skipped, since first is 0 or more.
void CompareView::followModel(int first, int last) {
    for (int i = 0; i < int(panes_.size()); ++i) {
        Pane& p = panes_[size_t(i)];
        const int row = photos_->rowOfId(p.id);
        if (row < first || row > last)
            continue;
        const PhotoItem& item = photos_->at(row);
        if (item.name == p.name && item.picked == p.picked)
            continue;
        // Only a rename needs a new load; a pick change only needs the caption.
        const bool renamed = item.name != p.name;
        p.name = item.name;
        p.picked = item.picked;
        showCaption(i);
        // A picture still on its way was asked for under the old name.
        if (renamed && p.onItsWay)
            requestPicture(i);
    }
}

// Builds "number  name  pick state  categories", elided to the pane's width; the full text goes
// into the tooltip.
void CompareView::showCaption(int pane) {
    const Pane& p = panes_[size_t(pane)];
    const QString number = QString::number(pane + 1) + QStringLiteral("  ");
    // The sharpest of a group has the mark in front: it reads first; the number still says its key.
    const QString lead = inGroup() && p.id == sharpest_ ? sharpestMark() + number : number;
    const QString status = QStringLiteral("  ") + (p.picked ? QStringLiteral("已选照片") : QStringLiteral("未选照片"));
    const QString kinds =
        p.categories.isEmpty() ? QString() : QStringLiteral("  类别：") + p.categories.join(QStringLiteral("、"));
    // The number and the pick state stay whole; the name gets what is left of the pane's width, at
    // least half of it (a long list of categories is cut first), and leaves out what the order's
    // names share first.
    const QFontMetrics fm(p.caption->font());
    // Before layout a pane has no rect, so the screen's width stands in.
    const int width = p.rect.isEmpty() ? Screen::size().width() : p.rect.width();
    // The room left for the name and the categories, after the number, the status and the outline
    // on both sides.
    const int room = width - fm.horizontalAdvance(lead + status) - 2 * OutlinedLabel::Outline;
    // The categories get at most half the room, rounded up. Example: room 240 allows 120, and the
    // name gets 240 minus the width actually shown.
    const QString shownKinds = fm.elidedText(kinds, Qt::ElideRight, std::max(0, room - room / 2));
    const int nameRoom = room - fm.horizontalAdvance(shownKinds);
    // The model's shared part of the names when the photo is in the model; otherwise what the
    // panes' own names share.
    const PhotoCaption::Shared shared = photos_ && photos_->rowOfId(p.id) >= 0 ? photos_->shared() : sharedOfPanes();
    const QString name = PhotoCaption::caption(
        p.name, shared, [&](const QString& text) { return fm.horizontalAdvance(text) <= nameRoom; });
    p.caption->setText(lead + name + status + shownKinds);
    // The tooltip keeps the full name and every category.
    p.caption->setToolTip(lead + p.name + status + kinds);
}

PhotoCaption::Shared CompareView::sharedOfPanes() const {
    QStringList names;
    for (const Pane& p : panes_)
        names << p.name;
    return PhotoCaption::sharedOf(names);
}

bool CompareView::event(QEvent* e) {
    // The captions let the mouse through to the panes: their tooltips are shown from here.
    if (e->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(e)->pos();
        for (const Pane& p : panes_) {
            if (p.caption->geometry().contains(at)) {
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), p.caption->toolTip(), this);
                return true;
            }
        }
        // Outside every caption no tooltip shows. Returning true also keeps QDialog from showing
        // one of its own.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QDialog::event(e);
}

// onItsWay stays true until the callback runs, even when it brings no image.
void CompareView::requestPicture(int pane) {
    Pane& p = panes_[size_t(pane)];
    // A load asked for earlier is cancelled; the pane's current name decides what is read.
    p.loading.cancel();
    p.onItsWay = true;
    const QString path = displayPath(p);
    // The paths and the pane's size are fixed here; the pool only reads files.
    const QString small =
        order_.littleFolder.isEmpty() ? QString() : QDir(order_.littleFolder).filePath(p.name);
    const QSize fit = ComparePanes::fitted(p.rect.isEmpty() ? Screen::size() : p.rect.size(), p.photo);
    const qlonglong id = p.id;
    p.loading = ImageWork::instance().submit<Decoded>(
        ImageWork::Priority::Now, this,
        [path, small, fit] {
            Decoded d;
            d.image = readUpright(path);
            // A display copy read, or no small-copy folder: that result, null or not, goes back.
            if (!d.image.isNull() || small.isEmpty())
                return d;
            // No display copy yet: the small copy, scaled to the pane, until the display copy is made.
            const QImage s = readUpright(small);
            if (s.isNull())
                return d;
            // The small copy is only scaled up. One wider than the fit is kept as it is and scaled
            // by the view.
            d.image =
                fit.width() > s.width() ? s.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation) : s;
            d.small = true;
            return d;
        },
        [this, pane, id](Decoded d) {
            // The pane list may have been rebuilt by showPage or removePanes meanwhile; the index
            // must still hold the same photo.
            if (pane >= int(panes_.size()) || panes_[size_t(pane)].id != id)
                return;
            Pane& arrived = panes_[size_t(pane)];
            arrived.onItsWay = false;
            if (d.image.isNull())
                return;
            arrived.small = d.small;
            arrived.display = d.image;
            // A new display picture replaces any finer one shown; sharpen, run from placePictures,
            // shows it again if still needed.
            arrived.sharpShown = false;
            arrived.view->setImage(d.image);
            arrived.view->setGrey(arrived.grey);
            // From placeholder grey to black, the background around a picture smaller than its
            // pane.
            setBackground(arrived.box, Qt::black);
            // A photo whose header told no size: the panes are laid out again with the one decoded.
            if (!arrived.photo.isValid() && !d.small) {
                arrived.photo = d.image.size();
                relayout();
            } else {
                placePictures();
            }
            arrived.view->show();
        });
}

// Moves the window onto the screen it should fill, then lays the panes out for that size.
void CompareView::PrepareFullScreen() {
    CustomerScreen::placeFullScreen(this);
    relayout();
}

// Each pane's caption is set again because its width may change the elision.
void CompareView::relayout() {
    QList<QSize> sizes;
    for (const Pane& p : panes_)
        sizes << p.photo;
    const QRect area = panesArea();
    if (inGroup())
        groupLine_->setGeometry(Margin, Margin, width() - 2 * Margin, LineHeight);
    // The rects are relative to the area and are moved into the dialog's coordinates below.
    const QList<QRect> rects = ComparePanes::layout(area.size(), sizes);
    // If the area is too small for any grid, layout returns no rects and the panes keep their old
    // ones.
    for (int i = 0; i < int(panes_.size()) && i < rects.size(); ++i) {
        Pane& p = panes_[size_t(i)];
        p.rect = rects[i].translated(area.topLeft());
        p.box->setGeometry(p.rect);
        p.caption->setGeometry(ComparePanes::captionRect(p.rect));
        showCaption(i);
    }
    // The shared centre is clamped against the active pane only.
    if (!panes_.empty() && activeOk())
        zoom_.clampTo(panes_[size_t(active_)].rect.size(), panes_[size_t(active_)].photo);
    placePictures();
    update(); // the frame moves with the panes
}

// The margin on every side leaves room for the active pane's frame at the screen's edge.
QRect CompareView::panesArea() const {
    QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);
    // The line keeps a margin to the panes too: the top panes' frames stay clear of it.
    if (inGroup())
        area.setTop(area.top() + LineHeight + Margin);
    return area;
}

// One shared zoom, but each pane's rect comes from its own pane size and photo size.
void CompareView::placePictures() {
    for (Pane& p : panes_)
        p.view->setGeometry(zoom_.pictureRect(p.rect.size(), p.photo));
    for (int i = 0; i < int(panes_.size()); ++i)
        sharpen(i);
}

// Keeps a finer picture than the display copy only while zoomed in. At the fit, or with no display
// copy, it goes back to the display copy and drops the finer picture and its load.
void CompareView::sharpen(int pane) {
    Pane& p = panes_[size_t(pane)];
    if (zoom_.factor <= CompareZoom::MinFactor || p.display.isNull()) {
        // At the fit the display copy is sharp: the finer picture's memory goes.
        if (p.sharpShown && !p.display.isNull()) {
            p.view->setImage(p.display);
            p.view->setGrey(p.grey);
        }
        p.sharpShown = false;
        p.sharp = ZoomPicture();
        p.sharpLoading.cancel();
        p.sharpAsked = 0;
        return;
    }
    // The zoomed picture's width in pixels, as placePictures just set it.
    const int drawn = p.view->width();
    // No finer picture is wanted after a failed decode, or while the display copy has at least as
    // many pixels as drawn. A small copy always asks for one.
    if (p.sharpFailed || (drawn <= p.display.width() && !p.small))
        return;
    const QString full = QDir(order_.copyFolder).filePath(p.name);
    // The full copy's upright size is read once per pane and then kept.
    if (!p.full.isValid())
        p.full = ZoomDecode::uprightSize(full);
    if (!p.full.isValid() || p.full.width() <= 0)
        return;
    // The scale the full copy is drawn at. Example: drawn 3200 of a 6400-wide copy gives 0.5.
    const double factor = double(drawn) / p.full.width();
    // The finer picture held is enough for this scale: it is shown once and kept.
    if (p.sharp.covers(factor)) {
        if (!p.sharpShown) {
            // Same place, finer pixels: the picture does not move.
            p.view->setImage(p.sharp.image, p.sharp.half);
            p.view->setGrey(p.grey);
            p.sharpShown = true;
        }
        return;
    }
    // In this code's comparisons a smaller denominator counts as finer. A load with a denominator
    // no larger than this one is already enough.
    const int denominator = ZoomPicture::denominatorFor(factor);
    if (p.sharpAsked != 0 && p.sharpAsked <= denominator)
        return; // a fine enough one is on its way
    // A coarser load on its way is cancelled for the finer one.
    p.sharpLoading.cancel();
    p.sharpAsked = denominator;
    const qlonglong id = p.id;
    p.sharpLoading = ImageWork::instance().submit<ZoomPicture>(
        ImageWork::Priority::Now, this, [full, denominator] { return ZoomDecode::decode(full, denominator); },
        [this, pane, id](ZoomPicture f) {
            if (pane >= int(panes_.size()) || panes_[size_t(pane)].id != id)
                return;
            Pane& q = panes_[size_t(pane)];
            // Cleared first, so the sharpen below may ask again when zooming went further
            // meanwhile.
            q.sharpAsked = 0;
            if (f.isNull()) {
                q.sharpFailed = true; // the display copy stays; no decode again on every drag
                return;
            }
            // Only a finer result replaces the one held, so a late coarse result does not undo a
            // fine one.
            if (q.sharp.isNull() || f.denominator < q.sharp.denominator) {
                q.sharp = f;
                q.sharpShown = false;
            }
            // Shows the new picture, or asks for a finer one if the zoom grew while this one was
            // decoding.
            sharpen(pane);
        });
}

// The rect drawn for the active pane: picture and caption together, grown outward.
QRect CompareView::frameRect(int pane) const {
    const QRect r = panes_[size_t(pane)].rect;
    // With FrameWidth 3 this is 2, so the pen's 1.5 pixels on each side of the line stay outside
    // the pane.
    const int out = FrameWidth / 2 + 1;
    return r.united(ComparePanes::captionRect(r)).adjusted(-out, -out, out, out);
}

// Picture or caption counts; gaps and margins give -1.
int CompareView::paneAt(QPoint at) const {
    for (int i = 0; i < int(panes_.size()); ++i) {
        const QRect& r = panes_[size_t(i)].rect;
        if (r.united(ComparePanes::captionRect(r)).contains(at))
            return i;
    }
    return -1;
}

// Out-of-range panes, -1 among them, and the pane already active change nothing.
void CompareView::setActivePane(int pane) {
    if (pane < 0 || pane >= int(panes_.size()) || pane == active_)
        return;
    // Only the two frames are painted again, not the pictures inside them.
    const auto repaintFrame = [this](int i) {
        if (i >= 0 && i < int(panes_.size())) {
            const QRect f = frameRect(i);
            // A ring from FrameWidth outside the frame line to FrameWidth inside it, covering the
            // whole pen.
            update(QRegion(f.adjusted(-FrameWidth, -FrameWidth, FrameWidth, FrameWidth)) -
                   f.adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth));
        }
    };
    repaintFrame(active_);
    active_ = pane;
    repaintFrame(active_);
}

// The picked state and caption change only after the database accepted the pick.
void CompareView::Pick() {
    if (!activeOk())
        return;
    Pane& p = panes_[size_t(active_)];
    if (!ViewerPhotos::pick(db_, order_.id, p.id)) {
        // Picked already or without a record is no failure; the database refusing is.
        if (!db_.lastFailureText().isEmpty())
            showDbFailure(this, db_);
        return;
    }
    p.picked = true;
    showCaption(active_);
    changedHere(p);
}

// Only a picked photo can be unpicked, and only after the user confirms.
void CompareView::Unpick() {
    if (!activeOk())
        return;
    Pane& p = panes_[size_t(active_)];
    if (!p.picked)
        return;
    if (!Prompter::current().question(this, QStringLiteral(" 确认删除？"), QStringLiteral("是否删除照片")))
        return;
    const ViewerPhotos::Unpick u = ViewerPhotos::unpick(db_, order_, p.id);
    if (!u.error.isEmpty()) {
        Prompter::current().message(this, u.error, QStringLiteral("警告！"));
        return;
    }
    if (!u.changed) {
        if (!db_.lastFailureText().isEmpty())
            showDbFailure(this, db_);
        return;
    }
    // Unpicking can rename the file; each rename is kept as an old and new name pair.
    if (u.newName != p.name)
        renames_ << qMakePair(p.name, u.newName);
    p.name = u.newName;
    p.picked = false;
    p.categories.clear();
    showCaption(active_);
    // A picture still on its way was asked for under the old name.
    if (p.onItsWay)
        requestPicture(active_);
    changedHere(p);
}

// The category is read first, both to check it still exists and to have its name for the fallback
// below.
void CompareView::fileUnderCategory() {
    if (!activeOk())
        return;
    if (categoryId_.isEmpty()) {
        Prompter::current().message(this, noCategoryText(), QString());
        return;
    }
    // The id stored as text is turned into the number the query needs.
    const DbRows rows =
        db_.query(QStringLiteral("select lbname from cplb where lbID = ?"), {categoryId_.toLongLong()});
    if (!rows) {
        showDbFailure(this, db_);
        return;
    }
    if (rows.Eof()) {
        Prompter::current().message(this, categoryGoneText(), QString());
        return;
    }
    const QString category = rows.field(QStringLiteral("lbname"));
    Pane& p = panes_[size_t(active_)];
    // False without failure text means the photo's record is gone.
    if (!PhotoRecords::file(db_, order_.id, p.id, categoryId_)) {
        if (!db_.lastFailureText().isEmpty())
            showDbFailure(this, db_);
        else
            Prompter::current().message(this, QStringLiteral("照片记录不存在！"), QStringLiteral("警告！"));
        return;
    }
    // The record as filed; should reading it fail, what filing did to it.
    if (!readRecord(p)) {
        p.picked = true;
        if (!p.categories.contains(category))
            p.categories.prepend(category);
    }
    showCaption(active_);
    changedHere(p);
}

// Greying belongs to the active pane alone and is kept in it, so a new picture arriving is greyed
// too.
void CompareView::toggleGrey() {
    if (!activeOk())
        return;
    Pane& p = panes_[size_t(active_)];
    p.grey = !p.grey;
    p.view->setGrey(p.grey);
}

// Back to the fit with no grey anywhere; placePictures then drops every finer picture.
void CompareView::resetAll() {
    zoom_.reset();
    for (int i = 0; i < int(panes_.size()); ++i) {
        Pane& p = panes_[size_t(i)];
        p.grey = false;
        p.view->setGrey(false);
        // The display copy made meanwhile takes the small copy's place.
        if (p.small && !p.onItsWay && QFileInfo::exists(displayPath(p)))
            requestPicture(i);
    }
    placePictures();
}

// About the middle of the active pane. Each step multiplies or divides the factor by 1.25, clamped
// to 1..4.
void CompareView::Zoom(bool in) {
    if (!activeOk())
        return;
    const Pane& p = panes_[size_t(active_)];
    // The point is in pane coordinates, as zoomAt takes it.
    const QPointF middle(p.rect.width() / 2.0, p.rect.height() / 2.0);
    zoom_.zoomAt(in ? zoom_.factor * CompareZoom::Step : zoom_.factor / CompareZoom::Step, p.rect.size(),
                 p.photo, middle);
    placePictures();
}

// The pane under the pointer becomes active before zooming, so its frame shows which pane the zoom
// follows.
void CompareView::ZoomAt(QPoint at, bool in) {
    const int pane = paneAt(at);
    setActivePane(pane);
    // Over a caption or a gap: about the active pane's centre.
    if (pane < 0 || !panes_[size_t(pane)].rect.contains(at)) {
        Zoom(in);
        return;
    }
    const Pane& p = panes_[size_t(pane)];
    zoom_.zoomAt(in ? zoom_.factor * CompareZoom::Step : zoom_.factor / CompareZoom::Step, p.rect.size(),
                 p.photo, QPointF(at - p.rect.topLeft()));
    placePictures();
}

// Only a press on a pane starts a drag; dragPane_ stays -1 otherwise and DragTo ignores moves.
void CompareView::DragFrom(QPoint from) {
    dragPane_ = paneAt(from);
    if (dragPane_ < 0)
        return;
    setActivePane(dragPane_);
    // Start point and centre are kept, so each move is measured from the press, not from the last
    // move.
    dragStart_ = from;
    dragCentre_ = zoom_.centre;
}

// The pane may have gone between press and move, so the index is checked again.
void CompareView::DragTo(QPoint to) {
    if (dragPane_ < 0 || dragPane_ >= int(panes_.size()))
        return;
    const Pane& p = panes_[size_t(dragPane_)];
    // The pane the drag began in converts pixels, whichever pane the pointer is over now.
    zoom_.dragBy(dragCentre_, to - dragStart_, p.rect.size(), p.photo);
    placePictures();
}

// Adds the first photo of following_ not already shown, lays the panes out again and makes it
// active.
void CompareView::addNextPhoto() {
    // A group's pages are fixed: the next photo of the list is not one of them.
    if (inGroup())
        return;
    if (int(panes_.size()) >= MaxPhotos) {
        Prompter::current().message(this, tooManyText(), QString());
        return;
    }
    // Taken once; the loop stops at the first photo added.
    const QList<qlonglong> shown = ids();
    for (const qlonglong id : std::as_const(following_)) {
        if (shown.contains(id))
            continue;
        // A database failure stops the search; a photo without a record is passed over.
        if (!addPane(id)) {
            if (!db_.lastFailureText().isEmpty()) {
                showDbFailure(this, db_);
                return;
            }
            continue; // gone meanwhile: the next one
        }
        // Laid out before the load is asked for, so the picture is scaled to its new pane.
        const int added = int(panes_.size()) - 1;
        relayout();
        requestPicture(added);
        setActivePane(added);
        return;
    }
    // Every following photo is shown already or gone.
    Prompter::current().message(this, ViewerWindow::lastText(), QString());
}

QList<qlonglong> CompareView::ids() const {
    QList<qlonglong> ids;
    for (const Pane& p : panes_)
        ids << p.id;
    return ids;
}

QList<QRect> CompareView::paneRects() const {
    QList<QRect> rects;
    for (const Pane& p : panes_)
        rects << p.rect;
    return rects;
}

QRect CompareView::captionRect(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) ? ComparePanes::captionRect(panes_[size_t(pane)].rect)
                                                  : QRect();
}

// The view sits in box coordinates; moving by the pane's top-left gives dialog coordinates.
QRect CompareView::pictureRect(int pane) const {
    if (pane < 0 || pane >= int(panes_.size()))
        return QRect();
    const Pane& p = panes_[size_t(pane)];
    return p.view->geometry().translated(p.rect.topLeft());
}

QString CompareView::captionToolTip(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) ? panes_[size_t(pane)].caption->toolTip() : QString();
}

QString CompareView::caption(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) ? panes_[size_t(pane)].caption->text() : QString();
}

QString CompareView::name(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) ? panes_[size_t(pane)].name : QString();
}

bool CompareView::grey(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) && panes_[size_t(pane)].grey;
}

// Finer loads count too: sharpAsked stays non-zero until their callback runs.
bool CompareView::picturesOnTheirWay() const {
    for (const Pane& p : panes_)
        if (p.onItsWay || p.sharpAsked != 0)
            return true;
    return false;
}

const QImage& CompareView::paneImage(int pane) const {
    return panes_[size_t(pane)].view->image();
}

bool CompareView::showsSmallCopy(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) && panes_[size_t(pane)].small;
}

// The rows are set again each time before toggling, and the overlay covers the whole window.
void CompareView::ToggleKeys() {
    keysOverlay->setRows(KeysOverlay::compareTitle(), KeysOverlay::compareRows());
    keysOverlay->toggle(rect());
}

void CompareView::keyPressEvent(QKeyEvent* e) {
    // ViewerKeys maps the key through the compare map, passing both the keys overlay and a toggle
    // for it.
    ViewerKeys::dispatch(*e, ViewerKeys::Map::compare(), *keysOverlay, [this] { ToggleKeys(); },
                         [this](ViewerKeys::Action a) { act(a); });
}

// Looks the action up in the table; an action missing from it does nothing.
void CompareView::act(ViewerKeys::Action action) {
    using A = ViewerKeys::Action;
    const std::pair<A, std::function<void()>> does[] = {
        {A::Close, [this] { accept(); }},
        {A::Pane1, [this] { setActivePane(0); }},
        {A::Pane2, [this] { setActivePane(1); }},
        {A::Pane3, [this] { setActivePane(2); }},
        {A::Pane4, [this] { setActivePane(3); }},
        {A::Pick, [this] { Pick(); }},
        {A::Unpick, [this] { Unpick(); }},
        {A::File, [this] { fileUnderCategory(); }},
        {A::Grey, [this] { toggleGrey(); }},
        {A::Restore, [this] { resetAll(); }},
        {A::CompareNext, [this] { addNextPhoto(); }},
        {A::ZoomIn, [this] { Zoom(true); }},
        {A::ZoomOut, [this] { Zoom(false); }},
        {A::NextPage, [this] { nextPage(); }},
        {A::PreviousPage, [this] { previousPage(); }},
    };
    // The first entry with the same action runs, then the search stops.
    for (const auto& [a, run] : does) {
        if (a == action) {
            run();
            return;
        }
    }
}

void CompareView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // Up zooms in, down zooms out; a purely horizontal scroll has dy 0 and only gets accepted.
    if (dy != 0)
        ZoomAt(e->position().toPoint(), dy > 0);
    e->accept();
}

// The event still goes on to QDialog after a left press starts a drag.
void CompareView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        DragFrom(e->position().toPoint());
    QDialog::mousePressEvent(e);
}

void CompareView::mouseMoveEvent(QMouseEvent* e) {
    // While a drag is on, the picture moves; otherwise hovering makes the pane under the pointer
    // active, and over a gap setActivePane ignores -1.
    if ((e->buttons() & Qt::LeftButton) && dragPane_ >= 0)
        DragTo(e->position().toPoint());
    else
        setActivePane(paneAt(e->position().toPoint()));
    QDialog::mouseMoveEvent(e);
}

// Ending the drag lets hovering change the active pane again.
void CompareView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        dragPane_ = -1;
    QDialog::mouseReleaseEvent(e);
}

// The dialog resizes first, so relayout reads the new rect.
void CompareView::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    relayout();
    // A shown overlay is resized to cover the new window.
    if (keysOverlay && keysOverlay->isVisible())
        keysOverlay->setGeometry(rect());
}

// Painted after QDialog's own painting, so the frame lies over the black background in the gap
// around the active pane.
void CompareView::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (!activeOk())
        return;
    // The active pane's frame, in the gap around it.
    QPainter painter(this);
    // The same magenta as the captions.
    QPen pen(QColor(255, 0, 255));
    pen.setWidth(FrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(frameRect(active_));
}
