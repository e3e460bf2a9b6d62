#include "OrderFixture.h"
#include "support/ViewerWait.h"
#include "ui/compare/CompareView.h"
#include "ui/viewer/ViewerWindow.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

void waitForPictures(CompareView& c) {
    const QDeadlineTimer deadline(10000);
    while (c.picturesOnTheirWay() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// Keeps the compare window instead of running it modally and lets the test act in it.
class ComparingMainDlg : public MainWindow {
public:
    int runs = 0;
    QList<qlonglong> shown;
    std::function<void(CompareView&)> act;
    void RunCompare(CompareView& c) override {
        ++runs;
        waitForPictures(c);
        shown = c.ids();
        if (act)
            act(c);
    }
};

class ComparingViewer : public ViewerWindow {
public:
    QStringList shownNames;
    std::function<void(CompareView&)> act;
    void RunCompare(CompareView& c) override {
        waitForPictures(c);
        for (int i = 0; i < c.ids().size(); ++i)
            shownNames << c.name(i);
        if (act)
            act(c);
    }
};

struct Workspace {
    OrderFixture f{6, false};
    ComparingMainDlg* w = &f.openIn<ComparingMainDlg>();
    QStringList pool() { return f.captions(w->lv1); }
};

} // namespace

TEST(CompareFromTheLists, CComparesTheSelectedPhotosAndTheListsFollowWhatWasDoneThere) {
    Workspace s;
    ASSERT_EQ(s.pool().size(), 6);
    const QString one = s.pool().at(1), three = s.pool().at(3), four = s.pool().at(4);
    const qlonglong idFour = s.w->lv1->idAt(4);

    // Not two to four photos: said how, nothing opens.
    for (const QList<int>& rows : {QList<int>{2}, QList<int>{0, 1, 2, 3, 4}}) {
        s.f.prompter.clear();
        s.f.select(s.w->lv1, rows);
        QTest::keyClick(s.w->lv1, Qt::Key_C);
        EXPECT_EQ(s.f.prompter.texts(), QStringList{QStringLiteral("请先在照片列表中选择2至4张照片，再对比。")});
    }
    EXPECT_EQ(s.w->runs, 0);

    s.f.select(s.w->lv1, {3, 1});
    s.f.prompter.answers = {true}; // " 确认删除？"
    s.w->act = [&](CompareView& c) {
        EXPECT_EQ(c.name(0), one);
        EXPECT_EQ(c.name(1), three);
        // C there brings in the photo after the last one selected.
        c.addNextPhoto();
        ASSERT_EQ(c.ids().size(), 3);
        EXPECT_EQ(c.ids().at(2), idFour);
        c.setActivePane(1);
        c.Unpick();
    };
    QTest::keyClick(s.w->lv1, Qt::Key_C);
    EXPECT_EQ(s.w->runs, 1);
    EXPECT_EQ(s.f.column(QStringLiteral("isselect"), three), QStringLiteral("0"));
    // The pool of picked photos no longer holds it once the window is closed.
    EXPECT_FALSE(s.pool().contains(three));
    EXPECT_TRUE(s.pool().contains(four));

    // The button does the same in customer mode.
    s.w->EnterCustomerMode();
    s.f.select(s.w->lv1, {0, 1});
    s.w->act = nullptr;
    s.w->btn_compare->click();
    EXPECT_EQ(s.w->runs, 2);
    EXPECT_EQ(s.w->shown.size(), 2);
}

namespace {
// The viewer over the order's picked photos, showing photo i.
void openOn(ComparingViewer& v, OrderFixture& f, int i) {
    v.startId = f.idOf(OrderFixture::photo(i));
    v.SetDatabase(&f.env.db());
    v.SetMainWindow(f.w.get());
    v.sourceList = 1;
    v.LoadOrderPhotos(true);
    v.PrepareFullScreen();
    v.show();
    waitForPicture(v);
}
} // namespace

TEST(CompareFromTheLists, CInTheViewerComparesTheShownPhotoWithTheNextAndItsCounterFollows) {
    OrderFixture f(4);
    f.w->order().firstViewing(); // the keys overlay has its own test
    ComparingViewer v;
    openOn(v, f, 1);
    ASSERT_EQ(v.tpmc->text(), OrderFixture::photo(1));
    f.prompter.answers = {true};
    v.act = [](CompareView& c) {
        c.setActivePane(0);
        c.Unpick();
    };
    QTest::keyClick(&v, Qt::Key_C);
    EXPECT_EQ(v.shownNames, (QStringList{OrderFixture::photo(1), OrderFixture::photo(2)}));
    EXPECT_EQ(f.column(QStringLiteral("isselect"), OrderFixture::photo(1)), QStringLiteral("0"));
    EXPECT_EQ(v.tpmc->text(), OrderFixture::photo(1));
    EXPECT_TRUE(v.sfxp->text().startsWith(QStringLiteral("未选照片"))) << v.sfxp->text();

    // On the last photo there is no next one to compare with.
    f.prompter.clear();
    v.showLast();
    QTest::keyClick(&v, Qt::Key_C);
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("已经是最后一张图片")});
}

