/*
 * Tests attaching products and retouch items to the photo shown in the viewer, and removing them
 * again through the photo items dialog. The Items fixture fills a small catalogue, makes two
 * orders that each hold an a.jpg on disk, and opens a ViewerWindow on the first order's a.jpg.
 * Tests attach in three ways: through a catalogue window whose onAssigned callback feeds the
 * viewer, through ItemAssignment::attach directly, or with F1. They then check the picsave
 * columns, the file names in all three folders, the viewer's label, paths and timer, and the
 * messages the prompter recorded. The second order is a control that must stay unchanged.
 */
#include "orders/ItemAssignment.h"
#include "ui/catalogue/RetouchPage.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "platform/Folders.h"
#include "support/PhotoIds.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/ViewerWait.h"
#include "ui/viewer/ViewerWindow.h"
#include "ui/viewer/PhotoItemsDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Two orders that both hold a.jpg; the viewer shows the first one's.
struct Items {
    // Members are destroyed in reverse order, so the viewer in v goes before env and never
    // outlives the database it was given.
    TestEnv env;
    // Tests read its shown list and texts() to check which messages would have reached the user;
    // most tests expect none.
    ScriptedPrompter prompter;
    // display, copy and little are the first order's three photo folders; id and otherId are the
    // customerinfo ids of the first and second order, kept as strings.
    QString display, copy, little, id, otherId;
    std::unique_ptr<ViewerWindow> v;

    // startId is set before the photos are loaded, and waitForPicture makes every test begin with
    // the shown picture on screen.
    Items() {
        DbOP& db = env.db();
        // Category 1 holds the two products that the first test attaches, and category 2 holds R,
        // which the F1 test expects as picleibie [2].
        db.ExecSql(QStringLiteral("insert into cplb (lbID, lbname) values (1, '相册'), (2, '放大')"));
        // Product ids 1 and 12 both sit in category 1, which is why attaching P then Q gives
        // setpicname [1][12] but picleibie only [1].
        db.ExecSql(QStringLiteral("insert into cpmc (chanpinID, lbID, cpname) values (1, 1, 'P'), (12, 1, 'Q'), "
                                  "(3, 2, 'R')"));
        // Retouch items A and B get ids 7 and 9, which show up as the setxiupian tokens [7] and
        // [7][9].
        db.ExecSql(QStringLiteral("insert into changepicset (changeID, changepicset) values (7, 'A'), (9, 'B')"));
        // The first order's folder paths are written back through the pointers so that onDisk and
        // the path checks can use them.
        id = makeOrder(QStringLiteral("一"), &display, &copy, &little);
        // The second order's folders are never checked on disk, so only its id is kept.
        QString d2, c2, l2;
        otherId = makeOrder(QStringLiteral("二"), &d2, &c2, &l2);
        v = std::make_unique<ViewerWindow>();
        v->startId = photoIdOf(db, id, QStringLiteral("a.jpg"));
        v->SetDatabase(&db);
        v->SetOrder(id);
        v->LoadOrderPhotos(true);
        v->PrepareFullScreen();
        v->show();
        waitForPicture(*v);
    }
    // Makes an order named n with three folders under the work root, stores them in customerinfo
    // (littlepicrote, copypicrote, relittlepicrote), puts a 64x48 a.jpg in each, and adds one
    // picsave row for it.
    QString makeOrder(const QString& n, QString* d, QString* c, QString* l) {
        const QDir work(Folders::workRoot());
        *d = work.filePath(QStringLiteral("smallpic/") + n);
        *c = work.filePath(QStringLiteral("copypic/") + n);
        *l = work.filePath(QStringLiteral("littlepic/") + n);
        env.db().ExecSql(QStringLiteral("insert into customerinfo (orderid, littlepicrote, copypicrote, relittlepicrote) "
                                        "values (?, ?, ?, ?)"),
                         {n, *l, *c, *d});
        // The id is read right after the customerinfo insert, before the picsave insert, so that
        // lastInsertId still refers to the order row.
        const QString oid = QString::number(env.db().lastInsertId());
        for (const QString& f : {*d, *c, *l}) {
            QDir().mkpath(f);
            Photos::write(QDir(f).filePath(QStringLiteral("a.jpg")), 64, 48);
        }
        // All four name columns start as a.jpg and the photo is picked; the item columns are left
        // unset, which the tests later read back as empty strings.
        env.db().ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                        "isselect, isyasuo, picorder) values (?, 'a.jpg', 'a.jpg', 'a.jpg', 'a.jpg', 1, 1, 0)"),
                         {oid});
        return oid;
    }
    // Each order has exactly one picsave row here, so the field read back is that photo's value.
    QString column(const QString& c, const QString& order) {
        const DbRows rows =
            env.db().query(QStringLiteral("select * from picsave where cusinfoID = ?"), {order});
        return rows.field(c);
    }
    // True only when the name exists in all three of the first order's folders, so a rename left
    // undone in any one folder makes it false.
    bool onDisk(const QString& name) {
        for (const QString& f : {display, copy, little})
            if (!QFile::exists(QDir(f).filePath(name)))
                return false;
        return true;
    }
    // A products window for the shown photo, as F1 opens it.
    std::unique_ptr<ItemCatalogueWindow> picSet() {
        auto w = std::make_unique<ItemCatalogueWindow>();
        w->loadCatalogue(&env.db());
        w->shownPhoto = {id, v->shownId(), v->tpmc->text()};
        w->fromViewer = true;
        // This forwards the assigned photo and delay to the viewer; the tests see the delay as
        // tmr2's interval, 3000 for a product and 2000 for a retouch item.
        w->onAssigned = [this](qlonglong photo, int delay) { v->itemAttached(photo, delay); };
        return w;
    }
    // Returns the first row whose cell in the given column has exactly this text, or -1 if no row
    // matches.
    static int rowOf(QTableWidget* t, int column, const QString& text) {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, column)->text() == text)
                return r;
        return -1;
    }
};

} // namespace

