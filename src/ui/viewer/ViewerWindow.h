#pragma once
#include <QDialog>
#include "ui/viewer/ViewerKeys.h"
#include "imaging/ImageWork.h"
#include "imaging/ZoomDecode.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QImage>
#include <QList>
#include <QStringList>

class DbOP;
class KeysOverlay;
class CompareView;
class PhotoModel;
class PictureView;
class QLabel;
class QTimer;
class SelectionHost;

// The full-screen viewer ("图片播放"): shows the display copies of the photos it was opened with, one
// at a time, picks and un-picks them, zooms, drags and shows them in grey. It knows the photos by
// their id in the photo model: what it changes it tells the model, whose lists follow, and the
// names it shows are the model's.
class ViewerWindow : public QDialog {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Hand-over, in this order: startId, SetDatabase, SetMainWindow (or SetOrder), sourceList, a Load,
    // PrepareFullScreen.
    void SetDatabase(DbOP* db);
    // The main window: its open order, whose photos are shown, and its photo model.
    void SetMainWindow(SelectionHost* host);
    void showPackage(const QString& text);
    // The order shown. Without the main window the viewer loads a photo model of the order itself.
    void SetOrder(const QString& orderId);
    void LoadOrderPhotos(bool picked);
    void LoadCategoryPhotos(const QString& category);
    void PrepareFullScreen();

    // What the keys do (ViewerKeys): stepping, picking, grey, back to the picture as it is, zoom.
    void showPrevious();
    void showNext();
    void showFirst();
    void showLast();
    void Pick();
    void Unpick();
    void showGrey();
    void restorePicture();
    // The picture fitted to the screen, centred.
    void fitToScreen();
    void Zoom(bool in);
    void ResetZoom(qlonglong photo);
    void CloseViewer();

    // Quarter turns: L left (counter-clockwise), R right; only what is shown changes.
    void Turn(bool left);
    // F7: the photos one after another at the interval of the settings.
    void StartSlideshow();
    void tickSlideshow();
    // Draws the new picture with a transition effect (effect < 0: chosen at random).
    void PlayEffect(const QImage& picture, int effect = -1);
    bool effectRunning() const;
    // Ends a running effect at once with the whole picture shown.
    void FinishEffect();
    // A key's action (ViewerKeys::Map::viewer()).
    void act(ViewerKeys::Action action);
    // F1: the products and retouch items, attached to the shown photo by a double-click.
    void openItems();
    // F8: the shown photo's retouch items, removed one by one.
    void editRetouchItems();
    // C: the shown photo and the next side by side; C there adds the ones after.
    void compareWithNext();
    // F12: the keys and what they do, over the picture.
    void ToggleKeys();
    KeysOverlay* keysOverlay = nullptr;
    // The customer is alone at the counter: the staff windows (F1, F8) are refused.
    bool customerMode() const;

    qlonglong startId = 0; // the photo opened on (picsave ID)
    QString photoFolder;   // the order's display copies
    DbOP* viewerDb = nullptr;
    SelectionHost* mainWindow = nullptr;
    bool useEffects = false;
    int sourceList = 1;
    // The photos stepped through, and the one shown.
    QList<qlonglong> photoIds;
    int photoIndex = 0;
    QString shownPath; // the display copy whose picture is shown or asked for
    QString orderId_;  // the order shown
    int turnAngle = 0;
    bool panEnabled = false;
    QPoint down;

    QWidget* ScrollBox1;
    PictureView* img1;
    QLabel* tpmc;
    QLabel* sfxp;
    QLabel* taocan; // the package line of the order
    QTimer* tmr1;
    QTimer* tmr2;

    qlonglong shownId() const { return photoIds.value(photoIndex); }
    // The name of the shown photo (its littlename), as the photo model has it now.
    QString shownName() const;
    // The display copy of a photo under the name it has now; empty when it is not in the model.
    QString pathOf(qlonglong photo) const;
    // The photo's record was changed (picked, un-picked, renamed, an item attached or removed): the
    // photo model reads it again, and the lists, this viewer's caption and its compare window follow.
    void photoChanged(qlonglong photo);
    // The products window attached an item to the photo: dragging comes back after dragDelayMs.
    void itemAttached(qlonglong photo, int dragDelayMs);

