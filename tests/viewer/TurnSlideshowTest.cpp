/*
 * Tests turning the viewer's picture, the slideshow timer and the transition effects. The Turning
 * fixture makes one order of n photos, t0.jpg onward, each grey with a red block in its top-left
 * sixth, writes them to a display folder and a copy folder, and opens the viewer on t0.
 * markedCorner samples a point near each corner to tell where the block ended up after a turn.
 * Rotation and TransitionEffects are also tested directly as functions on small sizes, with the
 * expected rectangles written out.
 */
#include "platform/Folders.h"
#include "support/Eventually.h"
#include "support/PhotoIds.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/ViewerWait.h"
#include "ui/viewer/PictureView.h"
#include "imaging/Rotation.h"
#include "ui/viewer/ViewerWindow.h"
#include "ui/viewer/TransitionEffects.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// A viewer on an order of n photos whose display copies are w x h with a red block in the top-left
// corner.
struct Turning {
    // v is declared after env, so it is destroyed first and never outlives the database.
    TestEnv env;
    ScriptedPrompter prompter;
    std::unique_ptr<ViewerWindow> v;
    QString display;

    Turning(int n, int w, int h) {
        display = QDir(Folders::workRoot()).filePath(QStringLiteral("smallpic/王"));
        const QString copy = QDir(Folders::workRoot()).filePath(QStringLiteral("copypic/王"));
        QDir().mkpath(display);
        QDir().mkpath(copy);
        DbOP& db = env.db();
        // The display folder goes into relittlepicrote and the copy folder into copypicrote; no
        // littlepicrote is set.
        db.ExecSql(QStringLiteral("insert into customerinfo (orderid, copypicrote, relittlepicrote) values ('1', ?, ?)"),
                   {copy, display});
        const QString id = QString::number(db.lastInsertId());
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("t%1.jpg").arg(i);
            cv::Mat m(h, w, CV_8UC3, cv::Scalar(200, 200, 200));
            // OpenCV scalars are BGR, so (0,0,255) is red. For 1620x1080 the block is 270x180
            // pixels.
            cv::rectangle(m, cv::Rect(0, 0, w / 6, h / 6), cv::Scalar(0, 0, 255), cv::FILLED);
            // The display copy is encoded at quality 95 and the copy with Photos::encode's
            // default.
            Photos::write(QDir(display).filePath(name), Photos::encode(m, 95));
            Photos::write(QDir(copy).filePath(name), Photos::encode(m));
            db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, picorder, isselect, isyasuo, "
                                      "suofang, suofang1) values (?, ?, ?, ?, 1, 1, '1', '1')"),
                       {id, name, name, i});
        }
        v = std::make_unique<ViewerWindow>();
        v->startId = photoIdOf(db, id, QStringLiteral("t0.jpg"));
        v->SetDatabase(&db);
        v->SetOrder(id);
        v->LoadOrderPhotos(true);
        v->PrepareFullScreen();
        v->show();
        waitForPicture(*v);
    }
    // Waiting after each key makes the next check see the picture produced by that key.
    void key(Qt::Key k) {
        QTest::keyClick(v.get(), k);
        waitForPicture(*v);
    }
    QImage shown() { return v->img1->image(); }
    // Loose thresholds let the check survive JPEG color shifts.
    static bool red(const QColor& c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
    // Which corner of the shown picture holds the red block: "TL", "TR", "BL" or "BR".
    QString markedCorner() {
        const QImage im = shown();
        // Samples sit one twentieth in from each edge. For 1620x1080 that gives dx 81, dy 54, r
        // 1538 and b 1025, and (81,54) falls inside the 270x180 block. The result lists every red
        // sample joined by commas, or is empty if none is red.
        const int dx = im.width() / 20, dy = im.height() / 20;
        const int r = im.width() - 1 - dx, b = im.height() - 1 - dy;
        QStringList found;
        if (red(im.pixelColor(dx, dy)))
            found << "TL";
        if (red(im.pixelColor(r, dy)))
            found << "TR";
        if (red(im.pixelColor(dx, b)))
            found << "BL";
        if (red(im.pixelColor(r, b)))
            found << "BR";
        return found.join(QLatin1Char(','));
    }
};

} // namespace

