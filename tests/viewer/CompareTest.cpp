/*
 * Exercises the full-screen compare view and its layout helpers. ComparePanes works out grids,
 * pane and caption rectangles, fitted sizes and group page sizes. CompareZoom holds one factor and
 * one normalized centre shared by every pane. The Compare fixture writes categories, an order and
 * picsave rows into a test database, writes image files into the order's three folders, then opens
 * a CompareView and polls picturesOnTheirWay until decoding ends. Tests drive the view with keys,
 * mouse and wheel events and read back geometry, captions, zoom state and picsave columns.
 */
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"
#include "ui/compare/ComparePanes.h"
#include "ui/compare/CompareView.h"
#include "ui/common/OutlinedLabel.h"
#include "orders/PhotoRecords.h"
#include "ui/workspace/MainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// name becomes littlename, mbname and relittlename and is the file name in every folder.
// importName, when set, becomes yname instead of name. picked sets isselect to 1 or 0. displayCopy
// false writes no display-folder file and stores isyasuo 0.
struct Shot {
    QString name;       // littlename
    QString importName; // yname
    QSize size;
    bool picked = true;
    bool displayCopy = true;
};

// An order whose photos lie in its three folders (the small copies at a quarter of the size), and
// the categories "相册" and "放大".
struct Compare {
    TestEnv env;
    ScriptedPrompter prompter;
    ViewerPhotos::Order order;
    QList<qlonglong> ids;
    std::unique_ptr<CompareView> v;

