/*
 * Drives the full-screen photo viewer end to end against a test database and real JPEG files:
 * stepping, picking and unpicking, zoom with decoding off the window thread, grey view, dragging,
 * opening from the main window's list, the package line and caption styling. The Viewer fixture
 * builds one order with n photos on disk and in the picsave table, opens the main window on it,
 * then opens a ViewerWindow on a chosen photo. Its key helper waits for the picture after each
 * key, so checks run on a settled state. FitZoom's arithmetic is tested on its own, and its
 * numbers are the ones the viewer tests then see on screen.
 */
#include "orders/DisplayCopyOnDemand.h"
#include "platform/Folders.h"
#include "support/Eventually.h"
#include "support/PhotoIds.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/ViewerWait.h"
#include "ui/viewer/FitZoom.h"
#include "ui/viewer/PictureView.h"
#include "ui/viewer/ViewerWindow.h"
#include "ui/common/OutlinedLabel.h"
#include "ui/workspace/PhotoListView.h"
#include "ui/workspace/MainWindow.h"
#include "orders/PhotoModel.h"

#include <QDir>
#include <QSemaphore>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <opencv2/core.hpp>
#include <gtest/gtest.h>

namespace {

// The main window keeps the viewer instead of running it modally, so tests can drive it.
class TestMainDlg : public MainWindow {
public:
    // Counts viewer launches; a refused launch leaves it unchanged, which the double-click test
    // uses to tell that no viewer was run.
    int viewerRuns = 0;
    QString openedOn;
    QStringList openedList;
    // Runs instead of showing the viewer and records the start photo's path and the path of every
    // photo the viewer was given, in its order.
    void RunViewer(ViewerWindow& viewer) override {
        ++viewerRuns;
        openedOn = viewer.pathOf(viewer.startId);
        openedList.clear();
        for (const qlonglong id : viewer.photoIds)
            openedList << viewer.pathOf(id);
    }
};

// An open order of n photos whose display copies exist (except those listed), in the workspace's pool.
struct Viewer {
    // Declared first, so it is destroyed after the windows below, which C++ destroys in reverse
    // order of declaration.
    TestEnv env;
    // Replies to questions from its answers list and records each message shown, which the tests
    // read through texts() and shown.
    ScriptedPrompter prompter;
    std::unique_ptr<TestMainDlg> w;
    std::unique_ptr<ViewerWindow> v;
    // id is the order's customerinfo row id as text; little, copy and display are the small-copy,
    // full-size and display-copy folders.
    QString id, little, copy, display;

