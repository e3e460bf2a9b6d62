#pragma once
#include "imaging/ImageWork.h"
#include "orders/OrderCulling.h"
#include "orders/PhotoCaption.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <memory>
#include <vector>

class DbOP;

// One photo of the open order as the workspace lists show it.
struct PhotoItem {
    qlonglong id = 0;
    QString name;       // littlename: the name the photo has now
    QString importName; // yname
    bool picked = true;
    QString categories; // "[1][12]"
    int order = 0;       // picorder: the display order of the pool
    int importOrder = 0; // picindex
    int filedSeq = 0;    // when it was filed in this session (0: before), for the category list's order
};

// The photos of the open order, loaded from the database, and their thumbnails. The pool and the
// category list are views of it through PhotoFilter; the viewer and the compare window know photos
// by their id here and follow its signals. Whoever changes a photo's record tells the model
// (refresh, rename, ...), and every list and window showing the photo follows. Thumbnails are made
// on the image-work service (ImageWork, priority Thumbnail) and kept by photo id, so
// reordering, filing and renaming never decode a photo again.
// Threads: used on the window thread only; the thumbnails come back through its event loop.
class PhotoModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole,
        PickedRole,
        CategoriesRole,
        OrderRole,
        ImportOrderRole,
        FiledSeqRole,
        // The lengths of the beginning and the end all the order's names share (PhotoCaption).
        SharedHeadRole,
        SharedTailRole,
        // Culling help (OrderCulling): the marks' texts (QStringList), the size of the photo's
        // similar group (0: none), and whether it is out of the customer's pool (put out as blurred
        // and not picked since).
        MarksRole,
        SimilarRole,
        HiddenRole,
    };

    explicit PhotoModel(QObject* parent = nullptr);
    ~PhotoModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The order's photos as the database holds them now. Thumbnails of photos already made are
    // kept when the order is the same; false when the rows could not be read (the model is then
    // empty).
    bool load(DbOP& db, const QString& orderId, const QString& littleFolder);
    void clear();
    QString orderId() const { return orderId_; }

    // Icons (the fixed picture) or thumbnails; switching to thumbnails starts the missing ones.
    void setIconMode(bool icons);

    // -1 when the photo is not in the model.
    int rowOfId(qlonglong id) const;
    // The name the photo has now; empty when it is not in the model.
    QString nameOf(qlonglong id) const;
    const PhotoItem& at(int row) const { return items_.at(static_cast<size_t>(row)); }
    // What the names of the order share, as captions leave it out; found again whenever a name
    // changes or a photo comes or goes.
    PhotoCaption::Shared shared() const { return shared_; }

    // What filing did in the database: the category in front, picked.
    void fileUnder(qlonglong id, const QString& categoryId);
    // What taking back did: the category off, the new name, not picked when asked; back in the pool
    // it is shown last.
    void takeBack(qlonglong id, const QString& categoryId, const QString& newName, bool unpick);
    // Reads one photo's row again after another window changed it; false when it is gone.
    bool refresh(DbOP& db, qlonglong id);
    void rename(qlonglong id, const QString& newName);
    // New display orders (photo id to picorder), as written to the database.
    void setOrders(const QHash<qlonglong, int>& orders);

    // The order's marks and similar groups, as measured so far; the rows whose culling changed tell
    // their views. Kept until another order is loaded.
    void setCulling(const OrderCulling& culling);
    const OrderCulling& culling() const { return culling_; }
    bool hiddenAt(int row) const;

    QPixmap thumbnail(int row) const;
    // How many of the photos have their thumbnail made.
    int thumbnailsMade() const { return static_cast<int>(thumbs_.size()); }
    // Blocks until every thumbnail asked for is made (tests, benchmarks).
    void waitForThumbnails();

    static QPixmap iconPicture();
    static QPixmap blankTile();

private:
    void startThumbnails();
    void cancelThumbnails();
    void changed(int row);
    // A name changed, or the photos: what the names share is found again. Every caption follows
    // when that changed.
    void findShared();

    std::vector<PhotoItem> items_;
    OrderCulling culling_;
    PhotoCaption::Shared shared_;
    QString orderId_;
    QString littleFolder_;
    bool icons_ = true;
    QHash<qlonglong, QPixmap> thumbs_;
    QHash<qlonglong, int> filedSeq_;
    int nextSeq_ = 0;
    QPixmap icon_;
    QPixmap blank_;
    // The thumbnails asked for last, until the list changes.
    struct Batch;
    // On a service thread: model is used only while the batch is not cancelled.
    static void makeThumbnail(PhotoModel* model, const std::shared_ptr<Batch>& batch, const QString& path,
                              qlonglong id);
    void thumbnailMade(const std::shared_ptr<Batch>& batch, qlonglong id, const QImage& image);
    std::shared_ptr<Batch> batch_;
};