TEST(Rotation, QuarterTurnIsCounterClockwiseWithAOnePixelBorder) {
    cv::Mat m(2, 4, CV_8UC3, cv::Scalar(0, 0, 0));
    // Only the top-right pixel is white, so the position of the one bright pixel afterwards shows
    // the direction of the turn.
    m.at<cv::Vec3b>(0, 3) = cv::Vec3b(255, 255, 255); // top-right corner
    // A 2x4 image turned a quarter swaps to 4 rows by 2 columns, and the border adds one of each,
    // giving 5 rows by 3 columns.
    const cv::Mat t = Rotation::RotateImage(m, 90, true);
    EXPECT_EQ(t.cols, 3);
    EXPECT_EQ(t.rows, 5);
    // The right side ends up at the top: the top-right pixel is now top-left, below the black
    // border row.
    int bright = -1;
    // y*10+x is unique because there are fewer than 10 columns, and the last bright pixel found
    // wins.
    for (int y = 0; y < t.rows; ++y)
        for (int x = 0; x < t.cols; ++x)
            if (t.at<cv::Vec3b>(y, x)[0] > 128)
                bright = y * 10 + x;
    EXPECT_EQ(bright, 10); // row 1, column 0
    // Angles fold into 0..90.
    EXPECT_EQ(Rotation::RotateImage(m, 270, true).size(), t.size());
    // The reduced 1075x720 image, turned and given a border, becomes 721x1076, which is the size
    // the viewer shows after one quarter turn.
    EXPECT_EQ(Rotation::ReduceForTurn(cv::Mat(1080, 1620, CV_8UC3), 1080).size(), cv::Size(1075, 720));
}

TEST(Turns, QuarterHalfAndBackUpright) {
    Turning s(1, 1620, 1080);
    ASSERT_EQ(s.markedCorner(), QStringLiteral("TL"));
    // L turns counterclockwise, so the top-left block moves to the bottom left.
    s.key(Qt::Key_L);
    EXPECT_EQ(s.shown().size(), QSize(721, 1076));
    EXPECT_EQ(s.v->img1->geometry(), QRect(599, 2, 721, 1076));
    EXPECT_EQ(s.markedCorner(), QStringLiteral("BL"));
    // Turned in memory: nothing written to disk.
    EXPECT_FALSE(QDir(ViewerWindow::turnFolder()).exists());
    s.key(Qt::Key_L);
    EXPECT_EQ(s.v->turnAngle, 180);
    EXPECT_EQ(s.shown().size(), QSize(1620, 1080));
    EXPECT_EQ(s.markedCorner(), QStringLiteral("BR"));
    s.key(Qt::Key_R);
    s.key(Qt::Key_R);
    EXPECT_EQ(s.v->turnAngle, 0);
    EXPECT_EQ(s.markedCorner(), QStringLiteral("TL"));
    s.key(Qt::Key_R);
    EXPECT_EQ(s.markedCorner(), QStringLiteral("TR"));
    EXPECT_EQ(s.shown().size(), QSize(721, 1076));
}

// Four Ls bring the angle back to 0. Rs count down without folding, so one R undoes an L and three
// more reach -270, which shows the same picture as one L.
TEST(Turns, FourOfOneKeyComeBackAndThreeRightsAreOneLeft) {
    Turning s(1, 1620, 1080);
    for (int i = 0; i < 4; ++i)
        s.key(Qt::Key_L);
    EXPECT_EQ(s.v->turnAngle, 0);
    EXPECT_EQ(s.markedCorner(), QStringLiteral("TL"));
    s.key(Qt::Key_L);
    const QImage left = s.shown();
    s.key(Qt::Key_R);
    for (int i = 0; i < 3; ++i)
        s.key(Qt::Key_R);
    EXPECT_EQ(s.v->turnAngle, -270);
    EXPECT_EQ(s.shown(), left);
    // Leaving the photo resets the turn and empties the turn folder.
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(QDir(ViewerWindow::turnFolder()).exists());
}

