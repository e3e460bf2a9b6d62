/*
 * Tests the photo lists of the selection workspace, covering the pool in lv1 and the category list
 * in lv2. Pure layout helpers are checked first: ListGrid packs cells across a width, and
 * ThumbTile centres a scaled picture in a 120×120 tile. The other tests build an order through
 * OrderFixture, drive the main window with keys and calls such as FilePhotos and TakeBackPhotos,
 * and check both the lists and the picsave columns and files. Several tests compare QPixmap cache
 * keys to prove that thumbnails are reused and not made again. The final test holds a database
 * write lock to show that failures are reported once per action and change nothing.
 */
#include "OrderFixture.h"
#include "ui/workspace/ListGrid.h"
#include "support/WriteLock.h"
#include "ui/workspace/PhotoDelegate.h"
#include "imaging/ThumbTile.h"

#include <QScrollBar>
#include <QStandardItemModel>

#include <QTest>
#include <gtest/gtest.h>

namespace {
// Decoration pixmap of a row; comparing cacheKey() values tells whether two rows share one image.
QPixmap picture(PhotoListView* list, int row) {
    return list->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
}
} // namespace

// Columns times step fits the width: 9×133 = 1197 and 19×63 = 1197 for 1198 px, 4×150 = 600 for
// 601 px; narrow widths still get one column.
TEST(ListGrid, RowsSpreadOverTheWidth) {
    struct Case {
        int width;
        bool icons;
        int columns, step, rowHeight;
    } cases[] = {
        {1198, false, 9, 133, 160}, {1198, true, 19, 63, 100}, {601, false, 4, 150, 160},
        {100, false, 1, 125, 160},  {50, true, 1, 63, 100},
    };
    for (const Case& c : cases) {
        const ListGrid g = ListGrid::forWidth(c.width, c.icons);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_EQ(g.step, c.step) << c.width;
        EXPECT_EQ(g.rowHeight, c.rowHeight);
    }
    const ListGrid g = ListGrid::forWidth(1198, false);
    EXPECT_EQ(g.position(0), QPoint(0, 0));
    EXPECT_EQ(g.position(8), QPoint(8 * 133, 0));
    // Item 9 wraps to the second row: with 9 columns it lands at x 0, y one rowHeight of 160.
    EXPECT_EQ(g.position(9), QPoint(0, 160));
}

TEST(ThumbTile, PhotoSitsCentredInItsTile) {
    // The longer side scales to 120: 600×900 becomes 80×120, centred at x (120−80)/2 = 20; 375×500
    // becomes 90×120 at x 15.
    EXPECT_EQ(ThumbTile::placement(600, 900), QRect(20, 0, 80, 120));
    EXPECT_EQ(ThumbTile::placement(900, 600), QRect(0, 20, 120, 80));
    EXPECT_EQ(ThumbTile::placement(500, 500), QRect(0, 0, 120, 120));
    EXPECT_EQ(ThumbTile::placement(375, 500), QRect(15, 0, 90, 120));

    QImage portrait(600, 900, QImage::Format_RGB32);
    portrait.fill(Qt::white);
    const QImage tile = ThumbTile::fromImage(portrait);
    ASSERT_EQ(tile.size(), QSize(120, 120));
    // The portrait picture spans x 20 to 99, so x 10 and 110 fall in the side strips and x 60 in
    // the white picture.
    EXPECT_NE(tile.pixelColor(10, 60), QColor(Qt::white)); // strip beside the picture
    EXPECT_EQ(tile.pixelColor(60, 60), QColor(Qt::white));
    EXPECT_NE(tile.pixelColor(110, 60), QColor(Qt::white));
}

