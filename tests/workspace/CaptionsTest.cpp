#include "data/DbOP.h"
#include "data/Transaction.h"
#include "orders/PhotoModel.h"
#include "support/TestEnv.h"
#include "ui/workspace/PhotoListView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QString kName = QStringLiteral("2026-12-14_儿童写真_公园秋叶_午后逆光特写_DSC_%1_精修候选版本_final.jpg");

QString numbered(int i) {
    return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

// A shoot of 200 photos whose names share a long beginning and end, in a list of the workspace's
// width, as icons and as thumbnails: every tile's caption differs, holds the photo's number and fits
// its cell; the tooltip holds the whole name. A rename that ends what the names share changes every
// caption.
TEST(Captions, TilesOfALongNamedShootTellThePhotosApart) {
    TestEnv env;
    DbOP& db = env.db();
    db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, filename) values ('1', '张三', '张三')"));
    const QString order = QString::number(db.lastInsertId());
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        for (int i = 1; i <= 200; ++i) {
            const QString name = kName.arg(numbered(i));
            db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                      "picindex, picorder, isselect, isyasuo) values (?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                       {order, name, name, name, name, i, i});
        }
        ASSERT_TRUE(t.commit());
    }
    PhotoModel photos;
    ASSERT_TRUE(photos.load(db, order, QString()));
    ASSERT_EQ(photos.rowCount(), 200);
    EXPECT_GT(photos.shared().head, 0);
    EXPECT_GT(photos.shared().tail, 0);

    PhotoListView list;
    list.setModel(&photos);
    list.resize(900, 600);
    list.show();
    for (const bool icons : {true, false}) {
        SCOPED_TRACE(icons ? "icons" : "thumbnails");
        list.setIconMode(icons);
        QCoreApplication::processEvents();
        const int width = list.gridSize().width() - 4;
        QSet<QString> seen;
        for (int row = 0; row < 200; ++row) {
            const QStringList lines = list.captionAt(row);
            const QString shown = lines.join(QString());
            ASSERT_LE(lines.size(), 2);
            for (const QString& line : lines)
                EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(line), width) << line.toStdString();
            EXPECT_TRUE(shown.contains(numbered(row + 1))) << shown.toStdString();
            EXPECT_EQ(list.model()->index(row, 0).data(Qt::ToolTipRole).toString(), kName.arg(numbered(row + 1)));
            seen.insert(shown);
        }
        EXPECT_EQ(seen.size(), 200);
        EXPECT_NE(list.captionAt(11), list.captionAt(12));
    }

    // One photo renamed to a name of its own: nothing is shared any more, and captions follow.
    const qlonglong first = photos.at(0).id;
    photos.rename(first, QStringLiteral("封面.jpg"));
    EXPECT_EQ(photos.shared().head, 0);
    EXPECT_EQ(list.captionAt(0), QStringList{QStringLiteral("封面.jpg")});
}
