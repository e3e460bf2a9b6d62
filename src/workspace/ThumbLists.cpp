/*
 * Builds the items of the two workspace lists and keeps the pixmaps they show in one shared
 * vector, images_, indexed by each item's ImageIndexRole. fill adds placeholder items at once and
 * then, unless in icon mode, starts a QtConcurrent job that makes thumbnails on the thread pool;
 * setImage puts each result into the vector and onto every item showing that index. A Job pairs
 * the watcher with the image index of its first row, and jobs_ keeps every job alive until
 * cancelJobs stops them and waits. relabel, append and layout reuse images already in the vector
 * and place items on ListGrid slots.
 */
#include "ThumbLists.h"

#include "ListGrid.h"
#include "PhotoListView.h"
#include "ThumbTile.h"
#include "core/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <map>

// One thumbnail run: result k of the watcher belongs to image index firstIndex + k.
struct ThumbLists::Job {
    int firstIndex = 0;
    QFutureWatcher<QImage> watcher;
};

namespace {

// The dark square an item shows until its thumbnail arrives.
QPixmap blankTile() {
    QPixmap pm(ThumbTile::Size, ThumbTile::Size);
    pm.fill(QColor(0x2b, 0x2b, 0x2b));
    return pm;
}

} // namespace

ThumbLists::ThumbLists(PhotoListView* left, PhotoListView* right, QObject* parent)
    : QObject(parent), left_(left), right_(right) {}

// Pending jobs are stopped before the object goes, since their result handlers call setImage on
// this.
ThumbLists::~ThumbLists() {
    cancelJobs();
}

// The file beside the program is used only if it exists and loads; a file that fails to load also
// falls back to the resource.
QPixmap ThumbLists::iconPicture() {
    // The studio may put its own icon beside the program; the built-in one otherwise.
    const QString own = QDir(Folders::programFolder()).filePath(QStringLiteral("smallpic.bmp"));
    QPixmap pm;
    if (QFile::exists(own))
        pm.load(own);
    if (pm.isNull())
        pm.load(QStringLiteral(":/workspace/smallpic.bmp"));
    return pm;
}

// Disconnecting first keeps results that arrive during the cancel from reaching setImage. Every
// job is cancelled before any is waited for, and the wait ensures no worker still uses a watcher
// when jobs_ destroys it.
void ThumbLists::cancelJobs() {
    for (auto& j : jobs_) {
        j->watcher.disconnect(this);
        j->watcher.cancel();
    }
    for (auto& j : jobs_)
        j->watcher.waitForFinished();
    jobs_.clear();
}

void ThumbLists::clear() {
    cancelJobs();
    images_.clear();
    left_->clear();
    right_->clear();
}

QPixmap ThumbLists::image(int index) const {
    return index >= 0 && index < imageCount() ? images_[static_cast<size_t>(index)] : QPixmap();
}

// Stores a finished thumbnail; an index outside images_ is dropped. filled and row point to the
// item the fill made for this image.
void ThumbLists::setImage(PhotoListView* filled, int row, int index, const QPixmap& pm) {
    if (index < 0 || index >= imageCount())
        return;
    images_[static_cast<size_t>(index)] = pm;
    const QIcon icon(pm);
    // Usually the item is still where the fill put it; look further only when it has moved.
    if (row < filled->count() && filled->item(row)->data(PhotoListView::ImageIndexRole).toInt() == index) {
        filled->item(row)->setIcon(icon);
        return;
    }
    // append can show the same image index in either list, so every matching item in both lists
    // gets the new icon.
    for (PhotoListView* list : {left_, right_}) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* it = list->item(i);
            if (it->data(PhotoListView::ImageIndexRole).toInt() == index)
                it->setIcon(icon);
        }
    }
}