TEST(Assigning, ProductsGoInFrontOfTheNameEverywhere) {
    Items s;
    // The photo is unpicked first so the test can show that attaching a product picks it again.
    s.env.db().ExecSql(QStringLiteral("update picsave set isselect = 0 where cusinfoID = ?"), {s.id});
    // Each product uses a fresh window. Each prefix goes in front of the current name, so P then Q
    // gives (Q)(P)a.jpg, while the ids are appended in order as [1][12].
    for (const char* product : {"P", "Q"}) {
        auto w = s.picSet();
        w->lv_xuanpian->selectRow(Items::rowOf(w->lv_xuanpian, 1, QString::fromLatin1(product)));
        w->attachProduct();
        EXPECT_EQ(w->result(), QDialog::Accepted);
    }
    const QString name = QStringLiteral("(Q)(P)a.jpg");
    for (const char* c : {"littlename", "mbname", "relittlename"})
        EXPECT_EQ(s.column(QString::fromLatin1(c), s.id), name) << c;
    EXPECT_EQ(s.column(QStringLiteral("setpicname"), s.id), QStringLiteral("[1][12]"));
    // Both products are of 相册: the category is added once; the photo is picked.
    EXPECT_EQ(s.column(QStringLiteral("picleibie"), s.id), QStringLiteral("[1]"));
    EXPECT_EQ(s.column(QStringLiteral("isselect"), s.id), QStringLiteral("1"));
    // The rename must reach all three folders, and a.jpg must be gone from at least one of them.
    EXPECT_TRUE(s.onDisk(name));
    EXPECT_FALSE(s.onDisk(QStringLiteral("a.jpg")));
    EXPECT_EQ(s.v->tpmc->text(), name);
    // Both the first entry of the photo list and the start photo now resolve to the renamed file
    // in the display folder.
    EXPECT_EQ(s.v->pathOf(s.v->photoIds[0]), QDir(s.display).filePath(name));
    EXPECT_EQ(s.v->pathOf(s.v->startId), QDir(s.display).filePath(name));
    EXPECT_EQ(s.v->tmr2->interval(), 3000);
    // The other order's a.jpg is untouched.
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.otherId), QStringLiteral("a.jpg"));
    EXPECT_EQ(s.column(QStringLiteral("setpicname"), s.otherId), QString());
    EXPECT_TRUE(s.prompter.shown.empty());
}