    // Row i gets picindex and picorder i, and its id is appended to ids, so ids[i] always belongs
    // to shots[i]. The small copy is a quarter of each side, so a 300x200 photo gives 75x50, while
    // the full-size and display copies keep the shot's size.
    explicit Compare(const QList<Shot>& shots) {
        DbOP& db = env.db();
        // The two categories are inserted so that categoryIdOf can later find them by name.
        for (const QString c : {"相册", "放大"})
            db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {c});
        const QDir work(Folders::workRoot());
        const QString little = work.filePath(QStringLiteral("littlepic/王五"));
        const QString copy = work.filePath(QStringLiteral("copypic/王五"));
        const QString display = work.filePath(QStringLiteral("smallpic/王五"));
        for (const QString& f : {little, copy, display})
            QDir().mkpath(f);
        db.ExecSql(QStringLiteral(
                       "insert into customerinfo (orderid, cusname, filename, littlepicrote, copypicrote, "
                       "relittlepicrote, littlepic) values ('7', '王五', '王五', ?, ?, ?, 1)"),
                   {little, copy, display});
        // The order is read back by its new row id, so order.displayFolder and order.copyFolder,
        // which the tests use, come from that row.
        order = ViewerPhotos::orderById(db, QString::number(db.lastInsertId()));
        for (int i = 0; i < shots.size(); ++i) {
            const Shot& s = shots[i];
            const QString yname = s.importName.isEmpty() ? s.name : s.importName;
            db.ExecSql(
                QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                               "picindex, picorder, isselect, isyasuo, suofang, suofang1) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1')"),
                {order.id, yname, s.name, s.name, s.name, i, i, s.picked ? 1 : 0, s.displayCopy ? 1 : 0});
            ids << db.lastInsertId();
            Photos::write(QDir(little).filePath(s.name), s.size.width() / 4, s.size.height() / 4, i);
            Photos::write(QDir(copy).filePath(s.name), s.size.width(), s.size.height(), i);
            if (s.displayCopy)
                Photos::write(QDir(display).filePath(s.name), s.size.width(), s.size.height(), i);
        }
    }
    // The view is destroyed before waiting on ImageWork, and the waiting ends before env and its
    // files are destroyed with the members after this body.
    ~Compare() {
        v.reset();
        ImageWork::instance().waitForDone();
    }

    // An empty category passes an empty id to the view. PrepareFullScreen runs before show, and
    // the wait comes last, so geometry and pictures are ready before any check.
    void open(const QList<qlonglong>& shown, const QList<qlonglong>& following = {},
              const QString& category = {}) {
        const QString categoryId =
            category.isEmpty() ? QString() : PhotoRecords::categoryIdOf(env.db(), category);
        v = std::make_unique<CompareView>(env.db(), order, shown, following, categoryId);
        v->PrepareFullScreen();
        v->show();
        waitForPictures();
    }
    // A group of similar photos, shown page by page.
    void openGroup(const QList<qlonglong>& group, qlonglong sharpest, const QList<qlonglong>& following = {}) {
        v = std::make_unique<CompareView>(env.db(), order, QList<qlonglong>{}, following);
        v->PrepareFullScreen();
        v->show();
        v->showGroup(group, sharpest);
        waitForPictures();
    }
    QString groupLine() const {
        const QLabel* line = v->findChild<QLabel*>(QStringLiteral("groupLine"));
        // An empty string stands both for no line label and for a hidden one, so tests compare
        // with QString() when there is no group.
        return line && line->isVisible() ? line->text() : QString();
    }
    void waitForPictures() {
        const QDeadlineTimer deadline(10000);
        // The loop polls for at most 10 seconds, handling events each millisecond. If the deadline
        // passes it returns anyway, and the later checks fail on missing pictures.
        while (v->picturesOnTheirWay() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        // One more pass handles events posted after the last poll.
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(v.get(), k, m);
        waitForPictures();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // Presses and releases report LeftButton as the changed button, and a move reports
        // NoButton, while buttons says what is held down.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(v->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(v.get(), &e);
    }
    void wheel(QPoint at, int steps) {
        // Each step is 120 units of vertical angle delta, one standard wheel notch, and a positive
        // step turns the wheel away from the user. sendEvent delivers the event before returning.
        QWheelEvent e(QPointF(at), QPointF(v->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(v.get(), &e);
    }
    QString column(const QString& c, qlonglong id) {
        // The row is queried afresh on each call, so the value is whatever the view last wrote.
        const DbRows rows = env.db().query(QStringLiteral("select * from picsave where ID = ?"), {id});
        return rows.field(c);
    }
    QString categoryId(const QString& name) { return PhotoRecords::categoryIdOf(env.db(), name); }
};

// Photos are named p0.jpg, p1.jpg and so on, each picked and with a display copy unless a test
// changes it.
QList<Shot> shots(const QList<QSize>& sizes) {
    QList<Shot> s;
    for (int i = 0; i < sizes.size(); ++i)
        s << Shot{QStringLiteral("p%1.jpg").arg(i), QString(), sizes[i]};
    return s;
}

// The photo point (normalized) at the centre of pane i.
QPointF shownCentre(const CompareView& v, int i) {
    const QRect pane = v.paneRects().at(i);
    const QRect picture = v.pictureRect(i);
    const QPointF middle = QRectF(pane).center();
    return QPointF((middle.x() - picture.x()) / picture.width(),
                   (middle.y() - picture.y()) / picture.height());
}

const QSize L(300, 200); // landscape 3:2
const QSize P(200, 300); // portrait 2:3

} // namespace

namespace ComparePanes {
// gtest uses this to print a Grid as rows x cols in failure messages.
void PrintTo(const Grid& g, std::ostream* os) {
    *os << g.rows << 'x' << g.cols;
}
} // namespace ComparePanes

TEST(ComparePanes, GridsForScreensAndPhotoMixes) {
    struct Case {
        QSize area;
        QList<QSize> photos;
        ComparePanes::Grid grid;
    } cases[] = {
        {{1920, 1080}, {L, L}, {1, 2}},
        {{1920, 1080}, {P, P}, {1, 2}},
        {{1920, 1080}, {L, L, L}, {2, 2}},
        {{1920, 1080}, {P, P, P}, {1, 3}},
        {{1920, 1080}, {L, L, L, L}, {2, 2}},
        {{1920, 1080}, {P, P, P, P}, {1, 4}},
        {{1920, 1080}, {L, P, L, P}, {2, 2}},
        {{1366, 768}, {L, L}, {1, 2}},
        {{1366, 768}, {L, L, L}, {2, 2}},
        {{1366, 768}, {P, L, P}, {1, 3}},
        {{1280, 1024}, {L, L}, {2, 1}},
        {{1280, 1024}, {P, P}, {1, 2}},
        {{1280, 1024}, {L, L, L, L}, {2, 2}},
        {{2560, 1440}, {L, L, L, L}, {2, 2}},
        {{2560, 1440}, {L, P, P}, {1, 3}},
        {{1080, 1920}, {L, L}, {2, 1}},
        {{1080, 1920}, {P, P}, {2, 1}},
        {{1080, 1920}, {P, P, P}, {2, 2}},
        // Unknown sizes count as landscape.
        {{1080, 1920}, {QSize(), QSize(), QSize(), QSize()}, {4, 1}},
    };
    // For each case the grid must match, and every pane with its caption must lie inside the area.
    // All panes must be the same size, and no two cells may overlap, each pair more than Gap
    // apart. The number of distinct tops must equal rows, and the number of first-row lefts must
    // equal cols.
    for (const Case& c : cases) {
        const QString what =
            QStringLiteral("%1x%2, %3 photos").arg(c.area.width()).arg(c.area.height()).arg(c.photos.size());
        EXPECT_EQ(ComparePanes::grid(c.area, c.photos), c.grid) << what;
        const QList<QRect> panes = ComparePanes::layout(c.area, c.photos);
        ASSERT_EQ(panes.size(), c.photos.size()) << what;
        QSet<int> tops, lefts;
        for (int i = 0; i < panes.size(); ++i) {
            // The united height being pane plus CaptionHeight means the caption touches the pane
            // without overlapping it.
            const QRect cell = panes[i].united(ComparePanes::captionRect(panes[i]));
            EXPECT_EQ(cell.height(), panes[i].height() + ComparePanes::CaptionHeight) << what;
            EXPECT_TRUE(QRect(QPoint(0, 0), c.area).contains(cell)) << what << i;
            EXPECT_EQ(panes[i].size(), panes[0].size()) << what << i;
            for (int j = 0; j < i; ++j) {
                const QRect other = panes[j].united(ComparePanes::captionRect(panes[j]));
                EXPECT_FALSE(cell.intersects(other)) << what << i << j;
                // Apart by at least the gap, in one direction or the other.
                EXPECT_TRUE(cell.left() - other.right() > ComparePanes::Gap ||
                            other.left() - cell.right() > ComparePanes::Gap ||
                            cell.top() - other.bottom() > ComparePanes::Gap ||
                            other.top() - cell.bottom() > ComparePanes::Gap)
                    << what << i << j;
            }
            tops << panes[i].top();
            // Only first-row panes are counted for lefts, because a centred last row, like the
            // third landscape at x 482 below, adds its own left position.
            if (i < c.grid.cols)
                lefts << panes[i].left();
        }
        EXPECT_EQ(tops.size(), c.grid.rows) << what;
        EXPECT_EQ(lefts.size(), c.grid.cols) << what;
    }
}

TEST(ComparePanes, AGroupIsPagedInFewestMostEvenPagesLargerFirst) {
    // Fewer than two photos give no pages. Otherwise each count is split into the fewest pages of
    // at most four, as even as possible with the larger pages first: 10 needs three pages, 4+3+3,
    // and 17 needs five, 4+4+3+3+3.
    const std::pair<int, QList<int>> cases[] = {
        {0, {}},        {1, {}},        {2, {2}},       {3, {3}},          {4, {4}},
        {5, {3, 2}},    {6, {3, 3}},    {7, {4, 3}},    {8, {4, 4}},       {9, {3, 3, 3}},
        {10, {4, 3, 3}}, {12, {4, 4, 4}}, {13, {4, 3, 3, 3}}, {17, {4, 4, 3, 3, 3}},
    };
    for (const auto& [count, pages] : cases)
        EXPECT_EQ(ComparePanes::pageSizes(count), pages) << count;
}

TEST(ComparePanes, ThreeLandscapesFillTwoRowsWithTheLastOneCentred) {
    // Two 956-wide panes with an 8-pixel gap fill 1920. The second row starts at 544, which is 508
    // + 28 for the caption plus 8, and ends at 544 + 508 + 28 = 1080. The last pane is centred at
    // (1920 − 956) / 2 = 482.
    EXPECT_EQ(ComparePanes::layout({1920, 1080}, {L, L, L}),
              (QList<QRect>{{0, 0, 956, 508}, {964, 0, 956, 508}, {482, 544, 956, 508}}));
    EXPECT_EQ(ComparePanes::captionRect({482, 544, 956, 508}), QRect(482, 1052, 956, 28));
    // A 3:2 photo in a 956x508 pane is limited by height: 508 × 3 / 2 = 762. An empty size fits as
    // 3:2. A 4000x1000 photo is limited by width: 956 / 4 = 239.
    EXPECT_EQ(ComparePanes::fitted({956, 508}, L), QSize(762, 508));
    EXPECT_EQ(ComparePanes::fitted({956, 508}, QSize()), QSize(762, 508));
    EXPECT_EQ(ComparePanes::fitted({956, 508}, QSize(4000, 1000)), QSize(956, 239));
}

TEST(CompareZoom, StaysInRangeKeepsThePointAndNeverShowsABlankSide) {
    const QSize pane(956, 508);
    CompareZoom z;
    // At factor 1 the fitted 762-wide picture is centred: (956 − 762) / 2 = 97.
    EXPECT_EQ(z.pictureRect(pane, L), QRect(97, 0, 762, 508));
    // The photo point under the pointer stays under it.
    const QPointF at(700, 100);
    const QPointF before = z.photoPoint(pane, L, at);
    z.zoomAt(2.0, pane, L, at);
    EXPECT_DOUBLE_EQ(z.factor, 2.0);
    const QPointF after = z.photoPoint(pane, L, at);
    // The tolerance is one pixel of the twice-zoomed picture, 762 × 2 = 1524 wide and 508 × 2 =
    // 1016 high.
    EXPECT_NEAR(after.x(), before.x(), 1.0 / 1524);
    EXPECT_NEAR(after.y(), before.y(), 1.0 / 1016);

    struct Case {
        double factor;
        QPoint drag;
    } cases[] = {{2.0, {5000, 5000}}, {2.0, {-5000, -5000}}, {4.0, {3000, -3000}}, {1.3, {-40, 0}}};
    for (const Case& c : cases) {
        CompareZoom d;
        d.zoomAt(c.factor, pane, L, QPointF(478, 254));
        // dragBy starts from the current centre and moves it by a pixel offset, and the drags of
        // ±5000 and 3000 go far past any edge.
        d.dragBy(d.centre, c.drag, pane, L);
        const QRect r = d.pictureRect(pane, L);
        // Wider than the pane: covers it; not as high as the pane at 1.3: centred.
        EXPECT_LE(r.left(), 0) << c.factor;
        EXPECT_GE(r.right(), pane.width() - 1) << c.factor;
        if (r.height() >= pane.height()) {
            EXPECT_LE(r.top(), 0) << c.factor;
            EXPECT_GE(r.bottom(), pane.height() - 1) << c.factor;
        } else {
            EXPECT_EQ(r.top(), (pane.height() - r.height()) / 2) << c.factor;
        }
    }

    // Factors outside the range clamp to MaxFactor and MinFactor, and after zooming out to
    // MinFactor the centre is back at the middle.
    z.zoomAt(10.0, pane, L, at);
    EXPECT_DOUBLE_EQ(z.factor, CompareZoom::MaxFactor);
    z.zoomAt(0.1, pane, L, at);
    EXPECT_DOUBLE_EQ(z.factor, CompareZoom::MinFactor);
    EXPECT_EQ(z.centre, QPointF(0.5, 0.5));
}

TEST(Compare, PanesShowPicturesCaptionsAndTheActiveOne) {
    QList<Shot> s = shots({L, P, L});
    s[1].picked = false;
    s[2].displayCopy = false;
    Compare c(s);
    c.open(c.ids);
    ASSERT_EQ(c.v->ids(), c.ids);
    EXPECT_EQ(c.v->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(c.groupLine(), QString()); // no group, no line
    ASSERT_EQ(c.v->paneRects().size(), 3);
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0.jpg  已选照片"));
    EXPECT_EQ(c.v->caption(1), QStringLiteral("2  p1.jpg  未选照片"));
    EXPECT_EQ(c.v->caption(2), QStringLiteral("3  p2.jpg  已选照片"));
    for (int i = 0; i < 3; ++i) {
        const QRect pane = c.v->paneRects()[i];
        // Fitted and centred in its pane, the caption right below.
        const QSize fit = ComparePanes::fitted(pane.size(), s[i].size);
        EXPECT_EQ(c.v->pictureRect(i).size(), fit) << i;
        EXPECT_EQ(c.v->pictureRect(i).center(), pane.center()) << i;
        EXPECT_EQ(c.v->captionRect(i).top(), pane.bottom() + 1) << i;
    }
    // No display copy yet: the small copy stands in, until N once the display copy is made.
    EXPECT_FALSE(c.v->showsSmallCopy(0));
    EXPECT_TRUE(c.v->showsSmallCopy(2));
    EXPECT_EQ(c.v->pictureRect(2).size(), ComparePanes::fitted(c.v->paneRects()[2].size(), L));
    ASSERT_TRUE(Photos::write(QDir(c.order.displayFolder).filePath("p2.jpg"), L.width(), L.height(), 2));
    // N reloads the pictures and then picks up the display copy written just before it.
    c.key(Qt::Key_N);
    EXPECT_FALSE(c.v->showsSmallCopy(2));

    EXPECT_EQ(c.v->activePane(), 0);
    c.key(Qt::Key_3);
    EXPECT_EQ(c.v->activePane(), 2);
    // With three panes the 4 key is ignored and the active pane stays where it was.
    c.key(Qt::Key_4); // no fourth pane
    EXPECT_EQ(c.v->activePane(), 2);
    // A plain move with no button held is enough to make the pane under the pointer active.
    c.mouse(QEvent::MouseMove, c.v->paneRects()[1].center(), Qt::NoButton);
    EXPECT_EQ(c.v->activePane(), 1);

    // B toggles grey for the active pane only, and N clears it.
    c.key(Qt::Key_B);
    EXPECT_TRUE(c.v->grey(1));
    EXPECT_FALSE(c.v->grey(0));
    c.key(Qt::Key_B);
    EXPECT_FALSE(c.v->grey(1));
    c.key(Qt::Key_B);
    c.key(Qt::Key_N);
    EXPECT_FALSE(c.v->grey(1));

    EXPECT_TRUE(c.prompter.shown.empty());
    c.key(Qt::Key_Escape);
    EXPECT_FALSE(c.v->isVisible());
    // Escape hides the view as accepted, not rejected.
    EXPECT_EQ(c.v->result(), QDialog::Accepted);
}

TEST(Compare, PickUnpickAndFileChangeTheActivePhotosRecord) {
    QList<Shot> s = shots({L, L, L});
    s[0].name = QStringLiteral("p0(相册).jpg");
    s[0].importName = QStringLiteral("p0.jpg");
    s[1].picked = false;
    Compare c(s);
    c.env.db().ExecSql(QStringLiteral("update picsave set picleibie = ? where ID = ?"),
                       {"[" + c.categoryId("相册") + "]", c.ids[0]});
    c.open(c.ids, {}, QStringLiteral("放大"));
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0(相册).jpg  已选照片  类别：相册"));

    c.key(Qt::Key_2);
    // Not picked: nothing to un-pick, and no question.
    c.key(Qt::Key_Delete);
    EXPECT_TRUE(c.prompter.shown.empty());
    c.key(Qt::Key_S);
    EXPECT_EQ(c.column("isselect", c.ids[1]), QStringLiteral("1"));
    EXPECT_EQ(c.v->caption(1), QStringLiteral("2  p1.jpg  已选照片"));

    // Declined: nothing changes.
    c.key(Qt::Key_1);
    // The scripted answer false declines the question, so the first Delete changes nothing.
    c.prompter.answers = {false};
    c.key(Qt::Key_Delete);
    EXPECT_EQ(c.column("littlename", c.ids[0]), QStringLiteral("p0(相册).jpg"));
    c.prompter.answers = {true};
    c.key(Qt::Key_Delete);
    // Two questions are recorded, the declined one and the accepted one, both with the same text
    // and caption.
    ASSERT_EQ(c.prompter.shown.size(), 2u);
    for (const ScriptedPrompter::Shown& q : c.prompter.shown) {
        EXPECT_EQ(q.kind, QStringLiteral("question"));
        EXPECT_EQ(q.text, QStringLiteral(" 确认删除？"));
        EXPECT_EQ(q.caption, QStringLiteral("是否删除照片"));
    }
    // The accepted Delete restores littlename to the import name, unpicks the photo and clears
    // picleibie. The display file now exists under p0.jpg, and renames records the old and new
    // names.
    EXPECT_EQ(c.column("littlename", c.ids[0]), QStringLiteral("p0.jpg"));
    EXPECT_EQ(c.column("isselect", c.ids[0]), QStringLiteral("0"));
    EXPECT_EQ(c.column("picleibie", c.ids[0]), QString());
    EXPECT_TRUE(QFile::exists(QDir(c.order.displayFolder).filePath("p0.jpg")));
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0.jpg  未选照片"));
    EXPECT_EQ(c.v->name(0), QStringLiteral("p0.jpg"));
    EXPECT_EQ(c.v->renames(), (QList<QPair<QString, QString>>{{"p0(相册).jpg", "p0.jpg"}}));

    // Filing picks the photo and puts the category in front.
    c.env.db().ExecSql(QStringLiteral("update picsave set picleibie = ? where ID = ?"),
                       {"[" + c.categoryId("相册") + "]", c.ids[2]});
    c.prompter.clear();
    c.key(Qt::Key_3);
    c.key(Qt::Key_F);
    EXPECT_TRUE(c.prompter.shown.empty());
    // F with 放大 chosen picks photo 3 and puts its bracketed id in front of the ones already there.
    EXPECT_EQ(c.column("picleibie", c.ids[2]),
              "[" + c.categoryId("放大") + "][" + c.categoryId("相册") + "]");
    EXPECT_EQ(c.v->caption(2), QStringLiteral("3  p2.jpg  已选照片  类别：放大、相册"));
    c.key(Qt::Key_1);
    // F also picks photo 1, which Delete unpicked, so changedIds holds all three rows.
    c.key(Qt::Key_F);
    EXPECT_EQ(c.column("isselect", c.ids[0]), QStringLiteral("1"));
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0.jpg  已选照片  类别：放大"));
    EXPECT_EQ(c.v->changedIds(), (QSet<qlonglong>{c.ids[0], c.ids[1], c.ids[2]}));
}

TEST(Compare, FilingWithoutAUsableCategoryIsRefused) {
    EXPECT_EQ(CompareView::categoryGoneText(), MainWindow::unknownCategoryText());
    struct Case {
        const char* category; // "" none; "gone": a category deleted since
        const char* text;
    } cases[] = {{"", "请选择照片要设置的类型"}, {"gone", "所选类别已不存在，请重新选择类别！"}};
    for (const Case& k : cases) {
        QList<Shot> s = shots({L, L});
        s[0].picked = false;
        Compare c(s);
        QString id;
        // The gone case reads a new category's id and then deletes it, so the view gets an id that
        // no longer names a category.
        if (QString::fromUtf8(k.category) == QStringLiteral("gone")) {
            c.env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('摆台')"));
            id = c.categoryId(QStringLiteral("摆台"));
            c.env.db().ExecSql(QStringLiteral("delete from cplb where lbID = ?"), {id.toLongLong()});
        }
        // The view is built directly rather than through open, so that this id can be passed
        // unchecked.
        c.v = std::make_unique<CompareView>(c.env.db(), c.order, c.ids, QList<qlonglong>{}, id);
        c.v->PrepareFullScreen();
        c.v->show();
        c.waitForPictures();
        c.key(Qt::Key_F);
        EXPECT_EQ(c.prompter.texts(), QStringList{QString::fromUtf8(k.text)}) << k.category;
        EXPECT_EQ(c.column("isselect", c.ids[0]), QStringLiteral("0"));
        EXPECT_EQ(c.column("picleibie", c.ids[0]), QString());
        EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0.jpg  未选照片"));
        EXPECT_TRUE(c.v->changedIds().isEmpty());
    }
}

TEST(Compare, ARefusingDatabaseChangesNothingAndIsShownOnce) {
    struct Case {
        Qt::Key key;
        const char* text;
        const char* caption;
    } cases[] = {{Qt::Key_S, "执行SQL语句错误!", "警告!"},
                 {Qt::Key_F, "执行SQL语句错误!", "警告!"},
                 {Qt::Key_Delete, "照片记录无法保存，照片未改名！", "警告！"}};
    for (const Case& k : cases) {
        QList<Shot> s = shots({L, L});
        // Photo 1 is picked only in the Delete case, so each key has a change to attempt.
        s[0].picked = k.key == Qt::Key_Delete;
        s[0].name = QStringLiteral("p0(相册).jpg");
        s[0].importName = QStringLiteral("p0.jpg");
        Compare c(s);
        c.open(c.ids, {}, QStringLiteral("放大"));
        const QString before = c.v->caption(0);
        // From here every picsave update is refused, and the scripted answer true lets Delete get
        // past its question.
        ASSERT_TRUE(refuseUpdatesOf(c.env.db(), QStringLiteral("picsave")));
        c.prompter.answers = {true};
        c.key(k.key);
        const std::vector<ScriptedPrompter::Shown>& shown = c.prompter.shown;
        ASSERT_FALSE(shown.empty()) << k.key;
        EXPECT_EQ(shown.back().text, QString::fromUtf8(k.text)) << k.key;
        EXPECT_EQ(shown.back().caption, QString::fromUtf8(k.caption)) << k.key;
        // S and F show one error. Delete shows its question and then the error.
        EXPECT_EQ(shown.size(), k.key == Qt::Key_Delete ? 2u : 1u) << k.key;
        EXPECT_EQ(c.column("isselect", c.ids[0]), k.key == Qt::Key_Delete ? "1" : "0") << k.key;
        EXPECT_EQ(c.column("littlename", c.ids[0]), QStringLiteral("p0(相册).jpg")) << k.key;
        EXPECT_EQ(c.column("picleibie", c.ids[0]), QString()) << k.key;
        // The display file keeps its old name, so no file rename happens without the saved record.
        EXPECT_TRUE(QFile::exists(QDir(c.order.displayFolder).filePath("p0(相册).jpg"))) << k.key;
        EXPECT_EQ(c.v->caption(0), before) << k.key;
        EXPECT_TRUE(c.v->changedIds().isEmpty()) << k.key;
        EXPECT_TRUE(c.v->renames().isEmpty()) << k.key;
    }
}

TEST(Compare, ZoomAndDragKeepEveryPaneAtTheSameFactorAndCentre) {
    // 3:2 and 4:3 photos: different pictures, the same relative place.
    Compare c(shots({L, QSize(400, 300), L}));
    c.open(c.ids);
    const QList<QRect> panes = c.v->paneRects();
    // clamped: stopped at an edge, which a photo of another shape reaches elsewhere.
    const auto sameEverywhere = [&](const char* step, bool clamped = false) {
        const CompareZoom& z = c.v->zoom();
        for (int i = 0; i < panes.size(); ++i) {
            const QRect picture = c.v->pictureRect(i);
            const QSize fit = ComparePanes::fitted(panes[i].size(), i == 1 ? QSize(400, 300) : L);
            // Each picture must be its own fit times the shared factor, within one pixel.
            EXPECT_NEAR(picture.width(), fit.width() * z.factor, 1.0) << step << i;
            EXPECT_NEAR(picture.height(), fit.height() * z.factor, 1.0) << step << i;
            const QPointF centre = shownCentre(*c.v, i);
            // In a clamped state the 4:3 photo stops at its edge at a different centre, so only
            // pane 2 skips the centre checks.
            if (clamped && i == 1)
                continue;
            EXPECT_NEAR(centre.x(), z.centre.x(), 1.0 / picture.width()) << step << i;
            EXPECT_NEAR(centre.y(), z.centre.y(), 1.0 / picture.height()) << step << i;
            // Larger than its pane: no blank side.
            EXPECT_TRUE(picture.contains(panes[i])) << step << i;
        }
    };

    // Plus and Equal each multiply by 1.25, and 1.25 × 1.25 = 1.5625.
    c.key(Qt::Key_Plus);
    c.key(Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(c.v->zoom().factor, 1.5625);
    sameEverywhere("keys");
    // Keypad plus is not a zoom key.
    c.key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(c.v->zoom().factor, 1.5625);

    // The wheel zooms about the point under the mouse, in the pane under it.
    const QPoint at = panes[1].topLeft() + QPoint(panes[1].width() * 3 / 4, panes[1].height() / 3);
    const QRect before = c.v->pictureRect(1);
    const QPointF photoPoint((at.x() - before.x()) / double(before.width()),
                             (at.y() - before.y()) / double(before.height()));
    c.wheel(at, 1);
    EXPECT_EQ(c.v->activePane(), 1);
    EXPECT_DOUBLE_EQ(c.v->zoom().factor, 1.5625 * 1.25);
    const QRect after = c.v->pictureRect(1);
    EXPECT_NEAR(after.x() + photoPoint.x() * after.width(), at.x(), 1.0);
    EXPECT_NEAR(after.y() + photoPoint.y() * after.height(), at.y(), 1.0);
    sameEverywhere("wheel");

    // A drag in the first pane moves every picture alike.
    const QPointF centreBefore = c.v->zoom().centre;
    const QPoint from = panes[0].center();
    c.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Moving the pointer left and up by 60 and 40 pixels shifts the shared centre right and down,
    // toward the part of the photo that comes into view.
    c.mouse(QEvent::MouseMove, from + QPoint(-60, -40), Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, from + QPoint(-60, -40), Qt::NoButton);
    EXPECT_EQ(c.v->activePane(), 0);
    EXPECT_GT(c.v->zoom().centre.x(), centreBefore.x());
    EXPECT_GT(c.v->zoom().centre.y(), centreBefore.y());
    sameEverywhere("drag");
    // Far beyond the edge: stopped at it.
    c.v->DragFrom(from);
    c.v->DragTo(from + QPoint(5000, 5000));
    sameEverywhere("clamped drag", true);

    // Ten presses would go far past the top of the range, so the factor stops at MaxFactor.
    for (int i = 0; i < 10; ++i)
        c.key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(c.v->zoom().factor, CompareZoom::MaxFactor);
    sameEverywhere("largest", true);
    // N resets the zoom to its default, and every picture is centred in its pane again.
    c.key(Qt::Key_N);
    EXPECT_EQ(c.v->zoom(), CompareZoom());
    for (int i = 0; i < panes.size(); ++i)
        EXPECT_EQ(c.v->pictureRect(i).center(), panes[i].center()) << i;
    // One Minus from the default factor reaches MinFactor.
    c.key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(c.v->zoom().factor, CompareZoom::MinFactor);
    EXPECT_TRUE(c.prompter.shown.empty());
}

TEST(Compare, ZoomPastTheDisplayCopyDrawsFromTheFullSizeCopyInPlace) {
    Compare c(shots({L, L}));
    // Full-size copies four times the display copies' size.
    const QDir copy(c.order.copyFolder);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Photos::write(copy.filePath(QStringLiteral("p%1.jpg").arg(i)), 1200, 800, i));
    c.open(c.ids);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c.v->paneImage(i).size(), L) << i;

    // 1.95 times the fit of a pane about 950 px wide: more than the display copy holds.
    c.key(Qt::Key_Equal);
    c.key(Qt::Key_Equal);
    c.key(Qt::Key_Equal);
    const QRect zoomed = c.v->pictureRect(0);
    ASSERT_GT(zoomed.width(), 1200);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c.v->paneImage(i).size(), QSize(1200, 800)) << i;
    // Swapping in the finer images leaves the picture's rectangle exactly where it was.
    EXPECT_EQ(c.v->pictureRect(0), zoomed);
    // Dragging keeps the finer pictures; no new decode.
    const QPoint from = c.v->paneRects()[0].center();
    c.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    c.mouse(QEvent::MouseMove, from + QPoint(-60, -40), Qt::LeftButton);
    c.mouse(QEvent::MouseButtonRelease, from + QPoint(-60, -40), Qt::NoButton);
    // No pictures are on their way right after the drag, so moving at the same factor starts no
    // decode.
    EXPECT_FALSE(c.v->picturesOnTheirWay());
    EXPECT_EQ(c.v->paneImage(1).size(), QSize(1200, 800));

    // Back at the fit: the display copies again.
    c.key(Qt::Key_N);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c.v->paneImage(i).size(), L) << i;
}