    // unpicked lists photo indexes stored with isselect 0, and noDisplayCopy those whose display
    // file is not written and whose isyasuo is 0; any other photo is picked with all three files
    // present.
    explicit Viewer(int n, QList<int> unpicked = {}, QList<int> noDisplayCopy = {}) {
        DbOP& db = env.db();
        const QDir work(Folders::workRoot());
        little = work.filePath(QStringLiteral("littlepic/李四"));
        copy = work.filePath(QStringLiteral("copypic/李四"));
        display = work.filePath(QStringLiteral("smallpic/李四"));
        for (const QString& f : {little, copy, display})
            QDir().mkpath(f);
        // The order row stores the three folders the viewer reads from; the parameters bind in
        // order to littlepicrote, copypicrote and relittlepicrote.
        db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, filename, littlepicrote, copypicrote, "
                                  "relittlepicrote, littlepic) values ('9', '李四', '李四', ?, ?, ?, 1)"),
                   {little, copy, display});
        id = QString::number(db.lastInsertId());
        for (int i = 0; i < n; ++i) {
            const QString name = photo(i);
            const bool made = !noDisplayCopy.contains(i);
            // picindex and picorder both follow i, so the pool runs p0, p1 and on; suofang and
            // suofang1 start at 1 and the zoom tests overwrite them.
            db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, picindex, "
                                      "picorder, isselect, isyasuo, suofang, suofang1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1')"),
                       {id, name, name, name, name, i, i, unpicked.contains(i) ? 0 : 1, made ? 1 : 0});
            // Each photo is 320 x 240; the same bytes go to the small and full-size folders, and
            // to the display folder only when made is true.
            const QByteArray jpeg = Photos::jpeg(320, 240, i);
            Photos::write(QDir(little).filePath(name), jpeg);
            Photos::write(QDir(copy).filePath(name), jpeg);
            if (made)
                Photos::write(QDir(display).filePath(name), jpeg);
        }
        w = std::make_unique<TestMainDlg>();
        // Opens the order, shows it in the workspace and starts selection before filling the list;
        // FillLeftIcons(true) lists the picked photos, as the captions in later tests show.
        w->order().open(db, id);
        // The keys shown on the order's first viewing have tests of their own.
        w->order().firstViewing();
        w->workspace().openOrder();
        w->workspace().beginSelection();
        w->FillLeftIcons(true);
    }
    static QString photo(int i) { return QStringLiteral("p%1.jpg").arg(i); }

    // Opens the viewer on photo i of the pool (picked or not).
    void open(int i, bool picked = true) { open(photo(i), picked); }
    // Sets up the viewer as the main window would: start photo, database, owning main window and
    // source list, then loads the picked or the unpicked photos; the wait lets the first checks
    // see the start photo.
    void open(const QString& name, bool picked = true) {
        v = std::make_unique<ViewerWindow>();
        v->startId = idOf(name);
        v->SetDatabase(&env.db());
        v->SetMainWindow(w.get());
        v->sourceList = 1;
        v->LoadOrderPhotos(picked);
        v->PrepareFullScreen();
        v->show();
        waitForPicture(*v);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // keyClick sends press and release at once; the wait after it lets pictures loaded off the
        // window thread arrive before the caller checks.
        QTest::keyClick(v.get(), k, m);
        waitForPicture(*v);
    }
    // sfxp holds the picked or unpicked prefix with the position and total, as in the counter
    // strings below.
    QString counter() { return v->sfxp->text(); }
    qlonglong idOf(const QString& name) { return photoIdOf(env.db(), id, name); }
    QString column(const QString& c, const QString& yname) {
        // Looks up by yname alone, which is unique here because each test builds one order.
        const DbRows rows = env.db().query(QStringLiteral("select * from picsave where yname = ?"), {yname});
        return rows.field(c);
    }
    QStringList captions() {
        QStringList c;
        // Reads every caption of the workspace list in display order.
        for (int i = 0; i < w->lv1->count(); ++i)
            c << w->lv1->textAt(i);
        return c;
    }
};

} // namespace

