/*
 * Drives the retouch-item page of the catalogue window through its buttons and list, checking the
 * prompter's messages and the list contents after each step. Each test builds a Page, which
 * inserts two rows into changepicset and then loads the catalogue from the test database, so the
 * list starts with numbers 1 and 2. Messages are read with take(), which joins everything the
 * prompter showed and then clears it. Each check therefore sees only the messages of the step just
 * before it.
 */
#include "ui/catalogue/RetouchPage.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {
struct Page {
    TestEnv env;
    ScriptedPrompter prompter;
    ItemCatalogueWindow w;
    RetouchPage& p;
    // p is bound to the window's page before the body runs, and the rows are inserted before
    // loadCatalogue so the list is built with them.
    Page() : p(*w.changePic) {
        env.db().ExecSql(QStringLiteral("insert into changepicset (changepicset) values ('磨皮'), ('瘦脸')"));
        w.loadCatalogue(&env.db());
    }
    // Mirrors a user click: the row is selected, then showClickedItem is called directly to load
    // it into the page.
    void click(int row) {
        p.lv_xiupianset->selectRow(row);
        p.showClickedItem();
    }
    QStringList items() {
        QStringList names;
        for (int r = 0; r < p.lv_xiupianset->rowCount(); ++r)
            names << p.lv_xiupianset->item(r, 0)->text() + p.lv_xiupianset->item(r, 1)->text();
        return names;
    }
    QString take() {
        const QString t = prompter.texts().join(QLatin1Char('|'));
        prompter.clear();
        return t;
    }
};
} // namespace

TEST(RetouchItems, PageListsTheItems) {
    Page s;
    EXPECT_EQ(s.w.pageControl->tabText(1), QStringLiteral("修片项目设置"));
    EXPECT_EQ(s.items(), (QStringList{"1磨皮", "2瘦脸"}));
    EXPECT_EQ(s.p.edt_xiupian->maxLength(), 60);
}

TEST(RetouchItems, AddRefusesEmptyAndDuplicates) {
    Page s;
    s.p.btn_selectadd->click();
    EXPECT_EQ(s.take(), QStringLiteral("请输入要添加的项目！"));
    s.p.edt_xiupian->setText(QStringLiteral("调色'A"));
    s.p.btn_selectadd->click();
    EXPECT_EQ(s.take(), QStringLiteral("添加成功！"));
    EXPECT_EQ(s.items().last(), QStringLiteral("3调色'A"));
    // Twice in a row: refused before the database is asked.
    s.p.btn_selectadd->click();
    EXPECT_EQ(s.take(), QStringLiteral("添加的项目重复，请输入要添加的项目！"));
    // An existing name that was not the last one: refused by the count.
    s.p.edt_xiupian->setText(QStringLiteral("磨皮"));
    s.p.btn_selectadd->click();
    EXPECT_EQ(s.take(), QStringLiteral("添加的项目重复，请从新添加"));
    EXPECT_EQ(s.items().size(), 3);
}

TEST(RetouchItems, DeleteAndChange) {
    Page s;
    s.p.btn_selectdel->click();
    EXPECT_EQ(s.take(), QStringLiteral("请选择一个要删除的项目！"));
    s.p.edt_xiupian->setText(QStringLiteral("没有这个"));
    s.p.btn_selectdel->click();
    EXPECT_EQ(s.take(), QStringLiteral("删除的项目不存在，请重新选择一个要删除的！"));
    EXPECT_TRUE(s.p.edt_xiupian->text().isEmpty());
    s.click(0);
    s.p.btn_selectdel->click();
    EXPECT_EQ(s.take(), QStringLiteral("删除成功！"));
    EXPECT_EQ(s.items(), QStringList{"1瘦脸"});

    s.p.btn_selectchange->click();
    EXPECT_EQ(s.take(), QStringLiteral("请选择一个要修改的项目！"));
    // Nothing clicked: no success for a change that changes nothing.
    s.p.lastRetouchItem.clear();
    s.p.edt_xiupian->setText(QStringLiteral("新名"));
    s.p.btn_selectchange->click();
    EXPECT_EQ(s.take(), QStringLiteral("请先在列表中选择要修改的项目！"));
    s.click(0);
    s.p.edt_xiupian->setText(QStringLiteral("V脸"));
    s.p.btn_selectchange->click();
    EXPECT_EQ(s.take(), QStringLiteral("修改成功！"));
    EXPECT_EQ(s.items(), QStringList{"1V脸"});
    EXPECT_EQ(s.p.lastRetouchItem, QStringLiteral("V脸"));
}

TEST(RetouchItems, CharacterCheckRestoresTheLastGoodText) {
    Page s;
    s.p.edt_xiupian->setText(QStringLiteral("a"));
    // Each bad string is the last good text plus one special character; after the warning the box
    // must hold "a" again.
    for (const char* bad : {"a*", "a?", "a|", "a/", "a:", "a>", "a<"}) {
        s.p.edt_xiupian->setText(QString::fromLatin1(bad));
        EXPECT_EQ(s.take(), QStringLiteral(" * ? / |< : >是特殊字符，不合法请重新输入！")) << bad;
        EXPECT_EQ(s.p.edt_xiupian->text(), QStringLiteral("a"));
    }
}