TEST(Compare, CAddsTheNextFollowingPhotoUpToFour) {
    {
        Compare c(shots({L, L, L, L, L, L}));
        // ids[2] is already shown, so the first C adds ids[3], makes its pane active and lays out
        // three panes in two rows.
        c.open({c.ids[0], c.ids[2]}, {c.ids[2], c.ids[3], c.ids[4], c.ids[5]});
        c.key(Qt::Key_C);
        EXPECT_EQ(c.v->ids(), (QList<qlonglong>{c.ids[0], c.ids[2], c.ids[3]}));
        EXPECT_EQ(c.v->activePane(), 2);
        EXPECT_EQ(c.v->caption(2), QStringLiteral("3  p3.jpg  已选照片"));
        // Laid out again: two rows of panes now.
        const QList<QRect> three = c.v->paneRects();
        ASSERT_EQ(three.size(), 3);
        EXPECT_EQ(three[0].top(), three[1].top());
        EXPECT_GT(three[2].top(), three[0].bottom());
        EXPECT_EQ(c.v->pictureRect(2).size(), ComparePanes::fitted(three[2].size(), L));
        c.key(Qt::Key_C);
        EXPECT_EQ(c.v->ids(), (QList<qlonglong>{c.ids[0], c.ids[2], c.ids[3], c.ids[4]}));
        EXPECT_TRUE(c.prompter.shown.empty());
        // A fifth photo is refused with a message, and the view keeps four.
        c.key(Qt::Key_C);
        EXPECT_EQ(c.prompter.texts(), QStringList{QStringLiteral("最多同时对比4张照片")});
        EXPECT_EQ(c.v->ids().size(), 4);
    }

    // Nothing left to add.
    Compare d(shots({L, L, L}));
    // The only following photo, ids[1], is already shown, so C reports that this is the last
    // photo.
    d.open({d.ids[0], d.ids[1]}, {d.ids[1]});
    d.key(Qt::Key_C);
    EXPECT_EQ(d.prompter.texts(), QStringList{QStringLiteral("已经是最后一张图片")});
    EXPECT_EQ(d.v->ids().size(), 2);
}