TEST(FitZoom, FitAndSteps) {
    // fit centres the picture: 1440 x 1080 fills the height, x = (1920 - 1440) / 2 = 240; an 800 x
    // 600 picture keeps its size at ((1920 - 800) / 2, (1080 - 600) / 2) = (560, 240).
    EXPECT_EQ(FitZoom::fit(QSize(1440, 1080), QSize(1920, 1080)), QRect(240, 0, 1440, 1080));
    EXPECT_EQ(FitZoom::fit(QSize(800, 600), QSize(1920, 1080)), QRect(560, 240, 800, 600));
    // Wider than the screen's aspect: fitted to the width.
    EXPECT_EQ(FitZoom::fit(QSize(3000, 1000), QSize(1920, 1080)), QRect(0, 220, 1920, 640));
    // Taller than the screen's aspect: scale 1080 / 3000 = 0.36 gives 360 wide at x = (1920 - 360)
    // / 2 = 780; the wide case scales by 1920 / 3000 = 0.64 to a height of 640 at y = 220.
    EXPECT_EQ(FitZoom::fit(QSize(1000, 3000), QSize(1920, 1080)), QRect(780, 0, 360, 1080));

    // The starting factor is the float 0.36 widened, as the database keeps it; one step in gives
    // 0.41, and 4000 x 3000 times 0.41 is 1640 x 1230.
    const FitZoom::Step first = FitZoom::step(0.360000014305115f, true);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(FitZoom::zoomed(QSize(4000, 3000), first.factor), QSize(1640, 1230));
    struct Case {
        float from;
        bool in, ok;
        const char* refusal;
    } cases[] = {{1.95f, true, true, ""}, {2.0f, true, false, "图片已经最大化"},
                 {0.1f, false, true, ""}, {0.05f, false, false, "图片已经最小化"}};
    // Steps are 0.05 apart: 1.95 steps in to 2.0 and 0.1 out to 0.05, but at 2.0 in and at 0.05
    // out the step is refused with the message the viewer then shows.
    for (const Case& c : cases) {
        const FitZoom::Step s = FitZoom::step(c.from, c.in);
        EXPECT_EQ(s.ok, c.ok) << c.from;
        EXPECT_EQ(s.refusal, QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(FitZoom::step(1.95f, true).factor, 2.0f);
    EXPECT_EQ(FitZoom::step(0.1f, false).factor, 0.05f);
}

TEST(Viewer, StepsThroughThePoolWithItsCounters) {
    Viewer s(5);
    s.open(0);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p0.jpg"));
    EXPECT_EQ(s.counter(), QStringLiteral("已选照片  1/5"));
    // Labels sit at fixed offsets from the bottom left of the 1920 x 1080 test screen; the 320 x
    // 240 photo is centred at ((1920 - 320) / 2, (1080 - 240) / 2) = (800, 420).
    EXPECT_EQ(s.v->tpmc->pos(), QPoint(20, 1080 - 48));
    EXPECT_EQ(s.v->sfxp->pos(), QPoint(20, 1080 - 78));
    EXPECT_EQ(s.v->img1->geometry(), QRect(800, 420, 320, 240));

    // Space, Left, Up, End, Down and Home are the viewer's Next, Previous, Previous, Last, Next
    // and First keys; Up on the first photo and Down on the last do not move and show a message
    // instead.
    s.key(Qt::Key_Space);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p1.jpg"));
    EXPECT_EQ(s.counter(), QStringLiteral("已选照片   2/5"));
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.counter(), QStringLiteral("已选照片  1/5"));
    s.key(Qt::Key_Up);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("已经是第一张图片")});
    s.key(Qt::Key_End);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p4.jpg"));
    EXPECT_EQ(s.counter(), QStringLiteral("已选照片  5/5"));
    // Cleared so the message from Down is the only one checked.
    s.prompter.clear();
    s.key(Qt::Key_Down);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("已经是最后一张图片")});
    s.key(Qt::Key_Home);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p0.jpg"));
    // Escape hides the window; the viewer object itself stays in the fixture.
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.v->isVisible());
}

TEST(Viewer, ANeighbourWithoutDisplayCopyShowsItsSmallCopyUntilTheDisplayCopyIsMade) {
    // p1 has no display copy, so stepping onto it falls back to its small copy while the display
    // copy is made.
    Viewer s(3, {}, {1});
    // A small copy that differs from the photo, so the two can be told apart on screen.
    Photos::write(QDir(s.little).filePath(QStringLiteral("p1.jpg")), 160, 120, 7);
    // The display copy is held back until the small copy was seen.
    QSemaphore made;
    // beforeMake runs on the worker before the file is made, so acquiring blocks it until the test
    // releases; 100 permits leave any further makes unblocked.
    DisplayCopyOnDemand::beforeMake = [&] { made.acquire(); };
    s.open(0);
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p1.jpg"));
    // At once: the small copy scaled to the screen (1920x1080 in the tests).
    EXPECT_EQ(s.v->img1->image().size(), QSize(1440, 1080));
    made.release(100);
    // Then the display copy, made off the window thread, takes its place.
    XP_WAIT_EQ(s.v->img1->image().size(), QSize(320, 240), 10000);
    // The hook is static, so it is reset before the test ends to keep later tests from blocking.
    DisplayCopyOnDemand::beforeMake = nullptr;
    EXPECT_TRUE(QFile::exists(QDir(s.display).filePath(QStringLiteral("p1.jpg"))));
    // The made copy is recorded in the database as well as on disk.
    EXPECT_EQ(s.column(QStringLiteral("isyasuo"), QStringLiteral("p1.jpg")), QStringLiteral("1"));
}

