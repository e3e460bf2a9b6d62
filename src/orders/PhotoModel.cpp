/*
 * Keeps the open order's photo rows in memory as a list model. load() fills it with one query,
 * then filing, taking back, renaming, refresh and setOrders patch single rows and emit dataChanged
 * so the views follow. Thumbnails are decoded on ImageWork as a Batch. startThumbnails queues one
 * job for each photo without a cached pixmap. Each job posts its image back to the window thread,
 * and thumbnailMade caches it by photo id only while that batch is still batch_. cancelThumbnails
 * flags the batch and waits for running jobs, so no job reaches the model after it returns; the
 * destructor and every cache reset call it first.
 */
#include "orders/PhotoModel.h"

#include "imaging/ThumbTile.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "platform/RemoveToken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

// The thumbnails asked for at once. Each job hands back its thumbnail itself while the batch is
// not cancelled; cancelling waits for the jobs under way, so none hands back afterwards.
struct PhotoModel::Batch {
    // Guards cancelled, left and running: the jobs change them on service threads and the model
    // reads them on the window thread.
    std::mutex mutex;
    // Notified by each job as it ends. cancelThumbnails waits on it for running to reach 0, and
    // waitForThumbnails for left to reach 0.
    std::condition_variable changed;
    bool cancelled = false;
    // Set to the batch's job count before any job starts and lowered only by jobs that ran to the
    // end; a job that finds the batch cancelled returns without lowering it.
    int left = 0;    // jobs not ended
    int running = 0; // jobs under way
};

namespace {

// Reads the current row of a result selected with columns. filedSeq is not a column and stays 0
// here; the callers carry it over from the session's own record.
PhotoItem itemOf(const DbRows& db) {
    PhotoItem p;
    p.id = db.value(QStringLiteral("ID")).toLongLong();
    p.name = db.field(QStringLiteral("littlename"));
    p.importName = db.field(QStringLiteral("yname"));
    p.picked = db.flag(QStringLiteral("isselect"));
    p.categories = db.field(QStringLiteral("picleibie"));
    p.order = db.intField(QStringLiteral("picorder"));
    p.importOrder = db.intField(QStringLiteral("picindex"));
    return p;
}

// The names go in row order; the head and tail found apply to every row alike, through
// SharedHeadRole and SharedTailRole.
PhotoCaption::Shared sharedOf(const std::vector<PhotoItem>& items) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(items.size()));
    for (const PhotoItem& p : items)
        names << p.name;
    return PhotoCaption::sharedOf(names);
}

// The select list shared by load and refresh, so itemOf finds every field it reads in either
// result.
const QString columns = QStringLiteral("ID, littlename, yname, isselect, picleibie, picorder, picindex");

} // namespace

PhotoModel::PhotoModel(QObject* parent) : QAbstractListModel(parent) {}

PhotoModel::~PhotoModel() {
    cancelThumbnails();
}

QPixmap PhotoModel::iconPicture() {
    // The studio may put its own icon beside the program; the built-in one otherwise.
    const QString own = QDir(Folders::programFolder()).filePath(QStringLiteral("smallpic.bmp"));
    QPixmap pm;
    if (QFile::exists(own))
        pm.load(own);
    // Also falls back when the studio's file exists but does not load.
    if (pm.isNull())
        pm.load(QStringLiteral(":/workspace/smallpic.bmp"));
    return pm;
}

// Shown for a photo whose thumbnail is not in thumbs_ yet; it has the size of a thumbnail tile.
QPixmap PhotoModel::blankTile() {
    QPixmap pm(ThumbTile::Size, ThumbTile::Size);
    pm.fill(QColor(0x2b, 0x2b, 0x2b));
    return pm;
}

int PhotoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

Qt::ItemFlags PhotoModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant PhotoModel::data(const QModelIndex& index, int role) const {
    // Rejects an index left over from before a reset.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const PhotoItem& p = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return p.name;
    case Qt::DecorationRole:
        // In icon mode every row shows the same fixed picture.
        return icons_ ? icon_ : thumbnail(index.row());
    case IdRole:
        return p.id;
    case PickedRole:
        return p.picked;
    case CategoriesRole:
        return p.categories;
    case OrderRole:
        return p.order;
    case ImportOrderRole:
        return p.importOrder;
    case FiledSeqRole:
        return p.filedSeq;
    case SharedHeadRole:
        return shared_.head;
    case SharedTailRole:
        return shared_.tail;
    case MarksRole:
        // Culling is looked up by photo id, so it follows a photo through any reordering of rows.
        return OrderCulling::markTexts(culling_.of(p.id).marks);
    case SimilarRole:
        return culling_.of(p.id).groupSize;
    case HiddenRole:
        return hiddenAt(index.row());
    default:
        return QVariant();
    }
}

