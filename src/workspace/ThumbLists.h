#pragma once
#include "PhotoRecords.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <memory>
#include <vector>

class PhotoListView;
class QListWidgetItem;

// The images of the two workspace lists and the items that show them. Both lists share one image
// list: the left fills put their images first, the right fills append theirs. Thumbnails are made
// on the thread pool; an item shows a blank tile until its thumbnail is ready. Reordering relabels
// the items with images already made.
class ThumbLists : public QObject {
    Q_OBJECT
public:
    ThumbLists(PhotoListView* left, PhotoListView* right, QObject* parent = nullptr);
    ~ThumbLists() override;

    // Fills a list with the rows; their images come from the small copies in littleFolder
    // (thumbnails) or are the fixed icon. A left fill starts a new image list. Each row's
    // bitmapindex is set to its image's index.
    void fill(PhotoListView* list, std::vector<PhotoRow>& rows, const QString& littleFolder, bool icons);
    // Relabels the left list's items with the rows in their new order (same photos, same images).
    void relabel(PhotoListView* list, const std::vector<PhotoRow>& rows);
    // Adds an item showing an image already in the image list, at the list's next grid slot.
    QListWidgetItem* append(PhotoListView* list, const QString& caption, qlonglong recordId, int imageIndex);
    void removeRow(PhotoListView* list, int row);
    // Puts every item of the list on its grid slot.
    void layout(PhotoListView* list);
    void clear();

    bool iconMode() const { return icons_; }
    int imageCount() const { return static_cast<int>(images_.size()); }
    QPixmap image(int index) const;
    // Blocks until every thumbnail asked for is made and shown (tests, benchmarks).
    void waitForThumbnails();

    static QPixmap iconPicture();

private:
    struct Job;
    void setImage(PhotoListView* filled, int row, int index, const QPixmap& pm);
    void cancelJobs();

    PhotoListView* left_;
    PhotoListView* right_;
    bool icons_ = false;
    std::vector<QPixmap> images_;
    std::vector<std::unique_ptr<Job>> jobs_;
};