TEST(Viewer, PickingANotPickedPhotoTakesItOutOfThePoolAndMovesOn) {
    // p0 is picked and p1 to p3 are not; showPool(true) with FillLeftIcons(false) lists only the
    // unpicked ones, and the viewer opens on that set.
    Viewer s(4, {1, 2, 3});
    s.w->workspace().showPool(true);
    s.w->FillLeftIcons(false);
    ASSERT_EQ(s.captions(), (QStringList{"p1.jpg", "p2.jpg", "p3.jpg"}));
    s.open(1, false);
    EXPECT_EQ(s.counter(), QStringLiteral("未选照片  1/3"));
    // S marks p1 picked, drops it from the list and moves on; the viewer's total stays 3 because
    // it keeps the set it was opened with.
    s.key(Qt::Key_S);
    EXPECT_EQ(s.column(QStringLiteral("isselect"), QStringLiteral("p1.jpg")), QStringLiteral("1"));
    EXPECT_EQ(s.captions(), (QStringList{"p2.jpg", "p3.jpg"}));
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p2.jpg"));
    EXPECT_EQ(s.counter(), QStringLiteral("未选照片   2/3"));
    // S on a picked photo does nothing and stays.
    s.key(Qt::Key_Left);
    // Left returns to p1, now picked, and S leaves it in place without a message.
    s.key(Qt::Key_S);
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p1.jpg"));
    EXPECT_TRUE(s.prompter.shown.empty());
}

TEST(Viewer, DeleteUnpicksAndGivesBackTheImportName) {
    Viewer s(3);
    DbOP& db = s.env.db();
    // The photo gets an import name with a bracketed prefix, a category row and a setpicname, and
    // its files are renamed on disk to match, giving Delete all of that to undo.
    db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (1, '相册')"));
    const QString named = QStringLiteral("(相册)p1.jpg");
    db.ExecSql(QStringLiteral("update picsave set littlename = ?, mbname = ?, relittlename = ?, setpicname = '[1]', "
                              "picleibie = '' where yname = 'p1.jpg'"),
               {named, named, named});
    for (const QString& f : {s.little, s.copy, s.display})
        QFile::rename(QDir(f).filePath(QStringLiteral("p1.jpg")), QDir(f).filePath(named));
    s.w->FillLeftIcons(true);
    s.open(named);
    ASSERT_EQ(s.v->tpmc->text(), named);
    EXPECT_EQ(s.counter(), QStringLiteral("已选照片  2/3"));

    // A no to the confirmation leaves the photo picked.
    s.prompter.answers = {false};
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.column(QStringLiteral("isselect"), QStringLiteral("p1.jpg")), QStringLiteral("1"));

    s.prompter.clear();
    s.prompter.answers = {true};
    s.key(Qt::Key_Delete);
    ASSERT_EQ(s.prompter.shown.size(), 1u);
    EXPECT_EQ(s.prompter.shown[0].text, QStringLiteral(" 确认删除？"));
    EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("是否删除照片"));
    // A yes puts each name column back to the yname, clears setpicname, unpicks, renames the files
    // back in all three folders and moves on to p2.
    for (const char* c : {"littlename", "mbname", "relittlename"})
        EXPECT_EQ(s.column(QString::fromLatin1(c), QStringLiteral("p1.jpg")), QStringLiteral("p1.jpg")) << c;
    EXPECT_EQ(s.column(QStringLiteral("isselect"), QStringLiteral("p1.jpg")), QStringLiteral("0"));
    EXPECT_EQ(s.column(QStringLiteral("setpicname"), QStringLiteral("p1.jpg")), QString());
    for (const QString& f : {s.little, s.copy, s.display}) {
        EXPECT_TRUE(QFile::exists(QDir(f).filePath(QStringLiteral("p1.jpg")))) << f;
        EXPECT_FALSE(QFile::exists(QDir(f).filePath(named))) << f;
    }
    EXPECT_EQ(s.captions(), (QStringList{"p0.jpg", "p2.jpg"}));
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p2.jpg"));

    // On the last photo: the import name shows, with the message; the counter stays.
    const QString last = QStringLiteral("(相册)p2.jpg");
    // Only littlename gets the import name this time; photoChanged makes the viewer reread the
    // shown photo before Delete.
    db.ExecSql(QStringLiteral("update picsave set littlename = ? where yname = 'p2.jpg'"), {last});
    for (const QString& f : {s.little, s.copy, s.display})
        QFile::rename(QDir(f).filePath(QStringLiteral("p2.jpg")), QDir(f).filePath(last));
    s.v->photoChanged(s.v->shownId());
    s.prompter.clear();
    s.prompter.answers = {true};
    s.key(Qt::Key_Delete);
    // With no photo after it, Delete asks, does its work, then shows the same message Down gives
    // on the last photo and stays, now captioned with p2's restored name.
    EXPECT_EQ(s.prompter.texts(), (QStringList{" 确认删除？", "已经是最后一张图片"}));
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("p2.jpg"));
    EXPECT_TRUE(s.counter().startsWith(QStringLiteral("已选照片")));
}