TEST(ThumbnailLists, PoolFillsWithIconsThenThumbnails) {
    OrderFixture o(12);
    EXPECT_EQ(o.w->lv1->count(), 12);
    EXPECT_EQ(o.w->lv1->textAt(0), QStringLiteral("p00.jpg"));
    // The pool starts in icon mode with 24×31 icons.
    EXPECT_EQ(o.w->lv1->iconSize(), QSize(24, 31));
    EXPECT_EQ(picture(o.w->lv1, 0).size(), QSize(24, 31));
    // Image indices are recorded for reordering.
    EXPECT_EQ(o.column(QStringLiteral("bitmapindex"), QStringLiteral("p05.jpg")), QStringLiteral("5"));

    QTest::keyClick(o.w->lv1, Qt::Key_F5);
    // Waits for the thumbnails to be made before reading the tiles.
    o.w->photos->waitForThumbnails();
    EXPECT_FALSE(o.w->workspace().iconMode());
    EXPECT_EQ(o.w->lv1->iconSize(), QSize(120, 120));
    const QImage tile = picture(o.w->lv1, 1).toImage();
    ASSERT_EQ(tile.size(), QSize(120, 120));
    // p01 is a portrait small copy (100 x 150): strips left and right, picture in the middle.
    EXPECT_EQ(tile.pixelColor(5, 60), QColor(0x2b, 0x2b, 0x2b));
    EXPECT_NE(tile.pixelColor(60, 100), QColor(0x2b, 0x2b, 0x2b));
    const DbRows rows = o.env.db().query(QStringLiteral("select littlepic from customerinfo"));
    EXPECT_EQ(rows.field(QStringLiteral("littlepic")), QStringLiteral("0"));
    // Items sit on the grid of the list's width.
    EXPECT_EQ(o.w->lv1->rowRect(1).topLeft() - o.w->lv1->rowRect(0).topLeft(), QPoint(o.w->lv1->cellSize().width(), 0));
}

TEST(ThumbnailLists, FilingMovesTheSelectedPhotosToTheRightList) {
    OrderFixture o(30);
    o.chooseCategory(QStringLiteral("相册"));
    o.select(o.w->lv1, {2, 5, 7});
    o.w->FilePhotos();
    // The lowest selected in the pool comes first.
    EXPECT_EQ(o.captions(o.w->lv2), (QStringList{"p07.jpg", "p05.jpg", "p02.jpg"}));
    EXPECT_EQ(o.w->lv1->count(), 27);
    // With p02 gone, row 2 now holds p03.
    EXPECT_EQ(o.w->lv1->textAt(2), QStringLiteral("p03.jpg"));
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p05.jpg")), QStringLiteral("[1]"));
    // The gaps are closed: the third item now sits in the third slot.
    EXPECT_EQ(o.w->lv1->rowRect(2).topLeft(), o.w->lv1->rowRect(0).topLeft() + QPoint(2 * o.w->lv1->cellSize().width(), 0));
    // The same photos come back in the right list at the next fill, and not in the pool.
    o.w->FillLeftIcons(true);
    o.w->FillRightIcons();
    EXPECT_EQ(o.w->lv1->count(), 27);
    EXPECT_EQ(o.w->lv2->count(), 3);
    EXPECT_TRUE(o.prompter.shown.empty());
}

TEST(ThumbnailLists, FilingNeedsACategory) {
    OrderFixture o(5);
    o.select(o.w->lv1, {0});
    o.w->FilePhotos();
    EXPECT_EQ(o.prompter.texts(), QStringList{QStringLiteral("请选择照片要设置的类型")});
    EXPECT_EQ(o.w->lv1->count(), 5);
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QString());
}

TEST(ThumbnailLists, TakingBackRemovesOnlyTheShownCategorysProducts) {
    OrderFixture o(6, false);
    DbOP& db = o.env.db();
    // One product is added in category 1 and one in category 2, to be found through the name
    // prefixes below.
    db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (1, '相册A'), (2, '大图')"));
    // p03 carries a product of 相册 (1) and one of 放大 (2); it is filed under 相册 only.
    const QString old = QStringLiteral("(大图)(相册A)p03.jpg");
    db.ExecSql(QStringLiteral("update picsave set littlename = ?, mbname = ?, relittlename = ?, picleibie = '[1]', "
                              "setpicname = '[2][1]' where yname = 'p03.jpg'"),
               {old, old, old});
    // The files are renamed in all three folders so they match the prefixed record names.
    for (const QString& f : {o.little, o.copy, o.display})
        QFile::rename(QDir(f).filePath(QStringLiteral("p03.jpg")), QDir(f).filePath(old));
    // p04 is filed under 相册 and 放大.
    db.ExecSql(QStringLiteral("update picsave set picleibie = '[1][2]' where yname = 'p04.jpg'"));
    o.openSelection();
    o.chooseCategory(QStringLiteral("相册"));
    o.w->FillRightIcons();
    ASSERT_EQ(o.captions(o.w->lv2), (QStringList{old, "p04.jpg"}));
    // Of six photos, p03 and p04 are filed under 相册, leaving four in the pool.
    EXPECT_EQ(o.w->lv1->count(), 4);

    o.select(o.w->lv2, {0, 1});
    o.w->TakeBackPhotos();
    // Taking back from 相册 removes only the (相册A) prefix; (大图) of category 2 stays.
    const QString now = QStringLiteral("(大图)p03.jpg");
    EXPECT_EQ(o.w->lv2->count(), 0);
    // p04 is still filed elsewhere, so only p03 returns, under its new name and at the end of the
    // pool.
    EXPECT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p01.jpg", "p02.jpg", "p05.jpg", now}));
    for (const char* c : {"littlename", "mbname", "relittlename"})
        EXPECT_EQ(o.column(QString::fromLatin1(c), QStringLiteral("p03.jpg")), now) << c;
    // setpicname [2][1] loses [1], and picleibie [1] becomes empty, while isselect stays 1.
    EXPECT_EQ(o.column(QStringLiteral("setpicname"), QStringLiteral("p03.jpg")), QStringLiteral("[2]"));
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p03.jpg")), QString());
    EXPECT_EQ(o.column(QStringLiteral("isselect"), QStringLiteral("p03.jpg")), QStringLiteral("1"));
    for (const QString& f : {o.little, o.copy, o.display}) {
        EXPECT_TRUE(QFile::exists(QDir(f).filePath(now))) << f;
        EXPECT_FALSE(QFile::exists(QDir(f).filePath(old))) << f;
    }
    // Still filed under 放大: out of the pool.
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p04.jpg")), QStringLiteral("[2]"));
    EXPECT_TRUE(o.prompter.shown.empty());
}

