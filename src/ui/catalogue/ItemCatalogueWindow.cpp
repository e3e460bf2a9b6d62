/*
 * Edits the product catalogue (table cpmc, where each product belongs to a category in cplb) and,
 * through the RetouchPage tab, the retouch items; when opened from the viewer, it also attaches a
 * double-clicked entry to the photo shown. loadCatalogue must run first: it stores the borrowed
 * DbOP that every handler checks, fills the list and both category drop-downs, and clears
 * fromViewer. Clicking a row copies it into the edit boxes and records lastProductName,
 * lastProductCategory and lastProductCategoryId_, which add, change and the duplicate check
 * compare against. Every write is followed by a refill of the list from the database.
 */
#include "ui/catalogue/ItemCatalogueWindow.h"

#include "ui/common/FreshComboBox.h"
#include "ui/common/FormParts.h"
#include "data/LikePattern.h"

#include "orders/ItemAssignment.h"
#include "ui/catalogue/RetouchPage.h"
#include "orders/Categories.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/SafeName.h"

#include <QComboBox>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
using FormParts::button;
using FormParts::cell;
using FormParts::selectedRow;
// Longest text the product box and the search box accept.
constexpr int MaxLength = 60;
// Columns of the product list; column 0 holds a running number, not the product id.
constexpr int NameColumn = 1;
constexpr int CategoryColumn = 2;

// Product names become parts of file names.
const QString forbiddenInProductNames = QStringLiteral("*?|/:><");

// The aboutToPopUp signal of this box is what connectHandlers uses to reload the categories just
// before the list opens.
FreshComboBox* dropDown(QWidget* parent, const char* name) {
    auto* c = new FreshComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumContentsLength(12);
    return c;
}

QString unsafeNameText() {
    return SafeName::refusalText(QStringLiteral("产品名称"));
}

// Rows the statement changed, -1 when it failed (DbOP has already said so). Success is only
// reported for rows really changed.
// Rows the statement changed, -1 when it failed (the caller shows the failure).
int execute(DbOP& db, const QString& sql, const QVariantList& params) {
    // ExecSql reports success as 1, and only then is rowsAffected read, so 0 means the statement
    // ran but matched nothing, which callers tell apart from -1.
    return db.ExecSql(sql, params) == 1 ? db.rowsAffected() : -1;
}

} // namespace

ItemCatalogueWindow::ItemCatalogueWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选片修片设置"));
    setObjectName(QStringLiteral("ItemCatalogueWindow"));

    // The retouch items page is added to this tab widget later.
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    selectPic = new QWidget;
    selectPic->setObjectName(QStringLiteral("selectPic"));
    pageControl->addTab(selectPic, QStringLiteral("选片项目设置"));
    // selectPic must exist before buildProductsPage fills it.
    buildProductsPage();

    changePic = new RetouchPage;
    pageControl->addTab(changePic, QStringLiteral("修片项目设置"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl);
    // Runs last because it connects to widgets of both pages, including changePic's list.
    connectHandlers();
}

// The page "选片项目设置": the products list and the boxes and buttons below it.
void ItemCatalogueWindow::buildProductsPage() {
    // Three columns: running number, name (whose cell also carries the product id) and category
    // name.
    lv_xuanpian = FormParts::reportList(
        selectPic, "lv_xuanpian",
        {QStringLiteral("序号"), QStringLiteral("产品名称"), QStringLiteral("产品类别")});
    lv_xuanpian->setColumnWidth(0, 60);
    lv_xuanpian->setColumnWidth(NameColumn, 390);
    lv_xuanpian->setColumnWidth(CategoryColumn, 390);
    lv_xuanpian->setMinimumSize(870, 360);

    edt_cpname = FormParts::edit(selectPic, "edt_cpname", MaxLength);
    cbb_leibie = dropDown(selectPic, "cbb_leibie");
    edt_search = FormParts::edit(selectPic, "edt_search", MaxLength);
    cbb_search = dropDown(selectPic, "cbb_search");
    btn4 = button(selectPic, "btn4", QStringLiteral("添加类别"));
    btn3 = button(selectPic, "btn3", QStringLiteral("添加产品"));
    btn_delete = button(selectPic, "btn_delete", QStringLiteral("删除产品"));
    btn_change = button(selectPic, "btn_change", QStringLiteral("修改产品"));

    // Two rows: the entry boxes with the add buttons above, the search boxes with delete and
    // change below; columns 1 and 3 take the spare width.
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("产品："), selectPic), 0, 0);
    fields->addWidget(edt_cpname, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类别："), selectPic), 0, 2);
    fields->addWidget(cbb_leibie, 0, 3);
    fields->addWidget(btn4, 0, 4);
    fields->addWidget(btn3, 0, 5);
    fields->addWidget(new QLabel(QStringLiteral("产品查询："), selectPic), 1, 0);
    fields->addWidget(edt_search, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("类别查询："), selectPic), 1, 2);
    fields->addWidget(cbb_search, 1, 3);
    fields->addWidget(btn_delete, 1, 4);
    fields->addWidget(btn_change, 1, 5);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* pageLayout = new QVBoxLayout(selectPic);
    pageLayout->addWidget(lv_xuanpian, 1);
    pageLayout->addLayout(fields);
}

