// Categories, products and retouch items changed on another counter (its own connection to the same
// database) are in this counter's boxes and lists the next time they open, without a restart.
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "ui/catalogue/RetouchPage.h"
#include "ui/workspace/MainWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QStringList column(const QTableWidget* list, int col) {
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row, col)->text();
    return texts;
}

// The box's entries after its list opened and closed, as a user looking at it.
QStringList opened(QComboBox* box) {
    box->showPopup();
    box->hidePopup();
    return entries(box);
}

} // namespace

TEST(OtherCounter, ItsCatalogueChangesAreInTheBoxesWhenTheyNextOpen) {
    TestEnv env;
    ScriptedPrompter prompter;
    env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")});
    env.db().ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (1, ?)"), {QStringLiteral("水晶")});
    env.db().ExecSql(QStringLiteral("insert into changepicset (changepicset) values (?)"), {QStringLiteral("磨皮")});
    MainWindow main;
    main.show();
    ItemCatalogueWindow open(&main);
    open.loadCatalogue(&main.mainDb());

    // Another counter: a connection of its own, after this counter read its lists.
    DbOP other;
    ASSERT_EQ(other.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("放大")}), 1);
    ASSERT_EQ(other.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (2, ?)"), {QStringLiteral("框画")}), 1);
    ASSERT_EQ(other.ExecSql(QStringLiteral("insert into changepicset (changepicset) values (?)"),
                            {QStringLiteral("瘦脸")}), 1);

    const QStringList categories = {QString(), QStringLiteral("相册"), QStringLiteral("放大")};
    const struct {
        const char* what;
        std::function<QStringList()> look;
        QStringList shown;
    } cases[] = {
        {"the workspace's category box", [&] { return opened(main.cbb_fenlei); }, categories},
        {"the open catalogue's category box", [&] { return opened(open.cbb_leibie); }, categories},
        {"the open catalogue's category search", [&] { return opened(open.cbb_search); }, categories},
        {"products in the catalogue opened again",
         [&] {
             ItemCatalogueWindow again(&main);
             again.loadCatalogue(&main.mainDb());
             return column(again.lv_xuanpian, 1);
         },
         {QStringLiteral("水晶"), QStringLiteral("框画")}},
        {"retouch items in the catalogue opened again",
         [&] {
             ItemCatalogueWindow again(&main);
             again.loadCatalogue(&main.mainDb());
             return column(again.changePic->lv_xiupianset, 1);
         },
         {QStringLiteral("磨皮"), QStringLiteral("瘦脸")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.look(), c.shown) << c.what;
    EXPECT_TRUE(prompter.shown.empty()) << prompter.texts().join(QStringLiteral(" / ")).toStdString();

    // A category chosen in the box stays chosen when the list is read again.
    main.cbb_fenlei->setCurrentIndex(2);
    ASSERT_EQ(other.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("摆台")}), 1);
    EXPECT_EQ(opened(main.cbb_fenlei), (QStringList{QString(), "相册", "放大", "摆台"}));
    EXPECT_EQ(main.cbb_fenlei->currentText(), QStringLiteral("放大"));
}