TEST(ThumbnailLists, TakingBackWhileNotPickedAreShownUnpicks) {
    OrderFixture o(4, false);
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[1]' where yname = 'p01.jpg'"));
    o.openSelection();
    o.chooseCategory(QStringLiteral("相册"));
    // The pool here shows the photos not picked.
    o.w->workspace().showPool(true);
    o.w->FillLeftIcons(false);
    o.w->FillRightIcons();
    o.select(o.w->lv2, {0});
    o.w->TakeBackPhotos();
    // Taking back while unpicked photos are shown sets isselect to 0, so p01 joins that pool.
    EXPECT_EQ(o.column(QStringLiteral("isselect"), QStringLiteral("p01.jpg")), QStringLiteral("0"));
    EXPECT_EQ(o.captions(o.w->lv1), QStringList{"p01.jpg"});
}

TEST(ThumbnailLists, ARenameThatWouldClashChangesNothing) {
    OrderFixture o(3, false);
    DbOP& db = o.env.db();
    db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (1, '相册A')"));
    const QString old = QStringLiteral("(相册A)p00.jpg");
    db.ExecSql(QStringLiteral("update picsave set littlename = ?, mbname = ?, relittlename = ?, picleibie = '[1]', "
                              "setpicname = '[1]' where yname = 'p00.jpg'"),
               {old, old, old});
    for (const QString& f : {o.little, o.copy, o.display}) {
        QFile::copy(QDir(f).filePath(QStringLiteral("p00.jpg")), QDir(f).filePath(old));
    }
    // p00.jpg itself is still in the display folder, so the name back is taken there.
    for (const QString& f : {o.little, o.copy})
        QFile::remove(QDir(f).filePath(QStringLiteral("p00.jpg")));
    o.openSelection();
    o.chooseCategory(QStringLiteral("相册"));
    o.w->FillRightIcons();
    o.select(o.w->lv2, {0});
    o.w->TakeBackPhotos();
    // The clash gives one message and leaves the record, the category and all three files as they
    // were.
    ASSERT_EQ(o.prompter.shown.size(), 1u);
    EXPECT_TRUE(o.prompter.shown[0].text.startsWith(QStringLiteral("文件“"))) << o.prompter.shown[0].text;
    EXPECT_TRUE(o.prompter.shown[0].text.endsWith(QStringLiteral("”已存在，照片未改名！")));
    EXPECT_EQ(o.w->lv2->count(), 1);
    EXPECT_EQ(o.column(QStringLiteral("littlename"), QStringLiteral("p00.jpg")), old);
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QStringLiteral("[1]"));
    for (const QString& f : {o.little, o.copy, o.display})
        EXPECT_TRUE(QFile::exists(QDir(f).filePath(old))) << f;
}