void ItemCatalogueWindow::connectHandlers() {
    // Clicks on a row come as clicked(); a click on the blank part of the list is caught here.
    new FormParts::BlankClick(lv_xuanpian, [this] { showClickedProduct(); });
    connect(lv_xuanpian, &QAbstractItemView::clicked, this, &ItemCatalogueWindow::showClickedProduct);
    connect(btn3, &QPushButton::clicked, this, &ItemCatalogueWindow::addProduct);
    connect(btn_delete, &QPushButton::clicked, this, &ItemCatalogueWindow::deleteProduct);
    connect(btn_change, &QPushButton::clicked, this, &ItemCatalogueWindow::changeProduct);
    connect(btn4, &QPushButton::clicked, this, &ItemCatalogueWindow::editCategories);
    connect(edt_search, &QLineEdit::textChanged, this, &ItemCatalogueWindow::searchChanged);
    connect(cbb_search, &QComboBox::currentIndexChanged, this, &ItemCatalogueWindow::searchCategoryChanged);
    // Categories changed on another counter while this window is open are offered too.
    for (QComboBox* box : {cbb_leibie, cbb_search})
        connect(static_cast<FreshComboBox*>(box), &FreshComboBox::aboutToPopUp, this,
                [this, box] { refreshCategoryBox(*box); });
    connect(edt_cpname, &QLineEdit::textChanged, this, &ItemCatalogueWindow::productNameChanged);
    connect(lv_xuanpian, &QAbstractItemView::doubleClicked, this, &ItemCatalogueWindow::attachProduct);
    // Same attach path for the retouch list, whose name is read from column 1.
    connect(changePic->lv_xiupianset, &QAbstractItemView::doubleClicked, this, &ItemCatalogueWindow::attachRetouchItem);
}

void ItemCatalogueWindow::tell(const QString& text) {
    Prompter::current().message(this, text, QString());
}

void ItemCatalogueWindow::loadCatalogue(DbOP* db) {
    catalogueDb = db;
    // Reset on every load, so double-click attaching stays off unless the caller sets fromViewer
    // and shownPhoto again after this call.
    fromViewer = false;
    // All three reads run before any message, since each result is kept rather than returned
    // early.
    const bool retouchRead = changePic->load(db);
    lastGoodProductText.clear();
    // Opening the window is one action: one message when the lists cannot be read.
    const bool productsRead = showProducts(QString(), {});
    const bool categoriesRead = fillCategoryBoxes();
    if (!productsRead || !categoriesRead || !retouchRead)
        showDbFailure(this, DbOP::queryFailedText());
}

void ItemCatalogueWindow::fillProducts() {
    if (!showProducts(QString(), {}))
        showDbFailure(this, DbOP::queryFailedText());
}

bool ItemCatalogueWindow::showProducts(const QString& where, const QVariantList& params) {
    // Emptied first, so a failed call or one without a database leaves an empty list.
    lv_xuanpian->clearContents();
    lv_xuanpian->setRowCount(0);
    if (!catalogueDb)
        return true;
    DbOP& db = *catalogueDb;
    // where is spliced in between the join and the order by, and its ? placeholders take params.
    // An empty where lists every product in id order, and a product without a matching category
    // gets an empty category cell through the left join.
    const QString sql = QStringLiteral("select cpmc.chanpinID, cpmc.cpname, cplb.lbname from cpmc "
                                       "left join cplb on cpmc.lbID = cplb.lbID %1 order by cpmc.chanpinID")
                            .arg(where);
    DbRows rows = db.query(sql, params);
    if (!rows)
        return false;
    // Sized once from the result count, then filled row by row; the first column shows 1, 2, 3,
    // not the product id.
    lv_xuanpian->setRowCount(rows.rowCount());
    for (int row = 0; !rows.atEnd(); rows.next(), ++row) {
        lv_xuanpian->setItem(row, 0, cell(QString::number(row + 1)));
        QTableWidgetItem* name = cell(rows.field(QStringLiteral("cpname")));
        // Names repeat across categories: the row knows its own product.
        name->setData(Qt::UserRole, rows.field(QStringLiteral("chanpinID")));
        lv_xuanpian->setItem(row, NameColumn, name);
        lv_xuanpian->setItem(row, CategoryColumn, cell(rows.field(QStringLiteral("lbname"))));
    }
    return true;
}

