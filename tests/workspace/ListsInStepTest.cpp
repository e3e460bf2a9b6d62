#include "OrderFixture.h"
#include "orders/ItemAssignment.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "support/ViewerWait.h"
#include "ui/viewer/ViewerWindow.h"
#include "orders/PhotoFilter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives the photo imported as importName the name now in its record and its three folders.
void renamePhoto(OrderFixture& o, const QString& importName, const QString& now) {
    o.env.db().ExecSql(
        QStringLiteral("update picsave set littlename = ?, mbname = ?, relittlename = ? where yname = ?"),
        {now, now, now, importName});
    for (const QString& f : {o.little, o.copy, o.display})
        QFile::rename(QDir(f).filePath(importName), QDir(f).filePath(now));
}

// The viewer over the workspace's pool (picked or not), on the photo with this record id.
std::unique_ptr<ViewerWindow> viewerOn(OrderFixture& o, qlonglong photo, bool picked = true) {
    auto v = std::make_unique<ViewerWindow>();
    v->startId = photo;
    v->SetDatabase(&o.env.db());
    v->SetMainWindow(o.w.get());
    v->sourceList = 1;
    v->LoadOrderPhotos(picked);
    v->PrepareFullScreen();
    v->show();
    waitForPicture(*v);
    return v;
}

} // namespace

TEST(ListsInStep, ViewerRenamesOnlyTheItemOfItsOwnPhoto) {
    OrderFixture o(3, false);
    o.env.db().ExecSql(QStringLiteral("insert into cpmc (chanpinID, lbID, cpname) values (5, 1, 'P')"));
    // "p1.jpg" is the start of "p11.jpg".
    renamePhoto(o, QStringLiteral("p01.jpg"), QStringLiteral("p1.jpg"));
    renamePhoto(o, QStringLiteral("p02.jpg"), QStringLiteral("p11.jpg"));
    o.openSelection();
    o.w->order().firstViewing(); // the keys overlay has its own test
    ASSERT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p1.jpg", "p11.jpg"}));
    // In the viewer, F1 attaches a product to p11.jpg.
    auto v = viewerOn(o, o.idOf(QStringLiteral("p11.jpg")));
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<ItemCatalogueWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        w->lv_xuanpian->selectRow(0);
        w->attachProduct();
    });
    QTest::keyClick(v.get(), Qt::Key_F1);
    ASSERT_EQ(v->tpmc->text(), QStringLiteral("(P)p11.jpg"));
    // The list follows at once, the viewer still open; the product filed the photo under 相册.
    EXPECT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "p1.jpg"}));
    o.chooseCategory(QStringLiteral("相册"));
    o.w->categoryView->showCategory(QStringLiteral("1"));
    EXPECT_EQ(o.captions(o.w->lv2), (QStringList{"(P)p11.jpg"}));
}

TEST(ListsInStep, UnpickingInTheViewerTakesOutOnlyItsOwnPhotosItem) {
    OrderFixture o(3, false);
    renamePhoto(o, QStringLiteral("p01.jpg"), QStringLiteral("(P)p1.jpg"));
    renamePhoto(o, QStringLiteral("p02.jpg"), QStringLiteral("(P)p11.jpg"));
    o.openSelection();
    o.w->order().firstViewing();
    const qlonglong shorter = o.idOf(QStringLiteral("(P)p1.jpg"));
    const qlonglong longer = o.idOf(QStringLiteral("(P)p11.jpg"));
    auto v = viewerOn(o, shorter);
    o.prompter.answers = {true}; // " 确认删除？"
    QTest::keyClick(v.get(), Qt::Key_Delete);
    // Un-picked with its import name back: only its own item left the pool, and the viewer moved on
    // to the next photo, whose caption is its own.
    EXPECT_EQ(o.captions(o.w->lv1), (QStringList{"p00.jpg", "(P)p11.jpg"}));
    EXPECT_EQ(o.w->photos->nameOf(shorter), QStringLiteral("p01.jpg"));
    EXPECT_EQ(o.w->photos->nameOf(longer), QStringLiteral("(P)p11.jpg"));
    EXPECT_EQ(v->tpmc->text(), QStringLiteral("(P)p11.jpg"));
    // The pool of photos not picked shows it under its import name.
    QTest::keyClick(o.w->lv1, Qt::Key_F3);
    EXPECT_EQ(o.captions(o.w->lv1), QStringList{"p01.jpg"});
}