TEST(ThumbnailLists, CategoryOneDoesNotListCategoryTwelve) {
    OrderFixture o(3, false);
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[12]' where yname = 'p00.jpg'"));
    // Brackets mark whole ids, so category 1 matches [1] in p01 but not [12] in p00.
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[12][1]' where yname = 'p01.jpg'"));
    o.openSelection();
    o.chooseCategory(QStringLiteral("相册"));
    o.w->FillRightIcons();
    EXPECT_EQ(o.captions(o.w->lv2), QStringList{"p01.jpg"});
    o.chooseCategory(QStringLiteral("水晶"));
    o.w->FillRightIcons();
    // Here 水晶 lists both records that carry [12].
    EXPECT_EQ(o.captions(o.w->lv2), (QStringList{"p00.jpg", "p01.jpg"}));
}

TEST(ThumbnailLists, ShuffleAndRestoreReuseTheImages) {
    OrderFixture o(20);
    QTest::keyClick(o.w->lv1, Qt::Key_F5); // thumbnails
    o.w->photos->waitForThumbnails();
    std::map<QString, qint64> imageOf;
    for (int i = 0; i < o.w->lv1->count(); ++i)
        imageOf[o.w->lv1->textAt(i)] = picture(o.w->lv1, i).cacheKey();

    // F4 shuffles the pool; the shown order must equal picsave ordered by picorder.
    QTest::keyClick(o.w->lv1, Qt::Key_F4);
    QStringList shuffled = o.captions(o.w->lv1);
    DbRows rows = o.env.db().query(QStringLiteral("select littlename from picsave order by picorder"));
    QStringList stored;
    for (; !rows.atEnd(); rows.next())
        stored << rows.field(QStringLiteral("littlename"));
    EXPECT_EQ(shuffled, stored);
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << OrderFixture::photo(i);
    // Sorted, the shuffled captions are the same 20 names, so nothing was lost or doubled.
    QStringList sorted = shuffled;
    sorted.sort();
    EXPECT_EQ(sorted, expected);
    // Each photo keeps its own thumbnail: none was made again.
    for (int i = 0; i < o.w->lv1->count(); ++i)
        EXPECT_EQ(picture(o.w->lv1, i).cacheKey(), imageOf[o.w->lv1->textAt(i)]);

    // F6 puts the original order back and writes it, so p07 gets picorder 7.
    QTest::keyClick(o.w->lv1, Qt::Key_F6);
    EXPECT_EQ(o.captions(o.w->lv1), expected);
    EXPECT_EQ(o.column(QStringLiteral("picorder"), QStringLiteral("p07.jpg")), QStringLiteral("7"));
}

TEST(ThumbnailLists, PoolIsShuffledOnceAtTheFirstRightFillWhenAsked) {
    OrderFixture o(15, false);
    // daluan = 1 asks for the shuffle, which the first right fill performs and then clears the
    // pending flag.
    o.env.db().ExecSql(QStringLiteral("update xtgnset set daluan = 1"));
    o.openSelection();
    o.w->FillRightIcons();
    EXPECT_FALSE(o.w->workspace().shufflePending());
    const DbRows rows =
        o.env.db().query(QStringLiteral("select count(*) as n from picsave where picorder <> picindex"));
    const int moved = rows.intField(QStringLiteral("n"));
    EXPECT_GT(moved, 0);
    const QStringList after = o.captions(o.w->lv1);
    // A second fill keeps the pool order, so the shuffle happens only once.
    o.w->FillLeftIcons(true);
    o.w->FillRightIcons();
    EXPECT_EQ(o.captions(o.w->lv1), after);
}

TEST(ThumbnailLists, CategoryChangeRefillsTheChosenView) {
    OrderFixture o(4, false);
    // p02 is not picked and p03 is filed under category 2, so with the pool showing unpicked
    // photos each list gets one photo.
    o.env.db().ExecSql(QStringLiteral("update picsave set isselect = 0 where yname = 'p02.jpg'"));
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[2]' where yname = 'p03.jpg'"));
    o.openSelection();
    o.w->workspace().showPool(true);
    o.w->cbb_fenlei->setCurrentIndex(o.w->cbb_fenlei->findText(QStringLiteral("放大")));
    EXPECT_EQ(o.captions(o.w->lv1), QStringList{"p02.jpg"});
    EXPECT_EQ(o.captions(o.w->lv2), QStringList{"p03.jpg"});
    // The empty entry leaves both lists as they are.
    o.w->cbb_fenlei->setCurrentIndex(0);
    EXPECT_EQ(o.w->lv2->count(), 1);
    // Without an order the change is refused.
    o.w->workspace().closeOrder();
    o.w->workspace().beginSelection();
    o.w->cbb_fenlei->setCurrentIndex(1);
    EXPECT_EQ(o.prompter.texts(), QStringList{QStringLiteral("请先导入一组照片数据")});
}