TEST(PackageLine, FollowsEveryPickAtOnceInTheWorkspaceTheViewerAndItsCompareWindow) {
    OrderFixture f(4, false);
    f.env.db().ExecSql(QStringLiteral("update customerinfo set packagephotos = 2, extraprice = '50' where cusinfoID = ?"),
                       {f.id});
    f.openSelection();
    ComparingViewer v;
    openOn(v, f, 1);
    v.act = [](CompareView& c) {
        c.setActivePane(0);
        c.Unpick();
    };
    // Each step is read right after it, with no event processed in between: nothing polls the count.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* line;
    } steps[] = {
        {"opened", [] {}, "已选 4 张 / 套餐 2 张，超出 2 张，加收 ¥100"},
        {"Delete in the viewer", [&] { v.Unpick(); }, "已选 3 张 / 套餐 2 张，超出 1 张，加收 ¥50"},
        {"un-picked in the compare window", [&] { v.compareWithNext(); }, "已选 2 张 / 套餐 2 张"},
        {"S in the viewer", [&] { v.Pick(); }, "已选 3 张 / 套餐 2 张，超出 1 张，加收 ¥50"},
    };
    for (const Step& s : steps) {
        f.prompter.answers = {true}; // " 确认删除？"
        s.act();
        EXPECT_EQ(f.w->lblPackage->text(), QString::fromUtf8(s.line)) << s.what;
        EXPECT_EQ(v.taocan->text(), QString::fromUtf8(s.line)) << s.what;
        waitForPicture(v);
    }
    // The workspace's lists read the records again (as when the viewer closes): the line follows.
    f.env.db().ExecSql(QStringLiteral("update picsave set isselect = 0 where yname = ?"), {OrderFixture::photo(3)});
    f.w->FillLeftIcons(true);
    EXPECT_EQ(f.w->lblPackage->text(), QStringLiteral("已选 2 张 / 套餐 2 张"));
    EXPECT_TRUE(f.w->lblPackage->isVisible());
}

// 结束 takes the order's package line away with the order: the next customer's import shows the
// workspace again before any order of theirs is open.
TEST(PackageLine, EndingTheOrderTakesTheLineAway) {
    OrderFixture f(4, false);
    f.env.db().ExecSql(QStringLiteral("update customerinfo set packagephotos = 2, extraprice = '50' where cusinfoID = ?"),
                       {f.id});
    f.openSelection();
    ASSERT_EQ(f.w->lblPackage->text(), QStringLiteral("已选 4 张 / 套餐 2 张，超出 2 张，加收 ¥100"));
    ASSERT_TRUE(f.w->lblPackage->isVisible());
    f.w->btn_xuanpianend->click();
    EXPECT_FALSE(f.w->order().isOpen());
    EXPECT_EQ(f.w->package().text(), QString());
    EXPECT_EQ(f.w->lblPackage->text(), QString());
    EXPECT_TRUE(f.w->lblPackage->isHidden());
    f.w->ShowWorkspace(); // as 导入照片 does
    EXPECT_TRUE(f.w->lblPackage->isHidden());
    EXPECT_TRUE(f.prompter.shown.empty());
}

// The selection reminder comes up over the viewer the customer is looking at, not over the main
// window behind it, and has the keys.
TEST(Countdown, TheReminderOpensOverTheViewerAndHasTheKeys) {
    OrderFixture f(4, false);
    Clock::setMonotonic(1'000);
    f.openSelection();
    f.w->order().firstViewing();
    ComparingViewer v;
    openOn(v, f, 1);
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    Prompter::install(nullptr); // the real box
    QString text;
    QWidget* parent = nullptr;
    bool focused = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        for (int i = 0; i < 100 && QApplication::activeWindow() != box; ++i)
            QTest::qWait(10); // activation arrives through the event loop
        text = box->text();
        parent = box->parentWidget();
        focused = QApplication::activeWindow() == box && box->isAncestorOf(QApplication::focusWidget());
        box->accept();
    });
    poll.start();
    // The ten minutes of the default period have gone by, and a second more.
    Clock::setMonotonic(1'000 + 10 * 60 * 1000 + 1'500);
    for (int i = 0; i < 250 && text.isEmpty(); ++i)
        QTest::qWait(20);
    Clock::setMonotonic(-1);
    Prompter::install(&f.prompter);
    EXPECT_EQ(text, QStringLiteral("选片时间到了，请抓紧时间！"));
    EXPECT_EQ(parent, &v);
    EXPECT_TRUE(focused);
}
