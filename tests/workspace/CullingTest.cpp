#include "OrderFixture.h"
#include "orders/OrderCulling.h"
#include "orders/PhotoMeasures.h"
#include "ui/compare/CompareView.h"
#include "ui/workspace/CullingHelp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

// Keeps the compare window instead of running it modally.
class CullingMainDlg : public MainWindow {
public:
    int runs = 0;
    QList<qlonglong> shown;
    QStringList captions;
    int pages = 0;
    void RunCompare(CompareView& c) override {
        ++runs;
        shown = c.ids();
        pages = c.pageCount();
        captions.clear();
        for (int i = 0; i < c.ids().size(); ++i)
            captions << c.caption(i);
    }
};

// Six photos: p00–p02 one burst (p01 the sharpest), p03 and p04 alone, p05 blurred next to the rest.
struct Culled {
    OrderFixture f{6, false};
    CullingMainDlg* w = &f.openIn<CullingMainDlg>();

    Culled() {
        struct Row {
            float sharpness;
            quint64 hash;
            qint64 takenMs;
        };
        const Row rows[] = {
            {5000, 0x00ff00ff00ff00ffull, 0},          {6000, 0x00ff00ff00ff00feull, 1000},
            {5200, 0x00ff00ff00ff00fcull, 2000},       {4800, 0xf0f0f0f0f0f0f0f0ull, 100000},
            {5100, 0x0f0f0f0f0f0f0f0full, 200000},     {400, 0x3333333333333333ull, 300000},
        };
        for (int i = 0; i < 6; ++i) {
            PhotoMeasure m;
            m.id = f.idOf(OrderFixture::photo(i));
            m.measures.sharpness = rows[i].sharpness;
            m.measures.brightness = 120;
            m.measures.topLuma = 240;
            m.measures.highlights = 0.001f;
            m.measures.shadows = 0.01f;
            m.measures.hash = rows[i].hash;
            m.takenMs = 1'700'000'000'000 + rows[i].takenMs;
            EXPECT_TRUE(PhotoMeasures::record(f.env.db(), f.id, m));
        }
    }
    int rowOf(PhotoListView* list, const QString& name) {
        return static_cast<int>(f.captions(list).indexOf(name));
    }
    QStringList badges(const QString& name) { return w->lv1->badgesAt(rowOf(w->lv1, name)); }
    void hideBlurredAfterImport(bool on) {
        f.env.db().ExecSql(QStringLiteral("update xtgnset set hideblurred = ? where ID = 1"), {on ? 1 : 0});
    }
    void press(int key) { QTest::keyClick(w->lv1, Qt::Key(key)); }
};

} // namespace

TEST(CullingHelp, StaffSeeMarksAndGroupsTheCustomerSeesOnlyTheGroups) {
    Culled c;
    c.w->cullingHelp().reload(false);
    EXPECT_EQ(c.badges(QStringLiteral("p05.jpg")), QStringList{QStringLiteral("模糊")});
    EXPECT_EQ(c.badges(QStringLiteral("p00.jpg")), QStringList{QStringLiteral("相似 3")});
    EXPECT_EQ(c.badges(QStringLiteral("p03.jpg")), QStringList());
    // Marks only: nothing leaves the pool while the setting is off.
    EXPECT_EQ(c.w->lv1->count(), 6);

    c.w->EnterCustomerMode();
    EXPECT_EQ(c.badges(QStringLiteral("p05.jpg")), QStringList());
    EXPECT_EQ(c.badges(QStringLiteral("p00.jpg")), QStringList{QStringLiteral("相似 3")});
    // The staff command is refused; the similar shots are the customer's too.
    c.press(Qt::Key_H);
    EXPECT_EQ(c.f.prompter.texts(), QStringList{CustomerMode::refusedText()});
    c.f.select(c.w->lv1, {c.rowOf(c.w->lv1, QStringLiteral("p02.jpg"))});
    c.press(Qt::Key_X);
    EXPECT_EQ(c.w->runs, 1);
}

TEST(CullingHelp, SimilarShotsOpenTogetherWithTheSharpestMarked) {
    Culled c;
    c.w->cullingHelp().reload(false);
    const QList<qlonglong> burst = {c.f.idOf(QStringLiteral("p00.jpg")), c.f.idOf(QStringLiteral("p01.jpg")),
                                    c.f.idOf(QStringLiteral("p02.jpg"))};

    c.press(Qt::Key_X); // nothing selected
    c.f.select(c.w->lv1, {c.rowOf(c.w->lv1, QStringLiteral("p03.jpg"))});
    c.press(Qt::Key_X); // a photo of no group
    EXPECT_EQ(c.f.prompter.texts(), QStringList({MainWindow::similarHowText(), MainWindow::noSimilarText()}));
    EXPECT_EQ(c.w->runs, 0);

    c.f.select(c.w->lv1, {c.rowOf(c.w->lv1, QStringLiteral("p02.jpg"))});
    c.press(Qt::Key_X);
    ASSERT_EQ(c.w->runs, 1);
    EXPECT_EQ(c.w->shown, burst);
    EXPECT_EQ(c.w->pages, 1);
    ASSERT_EQ(c.w->captions.size(), 3);
    EXPECT_FALSE(c.w->captions[0].startsWith(QStringLiteral("最清晰 · ")));
    EXPECT_TRUE(c.w->captions[1].startsWith(QStringLiteral("最清晰 · ")));
    EXPECT_FALSE(c.w->captions[2].startsWith(QStringLiteral("最清晰 · ")));
}