// Four shots of one camera series with long names, in one row of narrow panes: each caption keeps
// the photo's number and its pick state whole inside the pane; the tooltip has the whole name.
TEST(Compare, LongNamesKeepTheNumberAndThePickStateInsideThePane) {
    const QString pattern = QStringLiteral("2026-12-14_儿童写真_公园秋叶_午后逆光特写_DSC_%1_精修候选版本_final.jpg");
    const QStringList numbers = {"0012", "0013", "0014", "0015"};
    QList<Shot> s;
    // Four 400x600 portraits go into one row of four narrow panes, as in the 1x4 grid case.
    for (const QString& n : numbers)
        s << Shot{pattern.arg(n), QString(), QSize(400, 600)};
    s[1].picked = false;
    Compare c(s);
    c.open(c.ids);
    ASSERT_EQ(c.v->paneRects().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString caption = c.v->caption(i);
        const QString status = i == 1 ? QStringLiteral("未选照片") : QStringLiteral("已选照片");
        EXPECT_TRUE(caption.startsWith(QString::number(i + 1) + QStringLiteral("  "))) << caption.toStdString();
        EXPECT_TRUE(caption.endsWith(QStringLiteral("  ") + status)) << caption.toStdString();
        EXPECT_TRUE(caption.contains(numbers[i])) << caption.toStdString();
        const QLabel* label = c.v->findChild<QLabel*>(QStringLiteral("caption%1").arg(i + 1));
        ASSERT_NE(label, nullptr);
        // The caption text plus the outline on both sides must fit the caption rectangle, while
        // the tooltip keeps the full name.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(caption) + 2 * OutlinedLabel::Outline,
                  c.v->captionRect(i).width());
        EXPECT_TRUE(c.v->captionToolTip(i).contains(pattern.arg(numbers[i])));
    }
}