bool ItemCatalogueWindow::fillCategoryBoxes() {
    // Filling is no choice of the user's: the category search must not run.
    const QSignalBlocker blockSearch(cbb_search);
    cbb_leibie->clear();
    cbb_search->clear();
    // Index 0 of each box is a blank entry, which the other handlers treat as nothing chosen.
    cbb_leibie->addItem(QString());
    cbb_search->addItem(QString());
    if (!catalogueDb)
        return true;
    const DbResult<QStringList> names = Categories::names(*catalogueDb);
    // The boxes already hold only the blank entry here, and false lets loadCatalogue show a single
    // message.
    if (!names)
        return false;
    cbb_leibie->addItems(*names);
    cbb_search->addItems(*names);
    return true;
}

void ItemCatalogueWindow::refreshCategoryBox(QComboBox& box) {
    if (!catalogueDb)
        return;
    const DbResult<QStringList> names = Categories::names(*catalogueDb);
    // When reportFailure returns false, the box keeps its old entries.
    if (!reportFailure(this, names))
        return;
    // Refilling is no choice of the user's: the category search must not run.
    const QSignalBlocker block(&box);
    const QString chosen = box.currentText();
    box.clear();
    box.addItem(QString());
    box.addItems(*names);
    // A choice that no longer exists falls back to the blank entry: findText gives -1 and max
    // turns it into 0.
    box.setCurrentIndex(std::max(0, box.findText(chosen)));
}

int ItemCatalogueWindow::categoryId(const QString& name) {
    if (!catalogueDb)
        return -1;
    const DbRows rows =
        catalogueDb->query(QStringLiteral("select lbID from cplb where lbname = ? order by lbID"), {name});
    // There are three outcomes: ReadFailed (-2) when the query failed, -1 when no row matched or
    // there is no database, otherwise the id. Callers must test ReadFailed before testing for a
    // negative id.
    if (!rows)
        return ReadFailed;
    if (rows.Eof())
        return -1;
    return rows.intField(QStringLiteral("lbID"));
}

void ItemCatalogueWindow::showClickedProduct() {
    const int row = selectedRow(lv_xuanpian);
    // No row is selected, as after a click on the blank area. The boxes and all three remembered
    // values are cleared, so the next add or change is not compared with a stale product.
    if (row < 0) {
        edt_cpname->clear();
        cbb_leibie->setCurrentIndex(0);
        lastProductName.clear();
        lastProductCategory.clear();
        lastProductCategoryId_ = -1;
        return;
    }
    const QTableWidgetItem* nameItem = lv_xuanpian->item(row, NameColumn);
    const QTableWidgetItem* categoryItem = lv_xuanpian->item(row, CategoryColumn);
    const QString name = nameItem ? nameItem->text() : QString();
    const QString category = categoryItem ? categoryItem->text() : QString();
    edt_cpname->setText(name);
    // The category may have been renamed or deleted since the list was filled.
    const int id = categoryId(category);
    // A failed lookup is shown, but the click still fills the boxes and the category is remembered
    // as unknown.
    if (id == ReadFailed)
        showDbFailure(this, *catalogueDb);
    // An unknown or unreadable category is remembered as an empty name and id -1, which the update
    // in changeProduct takes as any category.
    lastProductCategory = id >= 0 ? category : QString();
    lastProductCategoryId_ = id >= 0 ? id : -1;
    lastProductName = name;
    const int entry = cbb_leibie->findText(category);
    // A category missing from the box selects the blank entry.
    cbb_leibie->setCurrentIndex(entry < 0 ? 0 : entry);
}

bool ItemCatalogueWindow::productNameTaken() {
    // Only checked within the remembered category: with another category chosen, any name passes
    // without a query. Example: after clicking product X in category A, choosing B and keeping the
    // name X reports nothing.
    if (cbb_leibie->currentText() != lastProductCategory)
        return false;
    const QString name = edt_cpname->text();
    // Retyping the remembered name counts as taken without a query; any other name is looked up
    // across all categories.
    bool taken = name == lastProductName;
    if (!taken && catalogueDb) {
        const DbRows rows =
            catalogueDb->query(QStringLiteral("select chanpinID from cpmc where cpname = ?"), {name});
        if (!rows) {
            showDbFailure(this, *catalogueDb);
            return true; // nothing is changed on an unanswered check
        }
        taken = !rows.Eof();
    }
    if (taken)
        tell(QStringLiteral("产品名称重复请重新输入"));
    return taken;
}

