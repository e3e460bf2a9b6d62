#pragma once
#include "ui/compare/ComparePanes.h"
#include "ui/viewer/ViewerKeys.h"
#include "orders/PhotoCaption.h"
#include "orders/ViewerPhotos.h"
#include "imaging/ImageWork.h"
#include "imaging/ZoomDecode.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <vector>

class DbOP;
class KeysOverlay;
class PhotoModel;
class PictureView;
class QLabel;

// The full-screen compare window ("照片对比"): 2 to 4 photos of the open order side by side, picked,
// un-picked, filed and zoomed together, so a customer can choose between near-identical shots.
// Keys act on the active pane (the one under the mouse, or chosen with 1-4): S picks, Delete
// un-picks, F files under the category given, B grey on/off; N back to fit and colour for all;
// + / - and the wheel zoom all panes alike, a drag moves them all; C adds the next photo; Esc closes.
// Given a group of similar photos (showGroup), it shows them a page of 2 to 4 at a time, PgUp / PgDn
// turning the pages, the sharpest one marked in its caption.
// Photos are known by their record's id; what is changed here is told to the photo model, whose
// lists (and the viewer) follow, and the panes follow the model's names and pick states.
class CompareView : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxPhotos = 4;

    // ids: the photo records (picsave ID) shown, 2 to 4 (more are left out); following: the records
    // after them in the caller's list, from which C adds; categoryId: the category F files under
    // (may be empty; its name is read by id, so a category renamed meanwhile still works); photos:
    // the order's photo model (may be null).
    CompareView(DbOP& db, const ViewerPhotos::Order& order, const QList<qlonglong>& ids,
                const QList<qlonglong>& following = {}, const QString& categoryId = QString(),
                PhotoModel* photos = nullptr, QWidget* parent = nullptr);
    ~CompareView() override;

    void PrepareFullScreen();

    // Shows the group of similar photos (records, in their order) from its first page on, in place
    // of the panes shown; sharpest: the one whose caption is marked (0: none). What was picked or
    // filed on a page stays so (it is written at once), and changedIds() and renames() keep it.
    void showGroup(const QList<qlonglong>& group, qlonglong sharpest);
    // Pages of the group, counted from 0; nothing past either end.
    void nextPage();
    void previousPage();
    int page() const { return page_; }
    // 0 without a group.
    int pageCount() const { return int(pageSizes_.size()); }
    static QString sharpestMark() { return QStringLiteral("最清晰 · "); }

    // What the keys do (ViewerKeys; the active pane unless said otherwise).
    void act(ViewerKeys::Action action);
    void setActivePane(int pane);
    void Pick();
    void Unpick();
    void fileUnderCategory();
    void toggleGrey();
    void resetAll();
    void Zoom(bool in);
    void addNextPhoto();
    // F12: the keys and what they do.
    void ToggleKeys();
    KeysOverlay* keysOverlay = nullptr;
    // The wheel over a window point: the pane under it becomes active and the zoom keeps the photo
    // point under it in place.
    void ZoomAt(QPoint at, bool in);
    // A drag from one window point to another, in the pane where it started.
    void DragFrom(QPoint from);
    void DragTo(QPoint to);

    // For the caller and tests.
    QList<qlonglong> ids() const;
    int activePane() const { return active_; }
    // Records picked, un-picked or filed here.
    QSet<qlonglong> changedIds() const { return changed_; }
    // Photos renamed here (un-picking gives back the import name): old name, new name.
    QList<QPair<QString, QString>> renames() const { return renames_; }
    const CompareZoom& zoom() const { return zoom_; }
    // The picture areas of the panes and their captions, in window coordinates.
    QList<QRect> paneRects() const;
    QRect captionRect(int pane) const;
    // Where the pane's picture is drawn, in window coordinates.
    QRect pictureRect(int pane) const;
    // The pixels pane draws from: its display copy, or a finer decode of its full-size copy.
    const QImage& paneImage(int pane) const;
    // The caption as shown (the name shortened to the pane's width) and with the whole name.
    QString caption(int pane) const;
    QString captionToolTip(int pane) const;
    QString name(int pane) const;
    bool grey(int pane) const;
    // Some pane still waits for its picture, or for its finer one while zoomed.
    bool picturesOnTheirWay() const;
    // The pane shows the small copy (no display copy yet).
    bool showsSmallCopy(int pane) const;

    static QString tooManyText() { return QStringLiteral("最多同时对比4张照片"); }
    // The main window's texts for filing without a category, and with one that is gone.
    static QString noCategoryText() { return QStringLiteral("请选择照片要设置的类型"); }
    static QString categoryGoneText() { return QStringLiteral("所选类别已不存在，请重新选择类别！"); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Pane {
        qlonglong id = 0;
        QString name; // littlename
        bool picked = false;
        QStringList categories;
        QSize photo; // upright size, from the file's header; empty while unknown
        QRect rect;  // picture area, window coordinates
        QWidget* box = nullptr;
        PictureView* view = nullptr;
        QLabel* caption = nullptr;
        ImageWork::Ticket loading;
        bool onItsWay = false;
        bool small = false;
        bool grey = false;
        // Zoomed past its display copy: the full-size copy decoded finer takes its place.
        QImage display;
        QSize full; // the full-size copy's upright size; empty while unknown
        ZoomPicture sharp;
        ImageWork::Ticket sharpLoading;
        int sharpAsked = 0; // the scale on its way (0: none)
        bool sharpShown = false;
        bool sharpFailed = false;
    };

    // False when the record is gone or the database refused (lastFailureText() says which).
    bool addPane(qlonglong id);
    // The panes go, their widgets and the pictures on their way too.
    void removePanes();
    void showPage(int page);
    bool inGroup() const { return !pageSizes_.isEmpty(); }
    // The area the panes are laid out in, window coordinates: below the group's line when shown.
    QRect panesArea() const;
    bool readRecord(Pane& p);
    void showCaption(int pane);
    // What the names of the panes share, when the order's photo model does not know them.
    PhotoCaption::Shared sharedOfPanes() const;
    void requestPicture(int pane);
    void relayout();
    void placePictures();
    // Draws the pane from a finer decode of its full-size copy when the zoom enlarges its display
    // copy, asking for one if needed; back at the fit, the display copy again.
    void sharpen(int pane);
    int paneAt(QPoint at) const;
    // The active pane's frame, in the gap around its picture and caption.
    QRect frameRect(int pane) const;
    QString displayPath(const Pane& p) const;
    bool activeOk() const { return active_ >= 0 && active_ < int(panes_.size()); }
    // The record of the photo changed here: the photo model reads it again.
    void changedHere(const Pane& p);
    // The photo model changed rows first..last: their panes take their names and pick states.
    void followModel(int first, int last);

    DbOP& db_;
    ViewerPhotos::Order order_;
    PhotoModel* photos_ = nullptr;
    QList<qlonglong> following_;
    QString categoryId_;
    std::vector<Pane> panes_;
    int active_ = 0;
    CompareZoom zoom_;
    QSet<qlonglong> changed_;
    QList<QPair<QString, QString>> renames_;
    int dragPane_ = -1;
    QPoint dragStart_;
    QPointF dragCentre_;
    ImageWork::Browsing browsing_; // the background copies give way while the window is open
    QList<qlonglong> group_;
    qlonglong sharpest_ = 0;
    QList<int> pageSizes_;
    int page_ = 0;
    QLabel* groupLine_ = nullptr;
};