// Seven portraits of one series with long names: a page of 4 in one row, then a page of 3; the
// sharpest (the third) is marked, its caption still inside its pane.
TEST(Compare, AGroupOfSimilarPhotosIsShownPageByPageTheSharpestMarked) {
    const QString pattern = QStringLiteral("2026-12-14_儿童写真_公园秋叶_午后逆光特写_DSC_%1_精修候选版本_final.jpg");
    QList<Shot> s;
    for (int i = 0; i < 7; ++i)
        s << Shot{pattern.arg(i, 4, 10, QLatin1Char('0')), QString(), P};
    Compare c(s);
    c.openGroup(c.ids, c.ids[2]);
    EXPECT_EQ(c.v->pageCount(), 2);

    struct Page {
        QList<qlonglong> ids;
        QString line;
    } const pages[] = {
        {c.ids.mid(0, 4), QStringLiteral("相似照片：第 1/2 页，共 7 张（PgUp / PgDn 翻页）")},
        {c.ids.mid(4, 3), QStringLiteral("相似照片：第 2/2 页，共 7 张（PgUp / PgDn 翻页）")},
    };
    const auto shows = [&](int page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(c.v->page(), page);
        EXPECT_EQ(c.v->ids(), pages[page].ids);
        EXPECT_EQ(c.groupLine(), pages[page].line);
        EXPECT_EQ(c.v->activePane(), 0);
        EXPECT_EQ(c.v->zoom(), CompareZoom());
        const QLabel* line = c.v->findChild<QLabel*>(QStringLiteral("groupLine"));
        ASSERT_NE(line, nullptr);
        EXPECT_GE(line->geometry().top(), 0);
        const int n = int(pages[page].ids.size());
        ASSERT_EQ(c.v->paneRects().size(), n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const QRect pane = c.v->paneRects()[i];
            // Below the line, the active pane's frame too.
            EXPECT_GT(pane.top() - 3, line->geometry().bottom());
            EXPECT_EQ(c.v->pictureRect(i).size(), ComparePanes::fitted(pane.size(), P));
            const QString caption = c.v->caption(i);
            const bool sharpest = pages[page].ids[i] == c.ids[2];
            // The sharpest caption begins with the mark instead of the pane number, and every
            // other caption begins with its number.
            EXPECT_EQ(caption.startsWith(QStringLiteral("最清晰 · ")), sharpest) << caption.toStdString();
            if (!sharpest) {
                EXPECT_TRUE(caption.startsWith(QString::number(i + 1) + QStringLiteral("  ")));
            }
            const int number = int(c.ids.indexOf(pages[page].ids[i]));
            EXPECT_TRUE(caption.contains(QStringLiteral("_%1_").arg(number, 4, 10, QLatin1Char('0'))))
                << caption.toStdString();
            EXPECT_TRUE(caption.endsWith(QStringLiteral("  已选照片"))) << caption.toStdString();
            const QLabel* label = c.v->findChild<QLabel*>(QStringLiteral("caption%1").arg(i + 1));
            ASSERT_NE(label, nullptr);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(caption) + 2 * OutlinedLabel::Outline,
                      c.v->captionRect(i).width());
            EXPECT_TRUE(c.v->captionToolTip(i).contains(pattern.arg(number, 4, 10, QLatin1Char('0'))));
        }
        // The panes of the page before are gone, not hidden.
        EXPECT_EQ(c.v->findChild<QLabel*>(QStringLiteral("caption%1").arg(n + 1)), nullptr);
    };
    shows(0);
    // PageUp on the first page and PageDown on the last change nothing.
    c.key(Qt::Key_PageUp); // the first page already
    shows(0);
    // The 3 key and a zoom before PageDown check that turning the page resets the active pane to 0
    // and the zoom to its default.
    c.key(Qt::Key_3);
    c.key(Qt::Key_Plus);
    c.key(Qt::Key_PageDown);
    shows(1);
    c.key(Qt::Key_PageDown); // the last page already
    shows(1);
    c.key(Qt::Key_PageUp);
    shows(0);
    EXPECT_TRUE(c.prompter.shown.empty());
}

