/*
 * Runs every name in Refused through the add and change paths of three windows, products and
 * retouch items in the catalogue window and categories in the categories window. Each name must be
 * refused with that window's message and leave its table as it was. A Kind row holds how to open a
 * window over a database, the query that lists the stored names, and lambdas that add a name or
 * click row 0 and change it. Each kind gets a fresh environment seeded with two categories, one
 * product and one retouch item, so row 0 exists for the change path. Names with an inner dot or an
 * apostrophe are then added to show the check still accepts them.
 */
#include "ui/catalogue/RetouchPage.h"
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// Products, retouch items and categories all end up in file or folder names: a name one of these
// windows takes must be one the photo renames and the split can use later.

namespace {

// Every listSql aliases its column as n, so this one helper reads names from three different
// tables.
QStringList stored(DbOP& db, const QString& sql) {
    QStringList names;
    DbRows rows = db.query(sql);
    for (; !rows.atEnd(); rows.next())
        names << rows.field(QStringLiteral("n"));
    return names;
}

// Selects the row and runs the given handler directly in place of a mouse click, so each kind
// supplies its own click handler.
void clickRow(QTableWidget* list, int row, const std::function<void()>& handler) {
    list->selectRow(row);
    handler();
}

// One kind of name: the window, how a name is added and how the clicked one is changed.
struct Kind {
    const char* what;
    // Returns the window as QWidget; add and change cast it back to the concrete type that open
    // built.
    std::function<std::unique_ptr<QWidget>(DbOP&)> open;
    // The one message each refused name must produce, on add and on change alike.
    QString refusal;
    QString listSql;
    std::function<void(QWidget&, const QString&)> add;
    std::function<void(QWidget&, const QString&)> change;
};

// Names every one of the three windows gets past its typing check but must not store.
const QStringList Refused = {
    QStringLiteral("a\\b"),      QStringLiteral("\"相册\""), QStringLiteral("."),
    QStringLiteral(".."),        QStringLiteral("..\\精修"), QStringLiteral("相册..大"),
    QStringLiteral("相册."),     QStringLiteral("相册 "),    QStringLiteral("   "),
    QStringLiteral("相\t册"),
};

} // namespace

TEST(CatalogueNames, NamesThatCannotBePartOfAFileNameAreRefusedOnAddAndChange) {
    // Products and retouch items share this opener because the retouch page is reached through the
    // catalogue window's changePic.
    const auto products = [](DbOP& db) -> std::unique_ptr<QWidget> {
        auto p = std::make_unique<ItemCatalogueWindow>();
        p->loadCatalogue(&db);
        return p;
    };
    const Kind kinds[] = {
        {"products", products,
         QStringLiteral("产品名称不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！"),
         QStringLiteral("select cpname as n from cpmc order by chanpinID"),
         [](QWidget& w, const QString& name) {
             auto& p = static_cast<ItemCatalogueWindow&>(w);
             p.edt_cpname->setText(name);
             // A valid category is chosen so the name is the only thing that can be refused.
             p.cbb_leibie->setCurrentText(QStringLiteral("写真"));
             p.btn3->click();
         },
         [](QWidget& w, const QString& name) {
             auto& p = static_cast<ItemCatalogueWindow&>(w);
             // Row 0 is the seeded product, so the change path always has a clicked row.
             clickRow(p.lv_xuanpian, 0, [&] { p.showClickedProduct(); });
             p.edt_cpname->setText(name);
             p.btn_change->click();
         }},
        {"retouch items", products,
         QStringLiteral("修片项目名称不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！"),
         QStringLiteral("select changepicset as n from changepicset order by changeID"),
         [](QWidget& w, const QString& name) {
             RetouchPage& p = *static_cast<ItemCatalogueWindow&>(w).changePic;
             p.edt_xiupian->setText(name);
             p.btn_selectadd->click();
         },
         [](QWidget& w, const QString& name) {
             RetouchPage& p = *static_cast<ItemCatalogueWindow&>(w).changePic;
             clickRow(p.lv_xiupianset, 0, [&] { p.showClickedItem(); });
             p.edt_xiupian->setText(name);
             p.btn_selectchange->click();
         }},
        {"categories",
         [](DbOP& db) -> std::unique_ptr<QWidget> {
             auto t = std::make_unique<CategoriesWindow>();
             t->loadCategories(&db);
             return t;
         },
         QStringLiteral("类别名称不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！"),
         QStringLiteral("select lbname as n from cplb order by lbID"),
         [](QWidget& w, const QString& name) {
             auto& t = static_cast<CategoriesWindow&>(w);
             t.edt_leibie->setText(name);
             t.btn1->click();
         },
         [](QWidget& w, const QString& name) {
             auto& t = static_cast<CategoriesWindow&>(w);
             clickRow(t.lvstaff, 0, [&] { t.showClickedCategory(); });
             t.edt_leibie->setText(name);
             t.btn_OK->click();
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        TestEnv env;
        ScriptedPrompter prompter;
        DbOP& db = env.db();
        // Seeded per kind: cplb gets lbID 1 and 2, and the product goes under lbID 1, so every
        // window's list has a row 0.
        db.ExecSql(QStringLiteral("insert into cplb (lbname) values ('婚纱'), ('写真')"));
        db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (1, '相册')"));
        db.ExecSql(QStringLiteral("insert into changepicset (changepicset) values ('磨皮')"));
        // Declared after env, so the window is destroyed before the database at the end of each
        // pass.
        const std::unique_ptr<QWidget> window = kind.open(db);
        window->show();
        // Snapshot of the kind's own table, compared after every refused attempt.
        const QStringList before = stored(db, kind.listSql);

        for (const QString& name : Refused) {
            // Each name is tried both ways; the change path clicks row 0 again on every try.
            for (const bool adding : {true, false}) {
                prompter.clear();
                (adding ? kind.add : kind.change)(*window, name);
                EXPECT_EQ(prompter.texts(), QStringList{kind.refusal}) << name << (adding ? " added" : " changed");
                EXPECT_EQ(stored(db, kind.listSql), before) << name;
            }
        }

        // Dots and apostrophes inside a name are fine.
        for (const QString& name : {QStringLiteral("O'Neil 相框"), QStringLiteral("v1.2 精修")}) {
            prompter.clear();
            kind.add(*window, name);
            EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("添加成功！")}) << name;
        }
        // Accepted names are appended after the seeded rows, in the order they were added.
        EXPECT_EQ(stored(db, kind.listSql), before + QStringList({"O'Neil 相框", "v1.2 精修"}));
    }
}