TEST(ListsInStep, PickingOneOfTwoPhotosNamedAlikeTakesOnlyThatOneOutOfThePool) {
    OrderFixture o(3, false);
    // Two records under the same name (the same file): only their ids tell them apart.
    o.env.db().ExecSql(
        QStringLiteral("update picsave set isselect = 0, littlename = 'same.jpg' where yname in "
                       "('p01.jpg', 'p02.jpg')"));
    for (const QString& f : {o.little, o.copy, o.display})
        QFile::copy(QDir(f).filePath(QStringLiteral("p01.jpg")),
                    QDir(f).filePath(QStringLiteral("same.jpg")));
    o.openSelection();
    o.w->order().firstViewing();
    o.w->workspace().showPool(true);
    o.w->FillLeftIcons(false);
    ASSERT_EQ(o.captions(o.w->lv1), (QStringList{"same.jpg", "same.jpg"}));
    const qlonglong first = o.w->lv1->idAt(0), second = o.w->lv1->idAt(1);
    auto v = viewerOn(o, second, false);
    QTest::keyClick(v.get(), Qt::Key_S);
    ASSERT_EQ(o.column(QStringLiteral("isselect"), QStringLiteral("p02.jpg")), QStringLiteral("1"));
    EXPECT_EQ(o.column(QStringLiteral("isselect"), QStringLiteral("p01.jpg")), QStringLiteral("0"));
    ASSERT_EQ(o.w->lv1->count(), 1);
    EXPECT_EQ(o.w->lv1->idAt(0), first);
}

TEST(ListsInStep, EndingASelectionForgetsTheNotPickedView) {
    OrderFixture o(3);
    QTest::keyClick(o.w->lv1, Qt::Key_F3);
    EXPECT_TRUE(o.w->workspace().showUnpicked());
    o.w->btn_xuanpianend->click();
    EXPECT_FALSE(o.w->workspace().showUnpicked());
    // While the window takes no input, the keys do nothing either.
    o.w->setEnabled(false);
    QTest::keyClick(o.w.get(), Qt::Key_F3);
    EXPECT_FALSE(o.w->workspace().showUnpicked());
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
    const ItemAssignment::Result r =
        ItemAssignment::attach(db, {o.id, o.idOf(QStringLiteral("p00.jpg")), QStringLiteral("p00.jpg")},
                               ItemAssignment::Item::product(QStringLiteral("12寸"), QStringLiteral("6")));
    ASSERT_EQ(r.status, ItemAssignment::Status::Attached);
    EXPECT_EQ(o.column(QStringLiteral("setpicname"), QStringLiteral("p00.jpg")), QStringLiteral("[6]"));
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), QStringLiteral("p00.jpg")), QStringLiteral("[1]"));
}

TEST(ListsInStep, ViewerShowsThePhotoOpenedOnEvenWhenItLeftTheList) {
    OrderFixture o(3, false);
    // p01 was filed meanwhile; its stale item is double-clicked.
    o.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[1]' where yname = 'p01.jpg'"));
    ViewerWindow v;
    v.startId = o.idOf(QStringLiteral("p01.jpg"));
    v.SetDatabase(&o.env.db());
    v.SetOrder(o.id);
    v.LoadOrderPhotos(true);
    EXPECT_EQ(v.photoIds.size(), 3);
    EXPECT_EQ(v.photoIndex, 0);
    EXPECT_EQ(v.pathOf(v.photoIds[0]), v.pathOf(v.startId));
}