TEST(Viewer, ZoomRendersFromTheFullSizeCopyWithinItsBounds) {
    Viewer s(2);
    // p0: a 4000 x 3000 full-size copy with its 1440 x 1080 display copy.
    cv::Mat flat(3000, 4000, CV_8UC3, cv::Scalar(40, 80, 120));
    // Both files are one flat colour, so only their sizes differ; zoom steps decode the full-size
    // copy.
    Photos::write(QDir(s.copy).filePath(QStringLiteral("p0.jpg")), Photos::encode(flat));
    cv::Mat shown(1080, 1440, CV_8UC3, cv::Scalar(40, 80, 120));
    Photos::write(QDir(s.display).filePath(QStringLiteral("p0.jpg")), Photos::encode(shown));
    // suofang is the factor in use and suofang1 the one the photo returns to when left, as the end
    // of this test checks.
    s.env.db().ExecSql(QStringLiteral("update picsave set suofang = '0.360000014305115', suofang1 = '0.360000014305115' "
                                      "where yname = 'p0.jpg'"));
    s.open(0);
    // At 0.36 the 4000 x 3000 photo shows at 1440 x 1080, centred at x = 240.
    EXPECT_EQ(s.v->img1->geometry(), QRect(240, 0, 1440, 1080));
    // The picture for a step is decoded off the window thread: the step shows when it arrives, and
    // the factor is kept then.
    const auto zoomedTo = [&](const char* factor) {
        // Waits on the stored factor, which is written when the step's picture arrives rather than
        // on the key press.
        XP_WAIT_EQ(s.column(QStringLiteral("suofang"), QStringLiteral("p0.jpg")),
                                  QString::fromLatin1(factor), 10000);
    };
    s.key(Qt::Key_Equal);
    zoomedTo("0.410000026226044");
    // The 1640 x 1230 picture is centred on (960, 540), so its top left goes negative: (140, -75).
    EXPECT_EQ(s.v->img1->geometry(), QRect(960 - 820, 540 - 615, 1640, 1230));
    s.key(Qt::Key_Minus);
    zoomedTo("0.360000014305115");
    EXPECT_EQ(s.v->img1->size(), QSize(1440, 1080));
    // The keypad's minus does nothing.
    s.key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(s.v->img1->size(), QSize(1440, 1080));

    // Setting the stored factor to 1.95 puts the next step at the upper bound; 2.0 draws the photo
    // at 8000 x 6000.
    s.env.db().ExecSql(QStringLiteral("update picsave set suofang = '1.95' where yname = 'p0.jpg'"));
    s.key(Qt::Key_Plus);
    zoomedTo("2");
    EXPECT_EQ(s.v->img1->size(), QSize(8000, 6000));
    s.key(Qt::Key_Equal);
    // A step past 2.0 is refused: only the message shows and the factor stays 2.
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("图片已经最大化")});
    EXPECT_EQ(s.column(QStringLiteral("suofang"), QStringLiteral("p0.jpg")), QStringLiteral("2"));

    s.prompter.clear();
    s.env.db().ExecSql(QStringLiteral("update picsave set suofang = '0.1' where yname = 'p0.jpg'"));
    s.key(Qt::Key_Minus);
    // 0.1 - 0.05 = 0.05, stored as the float widened; 4000 x 3000 times 0.05 is 200 x 150, and one
    // more step out is refused.
    zoomedTo("0.0500000007450581");
    EXPECT_EQ(s.v->img1->size(), QSize(200, 150));
    s.key(Qt::Key_Minus);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("图片已经最小化")});

    // Leaving the photo puts its factor back.
    s.key(Qt::Key_Space);
    // After Space moves to p1, p0's stored factor is back to suofang1's 0.36.
    EXPECT_EQ(s.column(QStringLiteral("suofang"), QStringLiteral("p0.jpg")), QStringLiteral("0.360000014305115"));
}