bool PhotoModel::load(DbOP& db, const QString& orderId, const QString& littleFolder) {
    // Same order: cached thumbnails, filing sequence and culling are kept, so a reload decodes
    // only new photos. Another order: pending jobs are cancelled before the cache is cleared, so
    // none posts an old photo into it.
    if (orderId != orderId_) {
        cancelThumbnails();
        thumbs_.clear();
        filedSeq_.clear();
        culling_ = OrderCulling();
    }
    std::vector<PhotoItem> rows;
    DbRows found;
    if (!orderId.isEmpty())
        found = db.query(QStringLiteral("select ") + columns +
                             QStringLiteral(" from picsave where cusinfoID = ? order by ID"),
                         {orderId});
    const bool ok = found.ok();
    if (ok) {
        for (; !found.atEnd(); found.next()) {
            PhotoItem p = itemOf(found);
            // Photos filed earlier in this session keep their sequence across reloads of the same
            // order; the others get 0.
            p.filedSeq = filedSeq_.value(p.id, 0);
            rows.push_back(p);
        }
    }
    // Made on the first load and kept for the model's life.
    if (icon_.isNull()) {
        icon_ = iconPicture();
        blank_ = blankTile();
    }
    beginResetModel();
    items_ = std::move(rows);
    // A failed read leaves no order id. The next load then counts as another order and drops the
    // caches.
    orderId_ = ok ? orderId : QString();
    littleFolder_ = littleFolder;
    shared_ = sharedOf(items_);
    endResetModel();
    // Started after the reset, so the rows the jobs report on exist.
    if (!icons_)
        startThumbnails();
    return ok;
}

void PhotoModel::clear() {
    // Cancelling also drops batch_, so thumbnailMade ignores thumbnails already posted.
    cancelThumbnails();
    beginResetModel();
    items_.clear();
    orderId_.clear();
    littleFolder_.clear();
    thumbs_.clear();
    filedSeq_.clear();
    culling_ = OrderCulling();
    shared_ = {};
    endResetModel();
}

bool PhotoModel::hiddenAt(int row) const {
    const PhotoItem& p = at(row);
    // Picked again since by any way: back among the others.
    return !p.picked && culling_.of(p.id).hidden;
}

// Compares the old and new culling row by row, so only rows whose marks, group or pool changed are
// announced.
void PhotoModel::setCulling(const OrderCulling& culling) {
    const OrderCulling before = std::exchange(culling_, culling);
    for (int row = 0; row < rowCount(); ++row) {
        const qlonglong id = at(row).id;
        const PhotoCulling was = before.of(id), now = culling_.of(id);
        if (was == now)
            continue;
        // A change of pool is told as a change of the whole photo: the lists filter again (the proxy
        // filters again only for its filter role or all roles).
        if (was.hidden != now.hidden)
            emit dataChanged(index(row), index(row));
        else
            emit dataChanged(index(row), index(row), {MarksRole, SimilarRole});
    }
}

void PhotoModel::setIconMode(bool icons) {
    if (icons == icons_)
        return;
    icons_ = icons;
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    // Going to icons cancels nothing: thumbnails still arriving are cached, only not announced.
    if (!icons_)
        startThumbnails();
}

// Linear search; every caller checks for -1 before it touches items_.
int PhotoModel::rowOfId(qlonglong id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

QString PhotoModel::nameOf(qlonglong id) const {
    const int row = rowOfId(id);
    return row < 0 ? QString() : at(row).name;
}

// All roles of the row, so a proxy filtering on any role filters again.
void PhotoModel::changed(int row) {
    emit dataChanged(index(row), index(row));
}

// Announces all rows only when head or tail really changed, since the caption of any row depends
// on them.
void PhotoModel::findShared() {
    const PhotoCaption::Shared found = sharedOf(items_);
    if (found == shared_)
        return;
    shared_ = found;
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {SharedHeadRole, SharedTailRole});
}

void PhotoModel::fileUnder(qlonglong id, const QString& categoryId) {
    const int row = rowOfId(id);
    if (row < 0)
        return;
    PhotoItem& p = items_[static_cast<size_t>(row)];
    if (!HasToken(p.categories, categoryId))
        p.categories = QLatin1Char('[') + categoryId + QLatin1Char(']') + p.categories;
    p.picked = true;
    // nextSeq_ only grows, so a photo filed later sorts after earlier ones. filedSeq_ keeps the
    // value across reloads of the same order.
    p.filedSeq = ++nextSeq_;
    filedSeq_.insert(id, p.filedSeq);
    changed(row);
}

void PhotoModel::takeBack(qlonglong id, const QString& categoryId, const QString& newName, bool unpick) {
    const int row = rowOfId(id);
    if (row < 0)
        return;
    PhotoItem& p = items_[static_cast<size_t>(row)];
    p.categories = RemoveToken(p.categories, QLatin1Char('[') + categoryId + QLatin1Char(']'));
    p.name = newName;
    if (unpick)
        p.picked = false;
    // Back in the pool it comes last, as the customer put it back; the next fill shows the stored order.
    if (p.categories.isEmpty()) {
        // The maximum runs over all rows, filed ones included. For example, orders 1 to 7 present
        // give this photo 8.
        int last = 0;
        for (const PhotoItem& other : items_)
            last = std::max(last, other.order);
        p.order = last + 1;
    }
    changed(row);
    findShared();
}