    enum class Counter { Prepare, Previous, Next };
    void ShowCounter(Counter style);
    bool IsPicked();
    void ShowEntry(Counter style);
    // Makes the display copy of the photo at j first when it has none.
    void PrepareNeighbour(int j);
    // The shown photo's picture is being decoded; until it arrives the picture before stays.
    bool pictureOnItsWay() const { return showWhenReady_; }
    // A zoom step waits for its sharp picture (a coarser first frame may be on screen).
    bool zoomOnItsWay() const { return pendingFactor_ > 0; }
    // The bytes held by the pictures decoded for zooming.
    qint64 zoomBytes() const;
    // The folder for turned copies; emptied when the viewer moves on or closes.
    static QString turnFolder();

    static QString firstText() { return QStringLiteral("已经是第一张图片"); }
    static constexpr int EffectMilliseconds = 500;
    static QString lastText() { return QStringLiteral("已经是最后一张图片"); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Shows the compare window modally (tests drive it without a nested loop).
    virtual void RunCompare(CompareView& compare);
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    void showPicture(const QImage& image);
    QString orderIdOfShown();

private:
    void buildPicture();
    void buildTimers();
    // A drag moves the picture, once dragging is enabled (panEnabled).
    void followDrags();
    QString nameOf(qlonglong photo) const;
    QString pathAt(int index) const { return pathOf(photoIds.value(index)); }
    // The caption shows the shown photo's name.
    void showName();
    // The photo model changed rows first..last: the shown photo's caption and path follow its name.
    void followModel(int first, int last);
    void usePhotos(PhotoModel* photos);
    // The photo model (the main window's, or the viewer's own) and the viewer's own, if any.
    PhotoModel* photos_ = nullptr;
    PhotoModel* ownPhotos_ = nullptr;

    void step(int delta);
    // The photo opened on, in the list just loaded.
    void locateStart();
    // Home and End: the photo at j, upright and at its fit factor.
    void goTo(int j);
    void effectFrame();
    void clearTurnFolder();

    // The pictures of the shown photo and its neighbours, decoded off the window thread: the display
    // copy, or the small copy scaled to the screen while the display copy is not made yet.
    struct Picture {
        QImage image;
        bool small = false;
    };
    QHash<QString, Picture> pictures_;
    QHash<QString, ImageWork::Ticket> loading_;
    bool showWhenReady_ = false;   // the shown photo's picture is on its way
    bool effectWhenReady_ = false; // and is to come in with a transition effect
    bool zoomShown_ = false;       // a zoom step is drawn
    // fresh: decoded again even when kept or under way (the display copy took the small copy's place).
    void requestPicture(const QString& path, ImageWork::Priority priority, bool fresh = false);
    void pictureArrived(const QString& path, const Picture& picture);
    // The shown photo's picture now, or once it is decoded; its neighbours are decoded ahead.
    void showShown(bool effect = false);

    // The shown photo decoded finer than its display copy for zooming (ZoomDecode), off the window
    // thread; kept for the shown photo and its neighbour only.
    using Full = ZoomPicture;
    QHash<QString, Full> full_;
    QString fullPathOf(int index);
    QString copyFolder_, copyFolderOf_; // the shown order's copy folder, and the order it is of
    // Decodes for zooming under way: photo and scale (a coarse one asked for now runs beside a
    // finer one decoded ahead).
    QSet<QPair<QString, int>> decoding_;
    float pendingFactor_ = 0;     // the factor to draw sharp once it arrives (0: none)
    QTimer* fullTimer_ = nullptr; // the decode ahead starts once a photo has been shown a while
    void forgetFullImage();
    ImageWork::Ticket decodeForZoom(const QString& path, int denominator, ImageWork::Priority priority);
    void fullArrived(const QString& path, int denominator, const Full& f);
    // The shown photo was looked at a while: its half-size picture is decoded ahead, which covers the
    // first zoom steps; the full size follows once the customer zooms.
    void decodeFullAhead();
    void decodeAhead(const QString& path, int denominator);
    // The decode ahead: one at a time, dropped when its photo is left before it started.
    ImageWork::Ticket prefetch_;
    QString prefetchPath_;
    int prefetchDenominator_ = 0;
    void drawZoom(const Full& full, float factor);
    // The first frame of a zoom step from a coarser picture of the photo, drawn where the sharp one
    // will go. photo: the photo's upright size at 1/1.
    void drawZoomFrom(const QImage& picture, QSize photo, float factor, const QImage& half = QImage());
    // The upright size of the photo at path (its header), remembered for the photos near.
    QSize photoSizeOf(const QString& path);
    QHash<QString, QSize> photoSizes_;
    ImageWork::Browsing browsing_; // the background copies give way while the viewer is open
    QSet<qlonglong> makingCopies_; // photos whose display copy is being made off the window thread
    QTimer* effectTimer_;
    qint64 effectStart_ = 0;
    int effect_ = 0;
    QImage effectPicture_;
};