TEST(TransitionEffects, EveryEffectEndsWithTheWholePicture) {
    const QSize p(9, 5);
    const QRect all(QPoint(0, 0), p);
    // For each effect, the last step's copies, plus the ellipse if one is set, must cover every
    // pixel of the 9x5 picture. Each copy moves a source rectangle to a destination of the same
    // size.
    for (int k = 0; k < TransitionEffects::Count; ++k) {
        const int n = TransitionEffects::stepCount(k, p);
        ASSERT_GT(n, 1) << k;
        const TransitionEffects::Frame last = TransitionEffects::frame(k, n - 1, p);
        QRegion covered;
        for (const auto& [dst, src] : last.copies) {
            covered += dst & all;
            EXPECT_EQ(dst.size(), src.size()) << k;
        }
        if (!last.ellipse.isNull())
            covered += QRegion(last.ellipse, QRegion::Ellipse) & all;
        EXPECT_EQ(covered, QRegion(all)) << "effect " << k;
    }
}

TEST(TransitionEffects, FirstMiddleAndLastSteps) {
    // hw and hh are the rounded-up halves of 9 and 5.
    const QSize p(9, 5); // hw = 5, hh = 3
    struct Case {
        int k, step;
        QRect dst, src;
    } cases[] = {
        {0, 0, QRect(5, 0, 0, 5), QRect(5, 0, 0, 5)},   {0, 2, QRect(3, 0, 4, 5), QRect(3, 0, 4, 5)},
        {2, 1, QRect(0, 2, 9, 1), QRect(0, 0, 9, 1)},   {4, 3, QRect(0, 0, 9, 3), QRect(0, 0, 9, 3)},
        {5, 0, QRect(0, 0, 0, 5), QRect(9, 0, 0, 5)},   {5, 4, QRect(0, 0, 4, 5), QRect(5, 0, 4, 5)},
        {6, 9, QRect(0, 0, 9, 5), QRect(0, 0, 9, 5)},   {7, 2, QRect(0, 0, 9, 2), QRect(0, 3, 9, 2)},
        {8, 2, QRect(0, 3, 9, 2), QRect(0, 0, 9, 2)},   {10, 3, QRect(6, 0, 3, 5), QRect(6, 0, 3, 5)},
        {12, 5, QRect(0, 0, 9, 5), QRect(0, 0, 9, 5)},  {13, 4, QRect(-5, 0, 9, 3), QRect(0, 0, 9, 3)},
    };
    for (const Case& c : cases) {
        const TransitionEffects::Frame f = TransitionEffects::frame(c.k, c.step, p);
        ASSERT_FALSE(f.copies.isEmpty()) << c.k;
        EXPECT_EQ(f.copies.first().first, c.dst) << "effect " << c.k << " step " << c.step;
        EXPECT_EQ(f.copies.first().second, c.src) << "effect " << c.k << " step " << c.step;
    }
    // The circle: one pixel more per step, from radius 1; n = trunc(sqrt(81 + 25) / 2 + 4) = 9.
    EXPECT_EQ(TransitionEffects::stepCount(3, p), 8);
    // The centre is (4,2). Step 0 has radius 1, giving (3,1,2,2), and step 7 has radius 8, giving
    // (4-8, 2-8, 16, 16).
    EXPECT_EQ(TransitionEffects::frame(3, 0, p).ellipse, QRect(3, 1, 2, 2));
    EXPECT_EQ(TransitionEffects::frame(3, 7, p).ellipse, QRect(-4, -6, 16, 16));
    // The same second gives the same effect.
    EXPECT_EQ(TransitionEffects::pick(1700000000), TransitionEffects::pick(1700000000));
}