bool PhotoModel::refresh(DbOP& db, qlonglong id) {
    const int row = rowOfId(id);
    if (row < 0)
        return false;
    const DbRows rows =
        db.query(QStringLiteral("select ") + columns + QStringLiteral(" from picsave where ID = ?"), {id});
    // A failed query leaves the row as it was.
    if (!rows)
        return false;
    // No row any more: the photo is gone from the database, so it leaves the model and what the
    // names share is found again.
    if (rows.Eof()) {
        beginRemoveRows(QModelIndex(), row, row);
        items_.erase(items_.begin() + row);
        endRemoveRows();
        findShared();
        return false;
    }
    PhotoItem p = itemOf(rows);
    // filedSeq is session state, not a column, so it is carried over from the old item.
    p.filedSeq = items_[static_cast<size_t>(row)].filedSeq;
    const bool renamed = items_[static_cast<size_t>(row)].name != p.name;
    items_[static_cast<size_t>(row)] = p;
    changed(row);
    if (renamed)
        findShared();
    return true;
}

void PhotoModel::rename(qlonglong id, const QString& newName) {
    const int row = rowOfId(id);
    if (row < 0)
        return;
    items_[static_cast<size_t>(row)].name = newName;
    changed(row);
    findShared();
}

// Photos missing from orders keep their order. One dataChanged over all rows names OrderRole only.
void PhotoModel::setOrders(const QHash<qlonglong, int>& orders) {
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto it = orders.constFind(items_[i].id);
        if (it != orders.cend())
            items_[i].order = it.value();
    }
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {OrderRole});
}

QPixmap PhotoModel::thumbnail(int row) const {
    if (row < 0 || row >= rowCount())
        return QPixmap();
    // blank_ until the photo's thumbnail is cached.
    return thumbs_.value(at(row).id, blank_);
}

// Sets cancelled so that queued jobs return at once and running jobs post nothing. It then blocks
// until running is 0, and after that no job touches the model.
void PhotoModel::cancelThumbnails() {
    if (!batch_)
        return;
    {
        std::unique_lock lock(batch_->mutex);
        batch_->cancelled = true;
        batch_->changed.wait(lock, [this] { return batch_->running == 0; });
    }
    batch_.reset();
}

void PhotoModel::startThumbnails() {
    cancelThumbnails();
    std::vector<std::pair<QString, qlonglong>> missing;
    for (const PhotoItem& p : items_) {
        // Only photos with no cached thumbnail are queued. The path comes from littleFolder_ and
        // the name the photo has now, and the job holds a copy.
        if (!thumbs_.contains(p.id))
            missing.emplace_back(QDir(littleFolder_).filePath(p.name), p.id);
    }
    if (missing.empty())
        return;
    auto batch = std::make_shared<Batch>();
    batch->left = static_cast<int>(missing.size());
    batch_ = batch;
    for (const auto& [path, id] : missing) {
        ImageWork::instance().start(ImageWork::Priority::Thumbnail,
                                    [this, batch, path, id] { makeThumbnail(this, batch, path, id); });
    }
}

void PhotoModel::makeThumbnail(PhotoModel* model, const std::shared_ptr<Batch>& batch, const QString& path,
                               qlonglong id) {
    {
        // Counted as running only after seeing the batch not cancelled, under the lock
        // cancelThumbnails sets the flag with. Either the job sees cancelled and never uses model,
        // or cancelThumbnails waits for it.
        std::lock_guard lock(batch->mutex);
        if (batch->cancelled)
            return;
        ++batch->running;
    }
    QImage image;
    // Decoded outside the lock, so several jobs decode at once.
    try {
        image = ThumbTile::make(path);
    } catch (...) {
        // The photo keeps the blank tile.
    }
    {
        std::lock_guard lock(batch->mutex);
        // While cancelled is false under this lock, cancelThumbnails cannot have returned, so
        // model is still alive for invokeMethod. The image travels in the queued call.
        if (!batch->cancelled) {
            QMetaObject::invokeMethod(
                model, [model, batch, id, image] { model->thumbnailMade(batch, id, image); }, Qt::QueuedConnection);
        }
        --batch->running;
        --batch->left;
    }
    batch->changed.notify_all();
}

void PhotoModel::thumbnailMade(const std::shared_ptr<Batch>& batch, qlonglong id, const QImage& image) {
    if (batch != batch_)
        return; // asked for before the list changed
    // Cached even in icon mode, so switching to thumbnails later decodes nothing for this photo.
    thumbs_.insert(id, QPixmap::fromImage(image));
    const int row = rowOfId(id);
    if (row >= 0 && !icons_)
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

void PhotoModel::waitForThumbnails() {
    if (!batch_)
        return;
    {
        std::unique_lock lock(batch_->mutex);
        // Then delivers the queued thumbnailMade calls now instead of on a later turn of the event
        // loop.
        batch_->changed.wait(lock, [this] { return batch_->left == 0; });
    }
    // Every thumbnail is handed back: it arrives through the event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
