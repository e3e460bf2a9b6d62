#include "OrderFixture.h"
#include "orders/ItemAssignment.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "ui/viewer/ViewerWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(ListsInStep, ViewerRenamesOnlyTheItemOfItsOwnPhoto) {
    OrderFixture o(3, false);
    // p01.jpg's name is contained in "(P)p01.jpg"; "p0.jpg" would be contained in neither.
    o.env.db().ExecSql(QStringLiteral("update picsave set littlename = 'p1.jpg' where yname = 'p01.jpg'"));
    o.env.db().ExecSql(QStringLiteral("update picsave set littlename = 'p11.jpg' where yname = 'p02.jpg'"));
    o.openSelection();
    ASSERT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p1.jpg", "p11.jpg"}));
    o.w->SyncListCaption(1, QStringLiteral("p11.jpg"), QStringLiteral("(P)p11.jpg"));
    EXPECT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p1.jpg", "(P)p11.jpg"}));
}

TEST(ListsInStep, EndingASelectionForgetsTheNotPickedView) {
    OrderFixture o(3);
    QTest::keyClick(o.w->lv1, Qt::Key_F3);
    EXPECT_TRUE(o.w->showUnpicked);
    o.w->btn_xuanpianend->click();
    EXPECT_FALSE(o.w->showUnpicked);
    // While the window takes no input, the keys do nothing either.
    o.w->setEnabled(false);
    QTest::keyClick(o.w.get(), Qt::Key_F3);
    EXPECT_FALSE(o.w->showUnpicked);
}

TEST(ListsInStep, FilingUnderACategoryRenamedMeanwhileIsRefused) {
    OrderFixture o(4);
    o.chooseCategory(QStringLiteral("相册"));
    o.env.db().ExecSql(QStringLiteral("update cplb set lbname = '新相册' where lbname = '相册'"));
    o.select(o.w->lv1, {0});
    o.w->FilePhotos();
    EXPECT_EQ(o.prompter.texts(), QStringList{QStringLiteral("所选类别已不存在，请重新选择类别！")});
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QString());
    EXPECT_EQ(o.w->lv1->count(), 4);
    // The box now offers the categories as they are.
    EXPECT_GE(o.w->cbb_fenlei->findText(QStringLiteral("新相册")), 1);
    EXPECT_EQ(o.w->cbb_fenlei->findText(QStringLiteral("相册")), -1);
}

TEST(ListsInStep, ReorderingAfterFilingKeepsEachPhotosThumbnail) {
    OrderFixture o(5);
    QTest::keyClick(o.w->lv1, Qt::Key_F5); // thumbnails
    o.w->photos->waitForThumbnails();
    o.chooseCategory(QStringLiteral("相册"));
    o.select(o.w->lv1, {0});
    o.w->FilePhotos();
    QTest::keyClick(o.w->lv1, Qt::Key_F2);
    o.w->photos->waitForThumbnails();
    o.select(o.w->lv2, {0});
    o.w->TakeBackPhotos();
    QTest::keyClick(o.w->lv1, Qt::Key_F6);
    // Every item shows its own photo's picture: no two items share an image.
    QSet<qint64> images;
    for (int i = 0; i < o.w->lv1->count(); ++i)
        images.insert(o.w->lv1->model()->index(i, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey());
    EXPECT_EQ(images.size(), o.w->lv1->count());
    EXPECT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg", "p04.jpg"}));
}

TEST(ListsInStep, CategoryWithFiledPhotosIsNotDeleted) {
    OrderFixture o(2, false);
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[2]' where yname = 'p00.jpg'"));
    CategoriesWindow w;
    w.loadCategories(&o.env.db());
    w.lastCategory = QStringLiteral("放大");
    w.findChild<QLineEdit*>(QStringLiteral("edt_leibie"))->setText(QStringLiteral("放大"));
    w.findChild<QPushButton*>(QStringLiteral("btn2"))->click();
    EXPECT_EQ(o.prompter.texts(), QStringList{QStringLiteral("有照片归在这个类别下，不能删除类别，请先把照片移出该类别")});
    const DbRows rows =
        o.env.db().query(QStringLiteral("select count(*) as n from cplb where lbname = '放大'"));
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 1);
}

TEST(ListsInStep, AProductIsAttachedAsTheRowChoseIt) {
    OrderFixture o(1, false);
    DbOP& db = o.env.db();
    // Two products named alike in different categories.
    db.ExecSql(QStringLiteral("insert into cpmc (chanpinID, lbID, cpname) values (5, 2, '12寸'), (6, 1, '12寸')"));
    const ItemAssignment::Result r = ItemAssignment::attachProduct(db, o.id,
                                                                   QStringLiteral("p00.jpg"), QStringLiteral("12寸"),
                                                                   QStringLiteral("6"));
    ASSERT_EQ(r.status, ItemAssignment::Status::Attached);
    EXPECT_EQ(o.column(QStringLiteral("setpicname"), QStringLiteral("p00.jpg")), QStringLiteral("[6]"));
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QStringLiteral("[1]"));
}

TEST(ListsInStep, ViewerShowsThePhotoOpenedOnEvenWhenItLeftTheList) {
    OrderFixture o(3, false);
    // p01 was filed meanwhile; its stale item is double-clicked.
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[1]' where yname = 'p01.jpg'"));
    ViewerWindow v;
    v.startPath = QDir(o.display).filePath(QStringLiteral("p01.jpg"));
    v.SetDatabase(&o.env.db());
    v.SetOrder(o.id);
    v.LoadOrderPhotos(true);
    EXPECT_EQ(v.photoList.size(), 3);
    EXPECT_EQ(v.photoIndex, 0);
    EXPECT_EQ(v.photoList[0], v.startPath);
}