TEST(Viewer, ZoomShowsWhatIsDecodedAtOnceAndTheSharpPictureInItsPlace) {
    Viewer s(1);
    cv::Mat flat(3000, 4000, CV_8UC3, cv::Scalar(40, 80, 120));
    Photos::write(QDir(s.copy).filePath(QStringLiteral("p0.jpg")), Photos::encode(flat));
    cv::Mat shown(1080, 1440, CV_8UC3, cv::Scalar(40, 80, 120));
    Photos::write(QDir(s.display).filePath(QStringLiteral("p0.jpg")), Photos::encode(shown));
    s.env.db().ExecSql(QStringLiteral("update picsave set suofang = '0.5', suofang1 = "
                                      "'0.360000014305115' where yname = 'p0.jpg'"));
    s.open(0);
    // 0.55 needs the full size, which nothing has decoded yet: the display copy (or the half size
    // decoded ahead) is drawn at the step's size before the key returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier);
    // sendEvent delivers the press directly, so the checks below see the state the key handler
    // left before any decode arrives.
    QCoreApplication::sendEvent(s.v.get(), &press);
    EXPECT_TRUE(s.v->zoomOnItsWay());
    // 0.55 times 4000 x 3000 is 2200 x 1650, centred on (960, 540): top left at (-140, -285).
    const QRect step(960 - 1100, 540 - 825, 2200, 1650);
    EXPECT_EQ(s.v->img1->geometry(), step);
    // Either interim picture is accepted, since which one is ready when the key returns depends on
    // timing.
    EXPECT_TRUE(s.v->img1->image().size() == QSize(1440, 1080) || s.v->img1->image().size() == QSize(2000, 1500))
        << s.v->img1->image().width();
    // The factor is stored as soon as the step is drawn, before the sharp picture arrives.
    EXPECT_EQ(s.column(QStringLiteral("suofang"), QStringLiteral("p0.jpg")), QStringLiteral("0.550000011920929"));
    // Dragged meanwhile: the sharp picture comes in where the first frame is now.
    s.v->img1->move(s.v->img1->pos() + QPoint(-40, -25));
    // The sharp picture keeps the dragged offset instead of centring again.
    XP_WAIT_TRUE(!s.v->zoomOnItsWay(), 10000);
    EXPECT_EQ(s.v->img1->image().size(), QSize(4000, 3000));
    EXPECT_EQ(s.v->img1->geometry(), step.translated(-40, -25));
}

TEST(Viewer, ZoomDecodesAtTheDctScaleThatCoversTheFactorAndStaysUpright) {
    Viewer s(1);
    // A 4000 x 3000 photo stored sideways (EXIF 6): upright it is 3000 x 4000, a red band at its top.
    cv::Mat stored(3000, 4000, CV_8UC3, cv::Scalar(128, 128, 128));
    stored(cv::Rect(0, 0, 400, 3000)).setTo(cv::Scalar(0, 0, 255)); // the stored left edge
    Photos::write(QDir(s.copy).filePath(QStringLiteral("p0.jpg")),
                  Photos::withOrientation(Photos::encode(stored), 6));
    // From 0.25 one step in is 0.3, and 0.3 times the upright 3000 x 4000 is 900 x 1200.
    s.env.db().ExecSql(QStringLiteral("update picsave set suofang = '0.25' where yname = 'p0.jpg'"));
    s.open(0);
    s.key(Qt::Key_Equal);
    XP_WAIT_EQ(s.column(QStringLiteral("suofang"), QStringLiteral("p0.jpg")), QStringLiteral("0.300000011920929"), 10000);
    // 0.3 is covered by a decode at 1/2: 1500 x 2000 upright, drawn at 900 x 1200.
    EXPECT_EQ(s.v->img1->size(), QSize(900, 1200));
    XP_WAIT_EQ(s.v->img1->image().size(), QSize(1500, 2000), 10000);
    // The grab is at widget size; orientation 6 turns the stored left band to the top, so the top
    // row is red and the bottom the 128 grey, under 160 in red and over 100 in green.
    const QImage drawn = s.v->img1->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(900, 1200));
    EXPECT_GT(drawn.pixelColor(450, 20).red(), 200);   // the red band at the top
    EXPECT_LT(drawn.pixelColor(450, 1180).red(), 160); // grey at the bottom
    EXPECT_GT(drawn.pixelColor(450, 1180).green(), 100);
}