// A left fill starts a new image list, so its pending jobs are cancelled and images_ emptied
// first; a right fill keeps what is there and appends.
void ThumbLists::fill(PhotoListView* list, std::vector<PhotoRow>& rows, const QString& littleFolder, bool icons) {
    if (list == left_) {
        cancelJobs();
        images_.clear();
    }
    icons_ = icons;
    list->clear();
    // Both lists get the same icon size, as they share one image list and one mode.
    const QSize iconSize = icons ? QSize(24, 31) : QSize(ThumbTile::Size, ThumbTile::Size);
    left_->setIconSize(iconSize);
    right_->setIconSize(iconSize);

    // Example: a left fill of 5 rows takes indexes 0 to 4; a right fill of 3 rows then takes 5 to
    // 7 with first at 5, so its result k = 2 goes to index 7.
    const int first = imageCount();
    const QPixmap placeholder = icons ? iconPicture() : blankTile();
    QStringList paths;
    // Painting is held off while the items are added and laid out, then the list repaints once.
    list->setUpdatesEnabled(false);
    for (PhotoRow& r : rows) {
        const int index = imageCount();
        images_.push_back(placeholder);
        r.bitmapindex = index;
        auto* item = new QListWidgetItem(QIcon(placeholder), r.littlename);
        item->setData(PhotoListView::RecordIdRole, r.id);
        item->setData(PhotoListView::ImageIndexRole, index);
        list->addItem(item);
        paths << QDir(littleFolder).filePath(r.littlename);
    }
    layout(list);
    list->setUpdatesEnabled(true);
    // Icon mode keeps the fixed icon, and an empty fill needs no job.
    if (icons || paths.isEmpty())
        return;

    auto job = std::make_unique<Job>();
    job->firstIndex = first;
    Job* j = job.get();
    // Row k of the list is the item for result k, since the list was cleared and filled in path
    // order; setImage searches both lists if that item has moved since.
    connect(&j->watcher, &QFutureWatcher<QImage>::resultReadyAt, this, [this, j, list](int k) {
        setImage(list, k, j->firstIndex + k, QPixmap::fromImage(j->watcher.resultAt(k)));
    });
    // The job is stored and connected before the future starts, so no result is emitted without a
    // handler and j stays valid while results come in.
    jobs_.push_back(std::move(job));
    j->watcher.setFuture(QtConcurrent::mapped(paths, [](const QString& p) { return ThumbTile::make(p); }));
}

void ThumbLists::relabel(PhotoListView* list, const std::vector<PhotoRow>& rows) {
    // Each photo keeps the image its item shows now, whatever fills came between.
    std::map<qlonglong, int> imageOf;
    // The map from record id to image index is taken before any item changes, because the loop
    // below rewrites those roles in place.
    for (int i = 0; i < list->count(); ++i)
        imageOf[list->item(i)->data(PhotoListView::RecordIdRole).toLongLong()] =
            list->item(i)->data(PhotoListView::ImageIndexRole).toInt();
    // Only as many items as both the list and rows have are relabelled; any further items keep
    // their old labels.
    const int n = std::min(list->count(), static_cast<int>(rows.size()));
    for (int i = 0; i < n; ++i) {
        QListWidgetItem* it = list->item(i);
        const PhotoRow& r = rows[static_cast<size_t>(i)];
        const auto found = imageOf.find(r.id);
        // A record that is not in the list falls back to its row's bitmapindex.
        const int index = found != imageOf.end() ? found->second : r.bitmapindex;
        it->setText(r.littlename);
        it->setData(PhotoListView::RecordIdRole, r.id);
        it->setData(PhotoListView::ImageIndexRole, index);
        it->setIcon(QIcon(image(index)));
    }
}

QListWidgetItem* ThumbLists::append(PhotoListView* list, const QString& caption, qlonglong recordId, int imageIndex) {
    auto* item = new QListWidgetItem(QIcon(image(imageIndex)), caption);
    item->setData(PhotoListView::RecordIdRole, recordId);
    item->setData(PhotoListView::ImageIndexRole, imageIndex);
    list->addItem(item);
    // Only the new item is placed, on the slot after the others; items already in the list stay
    // where they are.
    const ListGrid g = ListGrid::forWidth(list->viewport()->width(), icons_);
    list->setItemPosition(item, g.position(list->count() - 1));
    return item;
}

void ThumbLists::removeRow(PhotoListView* list, int row) {
    // takeItem removes the item without deleting it, so it is deleted here.
    delete list->takeItem(row);
}

void ThumbLists::layout(PhotoListView* list) {
    // Qt lays the items out itself after they change; place them afterwards so our slots stay.
    list->doItemsLayout();
    const ListGrid g = ListGrid::forWidth(list->viewport()->width(), icons_);
    for (int i = 0; i < list->count(); ++i)
        list->setItemPosition(list->item(i), g.position(i));
}

// Each pass checks the jobs, then processes events so queued result signals reach setImage. Once
// none is running, one more pass delivers signals posted during the first; otherwise it blocks on
// every job and checks again.
void ThumbLists::waitForThumbnails() {
    for (;;) {
        bool running = false;
        for (auto& j : jobs_)
            running = running || !j->watcher.isFinished();
        QCoreApplication::processEvents();
        if (!running) {
            QCoreApplication::processEvents();
            return;
        }
        for (auto& j : jobs_)
            j->watcher.waitForFinished();
    }
}
