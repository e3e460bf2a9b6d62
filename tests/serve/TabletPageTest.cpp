#include "SharedOrder.h"

#include "orders/ReportBuilder.h"
#include "support/HeadlessBrowser.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// XP_SCREENSHOTS names a folder: the page's screenshots are kept there.
void keep(HeadlessBrowser& b, const QString& name) {
    const QString dir = qEnvironmentVariable("XP_SCREENSHOTS");
    if (!dir.isEmpty())
        b.saveScreenshot(QDir(dir).filePath(name));
}

QString tile(qlonglong id) {
    return QStringLiteral(".tile[data-id=\"%1\"]").arg(id);
}

} // namespace

TEST(TabletPage, PicksAndFilesByTappingAndFollowsTheCounter) {
    if (!HeadlessBrowser::available())
        GTEST_SKIP() << "chromium 未安装";
    SharedOrder o(8);
    const QString album = categoryId(o.env.db(), QStringLiteral("相册"));
    const qlonglong p1 = o.idOf(OrderFixture::photo(1));
    const qlonglong p2 = o.idOf(OrderFixture::photo(2));
    o.chooseCategory(QStringLiteral("相册"));
    o.w->showChosenCategory();

    HeadlessBrowser b;
    ASSERT_TRUE(b.start(QSize(768, 1024))) << b.lastError();
    ASSERT_TRUE(b.navigate(o.url(QString()).toString())) << b.lastError();
    ASSERT_TRUE(b.waitFor(QStringLiteral("window.tabletPage && window.tabletPage.ready"))) << b.lastError();
    EXPECT_EQ(b.evaluate(QStringLiteral("document.querySelectorAll('.tile').length")).toInt(), 8);
    XP_WAIT_EQ(o.server->devices(), 1, 5000);
    keep(b, QStringLiteral("tablet-portrait.png"));

    // A tap opens the photo; a tap on the category files it, at the counter too.
    ASSERT_TRUE(b.tap(tile(p1))) << b.lastError();
    ASSERT_TRUE(b.waitFor(QStringLiteral("!document.getElementById('viewer').hidden")));
    EXPECT_EQ(b.evaluate(QStringLiteral("document.getElementById('viewerName').textContent")).toString(),
              OrderFixture::photo(1));
    ASSERT_TRUE(b.tap(QStringLiteral(".catButton[data-cat=\"%1\"]").arg(album))) << b.lastError();
    XP_WAIT_EQ(o.column(QStringLiteral("picleibie"), OrderFixture::photo(1)), QLatin1Char('[') + album + QLatin1Char(']'), 5000);
    EXPECT_EQ(o.captions(o.w->lv2), QStringList{OrderFixture::photo(1)});
    EXPECT_TRUE(b.waitFor(QStringLiteral("document.querySelector('.catButton[data-cat=\"%1\"]').classList.contains('on')").arg(album)));
    keep(b, QStringLiteral("tablet-viewer.png"));

    // The next photo, not wanted: a tap on the pick button.
    ASSERT_TRUE(b.tap(QStringLiteral("#next")));
    ASSERT_TRUE(b.waitFor(QStringLiteral("document.getElementById('viewerName').textContent === '%1'").arg(OrderFixture::photo(2))));
    ASSERT_TRUE(b.tap(QStringLiteral("#pickButton")));
    XP_WAIT_EQ(o.column(QStringLiteral("isselect"), OrderFixture::photo(2)), QStringLiteral("0"), 5000);
    EXPECT_FALSE(o.captions(o.w->lv1).contains(OrderFixture::photo(2)));
    EXPECT_TRUE(b.waitFor(QStringLiteral("document.getElementById('pickButton').textContent === '选这张'")));
    ASSERT_TRUE(b.tap(QStringLiteral("#closeViewer")));

    // Filed at the counter: the page shows it without asking.
    const qlonglong p0 = o.idOf(OrderFixture::photo(0));
    o.select(o.w->lv1, {0});
    o.w->FilePhotos();
    EXPECT_TRUE(b.waitFor(QStringLiteral("document.querySelector('%1').querySelectorAll('.badge').length === 1")
                              .arg(tile(p0).replace(QLatin1Char('"'), QStringLiteral("\\\""))),
                          5000));
    EXPECT_TRUE(b.waitFor(QStringLiteral("document.querySelector('%1').classList.contains('unpicked')")
                              .arg(tile(p2).replace(QLatin1Char('"'), QStringLiteral("\\\"")))));

    // The report holds both halves: the photo filed on the tablet and the one filed at the counter
    // under 相册, the one left out on the tablet among the photos not picked.
    const QString report = ReportBuilder::build(o.env.db(), o.id, {QStringLiteral("相册")}).join(QLatin1Char('\n'));
    const QString albumPart = report.section(QStringLiteral("相册"), 1);
    EXPECT_TRUE(albumPart.contains(QStringLiteral("P00")) || albumPart.contains(QStringLiteral("p00"))) << report;
    EXPECT_TRUE(albumPart.contains(QStringLiteral("P01")) || albumPart.contains(QStringLiteral("p01"))) << report;
    EXPECT_TRUE(report.contains(QStringLiteral("未选照片: 1张"))) << report;

    // Sharing stopped: the page says so.
    o.server->stop();
    EXPECT_TRUE(b.waitFor(QStringLiteral("!document.getElementById('stopped').hidden"), 5000));
    EXPECT_EQ(b.evaluate(QStringLiteral("document.getElementById('stoppedText').textContent")).toString(),
              TabletServer::stoppedText());
    EXPECT_TRUE(b.pageErrors().isEmpty()) << b.pageErrors().join(QLatin1Char('\n')).toStdString();
}