TEST(Viewer, GreyAveragesTheThreeColours) {
    Viewer s(1);
    // Written at quality 100 to keep JPEG loss small; the check compares drawn colours only, so
    // decoding shifts do not matter.
    cv::Mat m(100, 200, CV_8UC3, cv::Scalar(30, 60, 200)); // blue, green, red
    Photos::write(QDir(s.display).filePath(QStringLiteral("p0.jpg")), Photos::encode(m, 100));
    s.open(0);
    auto drawn = [&] { return s.v->img1->grab().toImage().pixelColor(50, 50); };
    const QColor before = drawn();
    s.key(Qt::Key_B);
    // Integer average of the drawn channels, for this photo roughly (200 + 60 + 30) / 3 = 96.
    const int g = (before.red() + before.green() + before.blue()) / 3;
    EXPECT_EQ(drawn(), QColor(g, g, g));
    // N shows the photo again.
    s.key(Qt::Key_N);
    EXPECT_EQ(drawn(), before);
}

TEST(Viewer, ClosingGivesTheListItemThePhotosCurrentName) {
    Viewer s(3);
    s.open(1);
    // An item attached meanwhile renamed the photo.
    s.env.db().ExecSql(QStringLiteral("update picsave set littlename = '(大图)p1.jpg' where yname = 'p1.jpg'"));
    // photoChanged makes the viewer reread the shown photo's row, so closing hands the new name to
    // the list; only p1's caption changes.
    s.v->photoChanged(s.v->shownId());
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.captions(), (QStringList{"p0.jpg", "(大图)p1.jpg", "p2.jpg"}));
}

TEST(Viewer, DraggingStartsAShortWhileAfterSizing) {
    Viewer s(1);
    s.open(0);
    const QPoint start = s.v->img1->pos();
    // Right after the picture is sized panning is off, so a press and move leave it in place.
    QTest::mousePress(s.v->img1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.v->img1, QPoint(40, 10));
    EXPECT_EQ(s.v->img1->pos(), start);
    // panEnabled turns on later; the wait allows up to five seconds.
    XP_WAIT_TRUE(s.v->panEnabled, 5000);
    QTest::mousePress(s.v->img1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The move is built by hand so it carries the held left button; a 30 pixel move to the right
    // shifts the picture by exactly that.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), QPointF(40, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.v->img1, &move);
    EXPECT_EQ(s.v->img1->pos(), start + QPoint(30, 0));
}

TEST(Viewer, DoubleClicksOpenTheViewerOnTheRightPhotos) {
    Viewer s(4, {}, {2});
    s.w->show();
    // Pool: opens on the selected photo with the pool's photos.
    s.w->lv1->selectRows({1});
    // openViewerOnPool reaches TestMainDlg's RunViewer: the viewer starts on p1's display-copy
    // path and is given all four photos.
    s.w->openViewerOnPool();
    EXPECT_EQ(s.w->viewerRuns, 1);
    EXPECT_EQ(s.w->openedOn, QDir(s.display).filePath(QStringLiteral("p1.jpg")));
    EXPECT_EQ(s.w->openedList.size(), 4);
    // A photo without a display copy opens at once; the copy is made off the window thread, and
    // placed even though this viewer is gone already.
    s.w->lv1->selectRows({2});
    // The second launch counts even though p2's display copy is still being made.
    s.w->openViewerOnPool();
    EXPECT_EQ(s.w->viewerRuns, 2);
    XP_WAIT_TRUE(QFile::exists(QDir(s.display).filePath(QStringLiteral("p2.jpg"))), 10000);
    XP_WAIT_EQ(s.column(QStringLiteral("isyasuo"), QStringLiteral("p2.jpg")), QStringLiteral("1"), 5000);
    // No file with .view in its name is left in the display folder once the copy is placed.
    EXPECT_EQ(QDir(s.display).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".view")), QStringList());
    // A full-size copy that is gone: the message, and no viewer.
    QFile::remove(QDir(s.display).filePath(QStringLiteral("p3.jpg")));
    QFile::remove(QDir(s.copy).filePath(QStringLiteral("p3.jpg")));
    s.w->lv1->selectRows({3});
    s.w->openViewerOnPool();
    EXPECT_EQ(s.w->viewerRuns, 2);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("原照片不存在，请重试！")});
}