TEST(Compare, WhatIsPickedOnAPageStaysAndCAddsNothingToAGroup) {
    QList<Shot> s = shots({L, L, L, L, L, L, L, L});
    for (Shot& shot : s)
        shot.picked = false;
    Compare c(s);
    // The photos after the group: C would add them outside a group.
    c.openGroup(c.ids.mid(0, 5), 0, c.ids.mid(5));
    EXPECT_EQ(c.groupLine(), QStringLiteral("相似照片：第 1/2 页，共 5 张（PgUp / PgDn 翻页）"));
    EXPECT_EQ(c.v->ids(), c.ids.mid(0, 3));
    c.key(Qt::Key_2);
    c.key(Qt::Key_S);
    EXPECT_EQ(c.v->caption(1), QStringLiteral("2  p1.jpg  已选照片"));
    c.key(Qt::Key_PageDown);
    EXPECT_EQ(c.v->ids(), c.ids.mid(3, 2));
    // Inside a group, C adds nothing and shows no message, even though following photos exist.
    c.key(Qt::Key_C);
    EXPECT_EQ(c.v->ids(), c.ids.mid(3, 2));
    EXPECT_TRUE(c.prompter.shown.empty());
    // After the page turn pane 1 is active, so S picks ids[3], and changedIds collects picks from
    // both pages.
    c.key(Qt::Key_S);
    EXPECT_EQ(c.column("isselect", c.ids[1]), QStringLiteral("1"));
    EXPECT_EQ(c.column("isselect", c.ids[3]), QStringLiteral("1"));
    EXPECT_EQ(c.v->changedIds(), (QSet<qlonglong>{c.ids[1], c.ids[3]}));
    c.key(Qt::Key_PageUp);
    // Turning back keeps the pick made on this page earlier.
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p0.jpg  未选照片"));
    EXPECT_EQ(c.v->caption(1), QStringLiteral("2  p1.jpg  已选照片"));
    EXPECT_EQ(c.v->changedIds(), (QSet<qlonglong>{c.ids[1], c.ids[3]}));

    // A group on one page: no pages to turn.
    c.v->showGroup(c.ids.mid(5, 3), c.ids[6]);
    c.waitForPictures();
    EXPECT_EQ(c.groupLine(), QStringLiteral("相似照片：共 3 张"));
    EXPECT_EQ(c.v->pageCount(), 1);
    c.key(Qt::Key_PageDown);
    EXPECT_EQ(c.v->ids(), c.ids.mid(5, 3));
    // The sharpest photo keeps its pane number after the mark, and changedIds survives the new
    // group.
    EXPECT_EQ(c.v->caption(1), QStringLiteral("最清晰 · 2  p6.jpg  未选照片"));
    EXPECT_EQ(c.v->caption(0), QStringLiteral("1  p5.jpg  未选照片"));
    EXPECT_EQ(c.v->changedIds(), (QSet<qlonglong>{c.ids[1], c.ids[3]}));
}