TEST(ThumbnailLists, ItemsNeverOverlapAndStayInsideTheList) {
    const QStringList shortNames = {"p1.jpg"};
    const QStringList longNames = {"plasma_Flow_5120x2880.jpg", "IMG_20240101_123456.JPG",
                                   "(相册A)(水晶12寸)(精修)DSC_00012345_婚纱外景_海边_日落.jpg"};
    // Two modes × two name sets × four counts × three widths give 48 layouts, each checked for
    // bounds, overlap, scrolling and captions.
    for (const bool icons : {true, false}) {
        for (const QStringList& names : {shortNames, longNames}) {
            for (const int n : {1, 9, 40, 1000}) {
                QStandardItemModel model;
                for (int i = 0; i < n; ++i) {
                    // Names cycle with i % size, so the long set mixes three lengths.
                    auto* item = new QStandardItem(names.at(i % names.size()));
                    item->setData(icons ? PhotoModel::iconPicture() : PhotoModel::blankTile(), Qt::DecorationRole);
                    model.appendRow(item);
                }
                for (const int width : {300, 601, 1198}) {
                    PhotoListView list;
                    list.setModel(&model);
                    list.setIconMode(icons);
                    list.resize(width, 700);
                    list.show();
                    QCoreApplication::processEvents();
                    const QString what = QStringLiteral("%1 %2 photos, %3 px, %4")
                                             .arg(icons ? "icons" : "thumbnails")
                                             .arg(n)
                                             .arg(width)
                                             .arg(names.first());
                    std::vector<QRect> rects;
                    const int scrolled = list.verticalScrollBar()->value();
                    for (int i = 0; i < n; ++i) {
                        // rowRect is in viewport coordinates; adding the scroll value moves it
                        // into content coordinates so all rows compare in one frame.
                        const QRect r = list.rowRect(i).translated(0, scrolled);
                        ASSERT_GE(r.left(), 0) << what.toStdString() << " item " << i;
                        ASSERT_LE(r.right(), list.viewport()->width() - 1) << what.toStdString() << " item " << i;
                        rects.push_back(r);
                    }
                    // Cells of a grid: an item can only meet its neighbours in the same or the next row.
                    for (int i = 0; i < n; ++i)
                        for (int j = i + 1; j < std::min(n, i + 60); ++j)
                            ASSERT_FALSE(rects[i].intersects(rects[j])) << what.toStdString() << " items " << i << ", " << j;
                    // The last row can be scrolled to.
                    EXPECT_GE(list.verticalScrollBar()->maximum() + list.viewport()->height(), rects.back().bottom())
                        << what.toStdString();
                    // Captions stay inside their cells: at most two lines of the cell's width.
                    const QSize cell = list.cellSize();
                    // Captions are laid out 4 px narrower than the cell and must fit within two
                    // lines.
                    const QStringList lines = PhotoDelegate::captionLines(names.last(), list.font(), cell.width() - 4);
                    EXPECT_LE(lines.size(), 2);
                    for (const QString& line : lines)
                        EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(line), cell.width() - 4) << line.toStdString();
                }
            }
        }
    }
}

TEST(ThumbnailLists, ALockedDatabaseFailsAReorderOnceAndChangesNothing) {
    OrderFixture o(12);
    const QStringList before = o.captions(o.w->lv1);
    o.chooseCategory(QStringLiteral("相册"));
    // The lock is held for the whole timed block, so both the shuffle and the filing meet a busy
    // database.
    WriteLock lock;
    ASSERT_TRUE(lock.held());
    const qint64 ms = millisecondsOf([&] {
        QTest::keyClick(o.w->lv1, Qt::Key_F4);
        // Events are processed between the two actions, like a user acting again after the first
        // failure.
        QCoreApplication::processEvents(); // the next user action
        o.select(o.w->lv1, {0, 1, 2});
        o.w->FilePhotos();
    });
    lock.release();
    // After the lock is released, queued events run before the state is checked.
    QCoreApplication::processEvents();
    // One message per action, and back within the busy timeout instead of freezing.
    EXPECT_EQ(o.prompter.texts(), (QStringList{QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。"), QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。")}));
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(o.captions(o.w->lv1), before);
    EXPECT_EQ(o.w->lv2->count(), 0);
    // Neither the order nor the category was written: p05 keeps picorder 5 and p00 has no
    // category.
    EXPECT_EQ(o.column(QStringLiteral("picorder"), QStringLiteral("p05.jpg")), QStringLiteral("5"));
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QString());
}