TEST(Viewer, ThePackageLineFollowsEveryPickAndUnpick) {
    // p3 is unpicked, so three photos are picked.
    Viewer s(4, {3});
    // No package: no line anywhere.
    s.w->package().refresh();
    s.open(0);
    EXPECT_TRUE(s.w->lblPackage->text().isEmpty());
    EXPECT_FALSE(s.v->taocan->isVisible());

    // A package of 2 photos with a charge of 50 leaves 3 picked one over, and both lines show the
    // same text.
    s.env.db().ExecSql(QStringLiteral("update customerinfo set packagephotos = 2, extraprice = '50' where cusinfoID = ?"),
                       {s.id});
    s.w->package().refresh();
    const QString three = QStringLiteral("已选 3 张 / 套餐 2 张，超出 1 张，加收 ¥50");
    EXPECT_EQ(s.w->lblPackage->text(), three);
    EXPECT_EQ(s.v->taocan->text(), three);
    EXPECT_TRUE(s.v->taocan->isVisible());

    // Un-picked in the viewer (Delete, the rename question answered yes): both lines follow.
    s.prompter.answers = {true};
    // Delete on p0 answered yes unpicks it; the viewer's line may update later, so it is waited
    // for, and with 2 of 2 the surplus part is dropped.
    s.key(Qt::Key_Delete);
    ASSERT_EQ(s.column(QStringLiteral("isselect"), QStringLiteral("p0.jpg")), QStringLiteral("0"));
    XP_WAIT_EQ(s.v->taocan->text(), QStringLiteral("已选 2 张 / 套餐 2 张"), 5000);
    EXPECT_EQ(s.w->lblPackage->text(), QStringLiteral("已选 2 张 / 套餐 2 张"));
}

// The viewer's magenta captions carry a dark outline: over a red or a green photo both the magenta
// letters and the dark rim around them are there.
TEST(ViewerCaptions, MagentaLettersWithADarkRimOverRedAndGreen) {
    // Each of the three caption labels is found by object name and must be an OutlinedLabel with a
    // pure magenta fill.
    ViewerWindow v;
    for (const char* name : {"tpmc", "sfxp", "taocan"}) {
        auto* label = v.findChild<OutlinedLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->fill(), QColor(0xff, 0x00, 0xff)) << name;
    }
    auto* label = v.findChild<OutlinedLabel*>(QStringLiteral("tpmc"));
    label->setText(QStringLiteral("IMG_0001.jpg  已选照片"));
    label->adjustSize();
    EXPECT_EQ(label->text(), QStringLiteral("IMG_0001.jpg  已选照片"));
    // Neither red (220, 20, 20) nor green (30, 200, 30) passes the magenta or dark test on its
    // own, so more than 50 pixels of each show that both letters and rim were drawn.
    for (const QColor& photo : {QColor(220, 20, 20), QColor(30, 200, 30)}) {
        QImage under(label->size(), QImage::Format_RGB32);
        under.fill(photo);
        {
            QPainter p(&under);
            label->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        int magenta = 0, dark = 0;
        for (int y = 0; y < under.height(); ++y)
            for (int x = 0; x < under.width(); ++x) {
                const QColor c = under.pixelColor(x, y);
                magenta += c.red() > 230 && c.green() < 30 && c.blue() > 230;
                dark += c.red() < 50 && c.green() < 50 && c.blue() < 50;
            }
        EXPECT_GT(magenta, 50) << photo.name().toStdString();
        EXPECT_GT(dark, 50) << photo.name().toStdString();
    }
}