TEST(Assigning, AnItemAlreadyThereIsRefusedAndNothingRenamed) {
    Items s;
    auto w = s.picSet();
    // A first attach of A renames the photo to (A)a.jpg and sets the viewer's timer delay to 2000.
    w->changePic->lv_xiupianset->selectRow(Items::rowOf(w->changePic->lv_xiupianset, 1, QStringLiteral("A")));
    w->attachRetouchItem();
    EXPECT_EQ(s.v->tmr2->interval(), 2000);
    auto again = s.picSet();
    // The second window is shown so the test can check that a refusal leaves it open.
    again->show();
    again->changePic->lv_xiupianset->selectRow(Items::rowOf(again->changePic->lv_xiupianset, 1, QStringLiteral("A")));
    again->attachRetouchItem();
    // Exactly one message is recorded, and the name, item list and files stay as the first attach
    // left them.
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("该项目已添加过！")});
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.id), QStringLiteral("(A)a.jpg"));
    EXPECT_EQ(s.column(QStringLiteral("setxiupian"), s.id), QStringLiteral("[7]"));
    // A retouch item leaves the pick state and the categories alone.
    EXPECT_EQ(s.column(QStringLiteral("picleibie"), s.id), QString());
    EXPECT_TRUE(s.onDisk(QStringLiteral("(A)a.jpg")));
}

TEST(Assigning, WholeTokensAndNoEffectFromTheMainWindow) {
    Items s;
    // Presetting [12] checks that P, whose id is 1, is matched against whole tokens: the 1 inside
    // [12] does not count, so [1] is appended.
    s.env.db().ExecSql(QStringLiteral("update picsave set setpicname = '[12]' where cusinfoID = ?"), {s.id});
    const ItemAssignment::Result r =
        ItemAssignment::attach(s.env.db(), {s.id, s.v->shownId(), QStringLiteral("a.jpg")},
                               ItemAssignment::Item::product(QStringLiteral("P")));
    EXPECT_EQ(r.status, ItemAssignment::Status::Attached);
    EXPECT_EQ(s.column(QStringLiteral("setpicname"), s.id), QStringLiteral("[12][1]"));

    // This window has neither shownPhoto nor fromViewer set, so attaching row 0 must change
    // nothing and show no message; the name stays (P)a.jpg.
    ItemCatalogueWindow fromMain;
    fromMain.loadCatalogue(&s.env.db());
    fromMain.lv_xuanpian->selectRow(0);
    fromMain.attachProduct();
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.id), QStringLiteral("(P)a.jpg"));
    EXPECT_TRUE(s.prompter.shown.empty());

    // A photo without a record in the shown order (the other order's photo is not it): nothing
    // changes and the user is told.
    const ItemAssignment::Result none = ItemAssignment::attach(
        s.env.db(),
        {s.id, photoIdOf(s.env.db(), s.otherId, QStringLiteral("a.jpg")), QStringLiteral("missing.jpg")},
        ItemAssignment::Item::retouch(QStringLiteral("A")));
    // The photo id belongs to the other order, so no record matches the first order's id and the
    // message quotes the name that was passed in.
    EXPECT_EQ(none.status, ItemAssignment::Status::NotFound);
    EXPECT_EQ(none.message, QStringLiteral("找不到照片“missing.jpg”的记录，项目未添加！"));
}

TEST(Assigning, ProductsAndRetouchItemsAreRefusedAlikeWhenUnknownOrThereAlready) {
    Items s;
    // Product 1 (P) and retouch item 7 (A) are already on the photo, so attaching either one hits
    // the already-present case.
    s.env.db().ExecSql(
        QStringLiteral("update picsave set setpicname = '[1]', setxiupian = '[7]' where cusinfoID = ?"),
        {s.id});
    const ItemAssignment::ShownPhoto shown{s.id, s.v->shownId(), QStringLiteral("a.jpg")};
    using Item = ItemAssignment::Item;
    using Status = ItemAssignment::Status;
    struct Case {
        Item item;
        Status status;
        const char* message;
    } cases[] = {
        {Item::product(QStringLiteral("无此产品")), Status::NotFound, "产品“无此产品”不存在！"},
        {Item::retouch(QStringLiteral("无此项目")), Status::NotFound, "修片项目“无此项目”不存在！"},
        // Product 12 is Q, not P.
        {Item::product(QStringLiteral("P"), QStringLiteral("12")), Status::NotFound, "产品“P”不存在！"},
        {Item::product(QStringLiteral("P")), Status::AlreadyPresent, "该项目已添加过！"},
        {Item::retouch(QStringLiteral("A")), Status::AlreadyPresent, "该项目已添加过！"},
    };
    // Each refusal must leave newName empty, and the checks after the loop confirm that no column
    // or file changed.
    for (const Case& c : cases) {
        const ItemAssignment::Result r = ItemAssignment::attach(s.env.db(), shown, c.item);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_TRUE(r.newName.isEmpty()) << c.message;
    }
    // Nothing was renamed or added.
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.id), QStringLiteral("a.jpg"));
    EXPECT_EQ(s.column(QStringLiteral("setpicname"), s.id), QStringLiteral("[1]"));
    EXPECT_EQ(s.column(QStringLiteral("setxiupian"), s.id), QStringLiteral("[7]"));
    EXPECT_TRUE(s.onDisk(QStringLiteral("a.jpg")));
}

