#pragma once
#include <QDialog>
#include "imaging/ImageWork.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QSet>
#include <QImage>
#include <QStringList>

class DbOP;
class KeysOverlay;
class CompareView;
class PictureView;
class QLabel;
class QTimer;
class SelectionHost;

// The full-screen viewer ("图片播放"): shows the display copies of the photos it was opened with, one
// at a time, picks and un-picks them, zooms, drags and shows them in grey. It keeps the main window's
// lists in step through the SelectionHost.
class ViewerWindow : public QDialog {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Hand-over, in this order: startPath, SetDatabase, SetMainWindow (or SetOrder), sourceList, a Load,
    // PrepareFullScreen.
    void SetDatabase(DbOP* db);
    // The main window and its open order, whose photos are shown.
    void SetMainWindow(SelectionHost* host);
    void showPackage(const QString& text);
    // The order shown, for a viewer opened without the main window.
    void SetOrder(const QString& orderId);
    void LoadOrderPhotos(bool picked);
    void LoadCategoryPhotos(const QString& category);
    void PrepareFullScreen();

    void btn3Click(); // previous
    void btn5Click(); // next
    void GoFirst();
    void GoLast();
    void Pick();
    void Unpick();
    void Grey();
    void Reload();
    void V2Click(); // fit
    void Zoom(bool in);
    void ResetZoom(const QString& name);
    void CloseViewer();

    // Quarter turns: L left (counter-clockwise), R right; only what is shown changes.
    void Turn(bool left);
    // F7: the photos one after another at the interval of the settings.
    void StartSlideshow();
    void tmr1Timer();
    // Draws the new picture with a transition effect (effect < 0: chosen at random).
    void PlayEffect(const QImage& picture, int effect = -1);
    bool effectRunning() const;
    // Ends a running effect at once with the whole picture shown.
    void FinishEffect();
    // F1: the products and retouch items, attached to the shown photo by a double-click.
    void OpenPicSet();
    // F8: the shown photo's retouch items, removed one by one.
    void OpenItemEditor();
    // C: the shown photo and the next side by side; C there adds the ones after.
    void OpenCompare();
    // F12: the keys and what they do, over the picture.
    void ToggleKeys();
    KeysOverlay* keysOverlay = nullptr;
    // The customer is alone at the counter: the staff windows (F1, F8) are refused.
    bool customerMode() const;

    QString startPath;
    QString photoFolder;
    DbOP* viewerDb = nullptr;
    SelectionHost* mainWindow = nullptr;
    bool useEffects = false;
    int sourceList = 1;
    QStringList photoList;
    // The name each photo has in the main window's list (its caption there).
    QStringList listNames;
    int photoIndex = 0;
    QString shownPath;
    QString shownName_; // the name of the photo shown; the caption label only displays it
    QString orderId_;   // the order shown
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

    // The name of the shown photo (its littlename).
    QString shownName() const;
    void setShownName(const QString& name);
    // The item editor renamed the photo at index (its display copy is already renamed).
    void photoRenamed(int index, const QString& newName);

    enum class Counter { Prepare, Previous, Next };
    void ShowCounter(Counter style);
    bool IsPicked();
    void ShowEntry(Counter style);
    void SyncListCaption();
    // Makes the display copy of photoList[j] first when it has none.
    void PrepareNeighbour(int j);
    // The shown photo's picture is being decoded; until it arrives the picture before stays.
    bool pictureOnItsWay() const { return showWhenReady_; }
    // A zoom step waits for its decode.
    bool zoomOnItsWay() const { return pendingFactor_ > 0; }
    // The bytes held by the pictures decoded for zooming.
    qint64 zoomBytes() const;
    // The folder for turned copies; emptied when the viewer moves on or closes.
    static QString turnFolder();

    static QString firstText() { return QStringLiteral("已经是第一张图片"); }
    static constexpr int EffectMilliseconds = 500;
    static QString lastText() { return QStringLiteral("已经是最后一张图片"); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // Shows the compare window modally (tests drive it without a nested loop).
    virtual void RunCompare(CompareView& compare);
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    void showPicture(const QImage& image);
    QString orderIdOfShown();

private:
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

    // Full-size copies decoded for zooming, upright, at 1/denominator of their size (the DCT scale
    // that covers the factor asked), made off the window thread; kept for the shown photo and its
    // neighbour only.
    struct Full {
        QImage image;
        QImage half; // the same at half the size, for strong reductions
        int denominator = 1;
        QSize size; // the photo's upright size at 1/1
    };
    QHash<QString, Full> full_;
    QString fullPathOf(int index);
    QString copyFolder_, copyFolderOf_; // the shown order's copy folder, and the order it is of
    // Decodes for zooming under way: photo and scale (a coarse one asked for now runs beside a
    // finer one decoded ahead).
    QSet<QPair<QString, int>> decoding_;
    float pendingFactor_ = 0;     // the factor to draw once it arrives (0: none)
    QTimer* fullTimer_ = nullptr; // the full-size decode starts once a photo has been shown a while
    void forgetFullImage();
    ImageWork::Ticket decodeForZoom(const QString& path, int denominator, ImageWork::Priority priority);
    // The full-size decode ahead: one at a time, dropped when its photo is left before it started.
    ImageWork::Ticket prefetch_;
    QString prefetchPath_;
    void drawZoom(const Full& full, float factor);
    ImageWork::Browsing browsing_; // the background copies give way while the viewer is open
    QSet<qlonglong> makingCopies_; // photos whose display copy is being made off the window thread
    QTimer* effectTimer_;
    qint64 effectStart_ = 0;
    int effect_ = 0;
    QImage effectPicture_;
};