TEST(Slideshow, StepsToTheLastPhotoAndStops) {
    Turning s(3, 320, 240);
    // A stoptime of 1 second gives a 1000 ms interval, which the test then shortens to 20 ms so
    // the slideshow reaches the last photo quickly.
    s.env.db().ExecSql(QStringLiteral("update xtgnset set stoptime = 1"));
    s.key(Qt::Key_F7);
    ASSERT_TRUE(s.v->tmr1->isActive());
    EXPECT_EQ(s.v->tmr1->interval(), 1000);
    s.v->tmr1->setInterval(20);
    XP_WAIT_TRUE(!s.v->tmr1->isActive(), 5000);
    // The slideshow stops on the third photo, shows the picked count as 3 of 3, and records the
    // last-photo message once.
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("t2.jpg"));
    EXPECT_EQ(s.v->sfxp->text(), QStringLiteral("已选照片   3/3"));
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("已经是最后一张图片")});
}

TEST(Slideshow, AnyKeyStopsItTheWheelDoesNot) {
    Turning s(3, 320, 240);
    s.key(Qt::Key_F7);
    ASSERT_TRUE(s.v->tmr1->isActive());
    // A one-notch wheel event with an angleDelta of 120 reaches the viewer but must not stop the
    // slideshow, while any key does.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.v.get(), &wheel);
    EXPECT_TRUE(s.v->tmr1->isActive());
    s.key(Qt::Key_X);
    EXPECT_FALSE(s.v->tmr1->isActive());
}

TEST(Slideshow, IntervalFromTheSettings) {
    struct Case {
        const char* stoptime;
        bool effects;
        int interval; // 0: not started
        const char* message;
    } cases[] = {
        {"2", false, 2000, ""}, {"2", true, 4000, ""}, {"6", true, 6000, ""}, {"0", false, 0, ""},
    };
    for (const Case& c : cases) {
        Turning s(2, 320, 240);
        s.env.db().ExecSql(QStringLiteral("update xtgnset set stoptime = ?"), {QString::fromLatin1(c.stoptime)});
        s.v->useEffects = c.effects;
        s.v->StartSlideshow();
        EXPECT_EQ(s.v->tmr1->isActive() ? s.v->tmr1->interval() : 0, c.interval) << c.stoptime;
        EXPECT_TRUE(s.prompter.shown.empty());
    }
    Turning s(2, 320, 240);
    // A stoptime that is not an integer leaves the timer off and records one prompt asking for the
    // setting to be fixed.
    s.env.db().ExecSql(QStringLiteral("update xtgnset set stoptime = 'abc'"));
    s.v->StartSlideshow();
    EXPECT_FALSE(s.v->tmr1->isActive());
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("照片自动浏览时间间隔不是整数，请在系统设置中修改！")});
}

TEST(Slideshow, EffectsEndWithThePictureAndAKeyEndsThemAtOnce) {
    Turning s(3, 320, 240);
    s.v->useEffects = true;
    const QImage next(QSize(320, 240), QImage::Format_RGB32);
    // Effect 3 runs as the picture view's effect; when it ends, the view holds exactly the image
    // that was passed in.
    s.v->PlayEffect(next, 3);
    EXPECT_TRUE(s.v->effectRunning());
    EXPECT_TRUE(s.v->img1->inEffect());
    XP_WAIT_TRUE(!s.v->effectRunning(), 5000);
    EXPECT_FALSE(s.v->img1->inEffect());
    EXPECT_EQ(s.v->img1->image(), next);

    s.key(Qt::Key_F7);
    // Here the slideshow is running when a key arrives, and that one key ends the effect at once,
    // shows the target image and stops the slideshow.
    s.v->PlayEffect(next, 9);
    s.key(Qt::Key_X);
    EXPECT_FALSE(s.v->effectRunning());
    EXPECT_FALSE(s.v->tmr1->isActive());
    EXPECT_EQ(s.v->img1->image(), next);
}