TEST(Assigning, F1OpensTheWindowForTheShownPhoto) {
    Items s;
    // keyClick blocks while the F1 window runs modally, so this queued call runs inside that
    // window's loop. It picks R and attaches it, and an ASSERT failure here only returns from the
    // lambda.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<ItemCatalogueWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        w->lv_xuanpian->selectRow(Items::rowOf(w->lv_xuanpian, 1, QStringLiteral("R")));
        w->attachProduct();
    });
    QTest::keyClick(s.v.get(), Qt::Key_F1);
    // After the modal window returns, the viewer label carries the new prefix, the category of R
    // is recorded, and the viewer's timer is running.
    EXPECT_EQ(s.v->tpmc->text(), QStringLiteral("(R)a.jpg"));
    EXPECT_EQ(s.column(QStringLiteral("picleibie"), s.id), QStringLiteral("[2]"));
    EXPECT_TRUE(s.v->tmr2->isActive());
}

TEST(ItemEditor, ListsRetouchItemsAfterTheProductsAndRemovesThem) {
    Items s;
    const QString name = QStringLiteral("(A)(B)a.jpg");
    // The photo is set up with product 3 and retouch items 7 and 9; the name (A)(B)a.jpg carries
    // the retouch prefixes, and the files are renamed to match.
    s.env.db().ExecSql(QStringLiteral("update picsave set littlename = ?, mbname = ?, relittlename = ?, "
                                      "setpicname = '[3]', setxiupian = '[7][9]' where cusinfoID = ?"),
                       {name, name, name, s.id});
    for (const QString& f : {s.display, s.copy, s.little})
        QFile::rename(QDir(f).filePath(QStringLiteral("a.jpg")), QDir(f).filePath(name));
    // photoChanged makes the viewer reload the photo under its new name before the dialog reads
    // it.
    s.v->photoChanged(s.v->shownId());

    PhotoItemsDialog ed;
    ed.editOrderId = s.id;
    ed.editPhotoId = s.v->shownId();
    ed.SetViewer(s.v.get());
    ed.FillItems(&s.env.db());
    // Column 0 holds a number and column 1 the item name; the two rows expected here are 2/A and
    // 3/B.
    ASSERT_EQ(ed.lv_picchange->rowCount(), 2);
    EXPECT_EQ(ed.lv_picchange->item(0, 0)->text() + ed.lv_picchange->item(0, 1)->text(), QStringLiteral("2A"));
    EXPECT_EQ(ed.lv_picchange->item(1, 0)->text() + ed.lv_picchange->item(1, 1)->text(), QStringLiteral("3B"));

    // Removing B strips only its prefix and its [9] token, and the viewer's label and path follow
    // the rename.
    ed.lv_picchange->selectRow(1);
    ed.removeSelectedItem();
    const QString now = QStringLiteral("(A)a.jpg");
    for (const char* c : {"littlename", "mbname", "relittlename"})
        EXPECT_EQ(s.column(QString::fromLatin1(c), s.id), now) << c;
    EXPECT_EQ(s.column(QStringLiteral("setxiupian"), s.id), QStringLiteral("[7]"));
    EXPECT_TRUE(s.onDisk(now));
    EXPECT_EQ(s.v->tpmc->text(), now);
    EXPECT_EQ(s.v->pathOf(s.v->photoIds[0]), QDir(s.display).filePath(now));
    ASSERT_EQ(ed.lv_picchange->rowCount(), 1);
    EXPECT_EQ(ed.lv_picchange->item(0, 0)->text(), QStringLiteral("2"));

    // Removing the last item, A, brings the photo back to a.jpg and leaves setxiupian empty.
    ed.lv_picchange->selectRow(0);
    ed.removeSelectedItem();
    EXPECT_EQ(s.column(QStringLiteral("setxiupian"), s.id), QString());
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.id), QStringLiteral("a.jpg"));
    EXPECT_EQ(ed.lv_picchange->rowCount(), 0);
    // Nothing selected in an empty list: the button does nothing.
    ed.removeSelectedItem();
    EXPECT_TRUE(s.prompter.shown.empty());
    // The other order's photo is untouched.
    EXPECT_EQ(s.column(QStringLiteral("littlename"), s.otherId), QStringLiteral("a.jpg"));
}