void ItemCatalogueWindow::addProduct() {
    if (!catalogueDb)
        return;
    const QString name = edt_cpname->text();
    const QString category = cbb_leibie->currentText();
    // Looked up before the form is checked, so a failed lookup stops the add before any other
    // message.
    const int id = categoryId(category);
    if (id == ReadFailed) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // Checks run in order and only the first failure is told: empty name, no category, unsafe
    // name, repeated name, then a vanished category.
    if (name.isEmpty()) {
        tell(QStringLiteral("请输入要添加的产品名称"));
    } else if (category.isEmpty()) {
        tell(QStringLiteral("请选择要添加的类别"));
    } else if (!SafeName::isSafe(name)) {
        // The name goes in front of photo file names when the product is attached.
        tell(unsafeNameText());
    } else if (!productNameTaken()) {
        if (id < 0) {
            // Deleted or renamed in the categories window after this one was opened.
            tell(QStringLiteral("所选类别不存在，请重新选择"));
        } else {
            // lbID comes from the lookup by name above, not from the box's index.
            const int n = execute(*catalogueDb, QStringLiteral("insert into cpmc (lbID, cpname) values (?, ?)"),
                                  {id, name});
            if (n < 0) {
                showDbFailure(this, *catalogueDb);
                return; // not remembered: pressing again tries again
            }
            // Success is only told when a row was really inserted, and the list is refilled either
            // way.
            if (n > 0)
                tell(QStringLiteral("添加成功！"));
            fillProducts();
        }
    }
    // Remembered whatever happened, so pressing again reports the name as taken.
    lastProductName = name;
    lastProductCategory = category;
}

void ItemCatalogueWindow::deleteProduct() {
    if (!catalogueDb)
        return;
    const QString name = edt_cpname->text();
    // Both boxes must be filled, but the delete matches the name alone, so every product of that
    // name is removed whatever category is chosen.
    if (name.isEmpty() || cbb_leibie->currentText().isEmpty()) {
        tell(QStringLiteral("请选择要删除产品"));
    } else {
        const int n = execute(*catalogueDb, QStringLiteral("delete from cpmc where cpname = ?"), {name});
        if (n < 0) {
            showDbFailure(this, *catalogueDb);
            return;
        }
        // n counts every deleted row; 0 means the name was already gone.
        if (n > 0)
            tell(QStringLiteral("删除成功！"));
        else if (n == 0)
            tell(QStringLiteral("没有找到要删除的产品"));
        edt_cpname->clear();
        cbb_leibie->setCurrentIndex(0);
    }
    // The list is also refilled when the form was incomplete; a database failure returns before
    // this.
    fillProducts();
}

void ItemCatalogueWindow::changeProduct() {
    if (!catalogueDb)
        return;
    const QString name = edt_cpname->text();
    const QString category = cbb_leibie->currentText();
    // Checked before the name test: an empty form is no repeated name.
    if (name.isEmpty() || category.isEmpty()) {
        tell(QStringLiteral("请选择需要修改的产品"));
        fillProducts();
        return;
    }
    if (!SafeName::isSafe(name)) {
        tell(unsafeNameText());
        return;
    }
    // A name and category left unchanged from the clicked product are refused here too, because
    // productNameTaken counts the remembered name as taken.
    if (productNameTaken())
        return;
    const int id = categoryId(category);
    if (id == ReadFailed) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // When the clicked product's category was unknown (lastProductCategoryId_ is -1), the update
    // below matches by name only. With an id such as 5, only a row still carrying the clicked name
    // and still in category 5 changes.
    if (id < 0) {
        tell(QStringLiteral("所选类别不存在，请重新选择"));
    } else {
        // Only the product as shown here: one moved meanwhile by another counter is not overwritten.
        const int n = execute(*catalogueDb,
                              QStringLiteral("update cpmc set cpname = ?, lbID = ? where cpname = ? and (? < 0 or lbID = ?)"),
                              {name, id, lastProductName, lastProductCategoryId_, lastProductCategoryId_});
        if (n < 0) {
            showDbFailure(this, *catalogueDb);
            return;
        }
        // The new name and category id become the product that the next change matches on.
        if (n > 0) {
            tell(QStringLiteral("修改成功！"));
            lastProductName = name;
            lastProductCategoryId_ = id;
        } else if (n == 0) {
            // No row changed. The old name is looked up again to tell a product moved elsewhere
            // from one removed, and a failed lookup counts as removed.
            const DbRows rows = catalogueDb->query(
                QStringLiteral("select chanpinID from cpmc where cpname = ?"), {lastProductName});
            const bool stillThere = rows.ok() && !rows.Eof();
            tell(stillThere ? QStringLiteral("该产品已被另一台电脑修改，本次修改未保存。请重新选择后再修改。")
                                : QStringLiteral("没有找到要修改的产品"));
        }
    }
    fillProducts();
}