TEST(CullingHelp, BlurredPhotosLeaveTheCustomersPoolOnceAndComeBackWithH) {
    Culled c;
    c.hideBlurredAfterImport(true);
    // p04 is blurred too, but the customer filed it already: it stays.
    c.f.env.db().ExecSql(QStringLiteral("update picmeasure set sharpness = 300 where picID = ?"),
                         {c.f.idOf(QStringLiteral("p04.jpg"))});
    c.f.env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[1]' where yname = 'p04.jpg'"));
    c.w->photoModel().refresh(c.f.env.db(), c.f.idOf(QStringLiteral("p04.jpg")));
    // Measured so far, not complete: marks only.
    c.w->cullingHelp().reload(false);
    EXPECT_EQ(c.w->lv1->count(), 5);

    c.w->cullingHelp().reload(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.f.captions(c.w->lv1), QStringList({"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg"}));
    EXPECT_EQ(c.f.column(QStringLiteral("isselect"), QStringLiteral("p05.jpg")), QStringLiteral("0"));
    EXPECT_EQ(c.f.column(QStringLiteral("isselect"), QStringLiteral("p04.jpg")), QStringLiteral("1"));
    // Not among the photos not picked either.
    c.press(Qt::Key_F3);
    EXPECT_EQ(c.w->lv1->count(), 0);
    c.press(Qt::Key_F2);

    // Decided once: brought back, it is not put out again by a later complete run.
    c.f.prompter.answers = {false};
    c.press(Qt::Key_H);
    EXPECT_EQ(c.f.prompter.texts(),
              QStringList{QStringLiteral("以下 1 张模糊照片已移出顾客的选片列表：\np05.jpg\n\n恢复到选片列表吗？")});
    EXPECT_EQ(c.w->lv1->count(), 4);
    c.f.prompter.clear();
    c.f.prompter.answers = {true};
    c.w->btn_hidden->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.f.prompter.texts().last(), QStringLiteral("已恢复 1 张照片到选片列表。"));
    EXPECT_EQ(c.f.column(QStringLiteral("isselect"), QStringLiteral("p05.jpg")), QStringLiteral("1"));
    EXPECT_EQ(c.f.captions(c.w->lv1), QStringList({"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg", "p05.jpg"}));
    c.w->cullingHelp().reload(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.f.captions(c.w->lv1), QStringList({"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg", "p05.jpg"}));
    c.f.prompter.clear();
    c.press(Qt::Key_H);
    EXPECT_EQ(c.f.prompter.texts(), QStringList{CullingHelp::noneHiddenText()});
}

TEST(CullingHelp, WithTheSettingOffNothingLeavesThePoolEvenWhenItIsTurnedOnLater) {
    Culled c;
    c.w->cullingHelp().reload(true);
    EXPECT_EQ(c.w->lv1->count(), 6);
    c.hideBlurredAfterImport(true);
    c.w->cullingHelp().reload(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.w->lv1->count(), 6);
    EXPECT_EQ(c.badges(QStringLiteral("p05.jpg")), QStringList{QStringLiteral("模糊")});
}

// The list of photos put out names the first twenty and how many there are.
TEST(CullingHelp, TheRestoreQuestionListsAtMostTwentyNames) {
    QStringList names;
    for (int i = 0; i < 23; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i);
    const QString text = CullingHelp::restoreQuestionText(names);
    EXPECT_TRUE(text.startsWith(QStringLiteral("以下 23 张模糊照片已移出顾客的选片列表：\nIMG_0.JPG\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIMG_19.JPG\n……等 23 张\n\n恢复到选片列表吗？")));
    EXPECT_FALSE(text.contains(QStringLiteral("IMG_20.JPG")));
}

// An order whose measures were completed while it was closed is decided when it is opened.
TEST(CullingHelp, OpeningAnOrderMeasuredToTheEndDecidesAtOnce) {
    Culled c;
    c.hideBlurredAfterImport(true);
    auto& again = c.f.openIn<CullingMainDlg>();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.f.captions(again.lv1), QStringList({"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg", "p04.jpg"}));
    EXPECT_EQ(again.lv1->badgesAt(0), QStringList{QStringLiteral("相似 3")});
}

// Marks are relative to the photo's set: a dark set twenty minutes after a bright one is not
// under-exposed next to it, but a dark shot within its own set is; a blurred shot of the dark set is
// blurred, not under-exposed.
TEST(OrderCulling, MarksAreRelativeToThePhotosSet) {
    auto shot = [](qlonglong id, float brightness, float sharpness, qint64 minute) {
        PhotoMeasure m;
        m.id = id;
        m.measures.brightness = brightness;
        m.measures.topLuma = std::min(255.0f, brightness * 1.8f);
        m.measures.sharpness = sharpness;
        m.measures.hash = quint64(id) * 0x9E3779B97F4A7C15ull;
        m.takenMs = minute * 60'000;
        return m;
    };
    const std::vector<PhotoMeasure> order = {
        shot(1, 200, 3000, 0),  shot(2, 205, 3100, 1),  shot(3, 198, 2900, 2),  shot(4, 202, 3000, 3),
        shot(5, 70, 2000, 25),  shot(6, 72, 2100, 26),  shot(7, 71, 300, 27),   shot(8, 35, 2000, 28),
        shot(9, 69, 2050, 29),
    };
    const OrderCulling c(order);
    const struct {
        qlonglong id;
        QStringList marks;
    } cases[] = {
        {1, {}}, {2, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {QStringLiteral("模糊")}}, {8, {QStringLiteral("欠曝")}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(OrderCulling::markTexts(c.of(k.id).marks), k.marks) << k.id;
}