void ItemCatalogueWindow::editCategories() {
    // Modal. Changes made there reach the drop-downs when they next open, through
    // refreshCategoryBox, and reach the product list on its next refill.
    CategoriesWindow categories(this);
    categories.loadCategories(catalogueDb);
    categories.exec();
}

void ItemCatalogueWindow::searchChanged() {
    const QString text = edt_search->text();
    // Empty text lists every product again. Otherwise the name must contain the text, using a
    // pattern from containsPattern with backslash as the like escape character.
    if (text.isEmpty())
        fillProducts();
    // lower(): the same match on a server as on the file, whose like ignores the case of letters.
    else if (!showProducts(QStringLiteral("where lower(cpmc.cpname) like lower(?) escape '\\'"), {containsPattern(text)}))
        showDbFailure(this, DbOP::queryFailedText());
}

void ItemCatalogueWindow::searchCategoryChanged() {
    const QString category = cbb_search->currentText();
    // The blank entry empties the list instead of listing everything. Products without a category
    // never match the name test below.
    if (category.isEmpty()) {
        lv_xuanpian->clearContents();
        lv_xuanpian->setRowCount(0);
        return;
    }
    if (!showProducts(QStringLiteral("where cplb.lbname = ?"), {category}))
        showDbFailure(this, DbOP::queryFailedText());
}

void ItemCatalogueWindow::productNameChanged() {
    const QString text = edt_cpname->text();
    // Any forbidden character restores the whole last accepted text, so a pasted string with one
    // such character is dropped entirely. Example: with "ab" accepted, typing "*" leaves "ab".
    for (const QChar c : text) {
        if (forbiddenInProductNames.contains(c)) {
            tell(QStringLiteral(" * ? / |< : >是特殊字符，不合法请重新输入！"));
            // Blocked so that setText does not call this handler again.
            const QSignalBlocker quiet(edt_cpname);
            edt_cpname->setText(lastGoodProductText);
            return;
        }
    }
    lastGoodProductText = text;
}

namespace {
// Shared by both double-click handlers. When product is true, it passes the product id stored in
// the name cell's UserRole; when false, it builds a retouch item from the name alone.
void assign(ItemCatalogueWindow* w, QTableWidget* list, int nameColumn, bool product) {
    const int row = selectedRow(list);
    // Does nothing unless the window was opened from the viewer with a database and a row is
    // selected.
    if (!w->fromViewer || list->rowCount() == 0 || row < 0 || !w->catalogueDb)
        return;
    const QString name = list->item(row, nameColumn)->text();
    const QString productId = list->item(row, nameColumn)->data(Qt::UserRole).toString();
    const ItemAssignment::Result r = ItemAssignment::attach(
        *w->catalogueDb, w->shownPhoto,
        product ? ItemAssignment::Item::product(name, productId) : ItemAssignment::Item::retouch(name));
    // Any status but Attached shows ItemAssignment's message and leaves shownPhoto unchanged.
    if (r.status != ItemAssignment::Status::Attached) {
        // The window stays open for another choice.
        Prompter::current().message(w, r.message, QString());
        return;
    }
    // The photo now carries the name returned by the assignment. The viewer is told which photo
    // changed and how long to wait before dragging (3000 ms after a product, 2000 after a retouch
    // item), then accept closes the dialog.
    w->shownPhoto.name = r.newName;
    if (w->onAssigned)
        w->onAssigned(w->shownPhoto.id, product ? 3000 : 2000);
    w->accept();
}
} // namespace

void ItemCatalogueWindow::attachProduct() {
    assign(this, lv_xuanpian, NameColumn, true);
}

void ItemCatalogueWindow::attachRetouchItem() {
    // Column 1 of the retouch list holds the item name.
    assign(this, changePic->lv_xiupianset, 1, false);
}
