/*
 * Dialog that keeps the rows of table suit, each with a source picture, name, order and show flag,
 * plus a large copy in the large-picture folder. loadSuit must run first: it hands over the
 * database and the two folders, then fills the list. Clicking a row loads its values into the
 * boxes and remembers its path as the key for change. Add and change check the fields and
 * uniqueness, encode the large copy on the image-work service, write it, then insert or update the
 * row. A copy is deleted only once no row names it and only inside the large-picture folder.
 */
#include "ui/catalogue/ActivityPicturesWindow.h"

#include "data/DatabaseFiles.h"
#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/FormParts.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/WholeFile.h"
#include "platform/FolderTree.h"
#include "imaging/ImageWork.h"
#include "imaging/PhotoImage.h"
#include "platform/SafeName.h"

#include <QComboBox>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {
using FormParts::button;
using FormParts::cell;
using FormParts::selectedRow;
// Passed to the three edit boxes and to showWhole whenever they are filled.
constexpr int MaxLength = 60;
// Bounds that bigCopySize fits every large copy inside.
const QSize BigCopyBounds(1366, 768);

// Rows the statement changed, -1 when it failed (the caller shows the failure).
int execute(DbOP& db, const QString& sql, const QVariantList& params) {
    // Only an ExecSql result of 1 counts as success; anything else becomes -1, so callers can tell
    // a failed statement from one that changed 0 rows.
    return db.ExecSql(sql, params) == 1 ? db.rowsAffected() : -1;
}

// Nothing when the count could not be read.
std::optional<bool> exists(DbOP& db, const QString& sql, const QVariantList& params) {
    // Relies on the query naming its count column n, as each caller's count(*) as n does.
    const DbRows rows = db.query(sql, params);
    if (!rows)
        return std::nullopt;
    return rows.intField(QStringLiteral("n")) > 0;
}

QString fileNameOf(const QString& path) {
    // Native separators become slashes first, so the name after the last separator is taken.
    return QFileInfo(QDir::fromNativeSeparators(path)).fileName();
}

// The chooser's filter: all picture types first, then one entry per format.
const QString pictureFilter = QStringLiteral("所有图片 (*.jpg *.jpeg *.bmp *.png *.tif *.tiff);;JPEG 图片 "
                                             "(*.jpg *.jpeg);;位图 (*.bmp);;PNG 图片 (*.png);;"
                                             "TIFF 图片 (*.tif *.tiff)");
} // namespace

ActivityPicturesWindow::ActivityPicturesWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("产品图片添加"));
    setObjectName(QStringLiteral("ActivityPicturesWindow"));

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("suitPage"));
    pageControl->addTab(page, QStringLiteral("产品图片添加"));
    buildPage(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl);
    // Handlers are connected after buildPage because they need the widgets it creates.
    connectHandlers();
}

// The pictures list and the boxes and buttons below it.
void ActivityPicturesWindow::buildPage(QWidget* page) {
    lvsuitPic =
        FormParts::reportList(page, "lvsuitPic",
                              {QStringLiteral("序号"), QStringLiteral("图片路径"), QStringLiteral("图片名称"),
                               QStringLiteral("排序"), QStringLiteral("是否显示")});
    // One width per column, in Column order; ColumnCount sizes the array, so a new column also
    // needs a width here.
    const int widths[ColumnCount] = {40, 250, 160, 30, 60};
    for (int c = 0; c < ColumnCount; ++c)
        lvsuitPic->setColumnWidth(c, widths[c]);
    lvsuitPic->setMinimumSize(560, 300);

    edt_picname = FormParts::edit(page, "edt_picname", MaxLength);
    edt_picrote = FormParts::edit(page, "edt_picrote", MaxLength);
    edt_order = FormParts::edit(page, "edt_order", MaxLength);
    cbb_showpic = new QComboBox(page);
    cbb_showpic->setObjectName(QStringLiteral("cbb_showpic"));
    btn_picrote = button(page, "btn_picrote", QStringLiteral("选择"));
    btn_selectadd = button(page, "btn_selectadd", QStringLiteral("添加"));
    btn_delete = button(page, "btn_delete", QStringLiteral("删除"));
    btn_change = button(page, "btn_change", QStringLiteral("修改"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("图片名称："), page), 0, 0);
    fields->addWidget(edt_picname, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("图片路径："), page), 1, 0);
    fields->addWidget(edt_picrote, 1, 1);
    fields->addWidget(btn_picrote, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("排序："), page), 2, 0);
    fields->addWidget(edt_order, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("是否显示："), page), 3, 0);
    fields->addWidget(cbb_showpic, 3, 1);
    // Column 1, which holds the boxes, takes the extra width.
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_selectadd);
    buttons->addWidget(btn_delete);
    buttons->addWidget(btn_change);

    auto* pageLayout = new QVBoxLayout(page);
    // Stretch 1 gives the list the height the dialog gains.
    pageLayout->addWidget(lvsuitPic, 1);
    pageLayout->addLayout(fields);
    pageLayout->addLayout(buttons);
}

void ActivityPicturesWindow::connectHandlers() {
    // Clicks on a row come as clicked(); a click on the blank part of the list is caught here.
    new FormParts::BlankClick(lvsuitPic, [this] { showClickedPicture(); });
    connect(lvsuitPic, &QAbstractItemView::clicked, this, &ActivityPicturesWindow::showClickedPicture);
    connect(btn_picrote, &QPushButton::clicked, this, &ActivityPicturesWindow::choosePicture);
    connect(btn_selectadd, &QPushButton::clicked, this, &ActivityPicturesWindow::addPicture);
    connect(btn_change, &QPushButton::clicked, this, &ActivityPicturesWindow::changePicture);
    connect(btn_delete, &QPushButton::clicked, this, &ActivityPicturesWindow::deletePicture);
}

void ActivityPicturesWindow::tell(const QString& text) {
    // Shows text through the current Prompter, with this window as parent.
    Prompter::current().message(this, text, QString());
}

QSize ActivityPicturesWindow::bigCopySize(QSize picture) {
    // The display copies' rule: one single-precision factor, sizes cut toward zero.
    return fitToScreen(picture, BigCopyBounds).size;
}

void ActivityPicturesWindow::loadSuit(DbOP* db, const QString& bigFolder, const QString& smallFolder) {
    suitDb = db;
    bigPicFolder = bigFolder;
    smallPicFolder = smallFolder;
    cbb_showpic->clear();
    // The blank first entry lets clearFields show no choice, which fieldsComplete rejects; new
    // entries start on 显示.
    cbb_showpic->addItems({QString(), QStringLiteral("显示"), QStringLiteral("不显示")});
    cbb_showpic->setCurrentIndex(1);
    fillPictures();
}

void ActivityPicturesWindow::fillPictures() {
    // Emptied before the database check, so a window without a database shows no stale rows.
    lvsuitPic->clearContents();
    lvsuitPic->setRowCount(0);
    if (!suitDb)
        return;
    // Rows come in orderID order, with ties broken by suitID; the number column counts from 1 in
    // that order, not by suitID.
    DbRows db = suitDb->query(QStringLiteral("select * from suit order by orderID, suitID"));
    if (!db) {
        showDbFailure(this, *suitDb);
        return;
    }
    // The row count is set from rowCount up front, and the loop stops at atEnd.
    lvsuitPic->setRowCount(db.rowCount());
    for (int row = 0; !db.atEnd(); db.next(), ++row) {
        lvsuitPic->setItem(row, NumberColumn, cell(QString::number(row + 1)));
        lvsuitPic->setItem(row, PathColumn, cell(db.field(QStringLiteral("suitpicrote"))));
        lvsuitPic->setItem(row, NameColumn, cell(db.field(QStringLiteral("suitpicname"))));
        lvsuitPic->setItem(row, OrderColumn, cell(db.field(QStringLiteral("orderID"))));
        lvsuitPic->setItem(row, ShowColumn, cell(db.field(QStringLiteral("showPic"))));
    }
}

void ActivityPicturesWindow::clearFields() {
    for (QLineEdit* e : {edt_picrote, edt_picname, edt_order})
        e->clear();
    // Index 0 is the blank entry.
    cbb_showpic->setCurrentIndex(0);
}

void ActivityPicturesWindow::showClickedPicture() {
    const int row = selectedRow(lvsuitPic);
    // With no selected row the boxes are emptied instead of filled.
    if (row < 0) {
        clearFields();
        return;
    }
    auto text = [&](int column) {
        const QTableWidgetItem* item = lvsuitPic->item(row, column);
        // A missing cell reads as empty text.
        return item ? item->text() : QString();
    };
    FormParts::showWhole(edt_picrote, MaxLength, text(PathColumn));
    FormParts::showWhole(edt_picname, MaxLength, text(NameColumn));
    FormParts::showWhole(edt_order, MaxLength, text(OrderColumn));
    // findText gives -1 when the stored showPic matches no entry; max turns that into the blank
    // entry 0.
    cbb_showpic->setCurrentIndex(std::max(0, cbb_showpic->findText(text(ShowColumn))));
    lastPicName = text(NameColumn);
    // Remembered as the row a change will update, whatever is typed afterwards.
    lastPicPath = text(PathColumn);
}

void ActivityPicturesWindow::choosePicture() {
    const QString current = edt_picrote->text();
    // The chooser starts in the folder of the current path; with an empty box, an empty start is
    // passed.
    const QString start =
        current.isEmpty() ? QString() : QFileInfo(QDir::fromNativeSeparators(current)).absolutePath();
    const QString chosen =
        Prompter::current().chooseFile(this, QStringLiteral("选择图片"), pictureFilter, start);
    if (!chosen.isEmpty())
        FormParts::showWhole(edt_picrote, MaxLength, QDir::toNativeSeparators(chosen));
}

bool ActivityPicturesWindow::fieldsComplete() {
    // Checked in this order, and only the first missing field is reported.
    const struct {
        bool missing;
        const char* text;
    } checks[] = {
        {edt_picname->text().isEmpty(), "图片名称不能为空"},
        {edt_picrote->text().isEmpty(), "图片路径不能为空"},
        {edt_order->text().isEmpty(), "图片排序不能为空"},
        {cbb_showpic->currentText().isEmpty(), "请选择是否显示图片"},
    };
    for (const auto& c : checks) {
        if (c.missing) {
            tell(QString::fromUtf8(c.text));
            return false;
        }
    }
    return true;
}

namespace {

// The large copy of a picture, made off the window thread: read, upright, fitted, encoded.
struct Encoded {
    bool read = false; // the picture could be read
    QByteArray bytes;  // empty when it could not be encoded in the format asked
};

// sizeFor maps the read size to the copy size, and format comes from the copy name's suffix. Runs
// on the image-work service, so it touches no widget.
Encoded encodeBigCopy(const QString& source, const QByteArray& format, QSize (*sizeFor)(QSize)) {
    Encoded e;
    QFile file(source);
    // An unopenable or empty file gives no bytes, so the picture stays null and read stays false.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QImage picture;
    if (!bytes.isEmpty()) {
        QBuffer in;
        in.setData(bytes);
        QImageReader reader(&in);
        // Upright by the EXIF orientation, as the photos are.
        reader.setAutoTransform(true);
        // RGB32 has four bytes per pixel, which matches the CV_8UC4 matrix wrapped below.
        picture = reader.read().convertToFormat(QImage::Format_RGB32);
    }
    if (picture.isNull())
        return e;
    e.read = true;
    const QSize size = sizeFor(picture.size());
    // When the size already fits, the read picture is encoded without resizing.
    QImage fitted = picture;
    if (size != picture.size()) {
        // Area averaging keeps a shrunk picture as sharp as it can be without moiré.
        const cv::Mat src(picture.height(), picture.width(), CV_8UC4, const_cast<uchar*>(picture.constBits()),
                          static_cast<size_t>(picture.bytesPerLine()));
        cv::Mat dst;
        cv::resize(src, dst, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
        // copy() detaches the image from dst's memory, which is freed when dst goes out of scope.
        fitted = QImage(dst.data, dst.cols, dst.rows, static_cast<qsizetype>(dst.step), QImage::Format_RGB32).copy();
    }
    QBuffer out(&e.bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    // JPEG is written at quality 95; other formats use the writer's defaults.
    if (format == "jpg" || format == "jpeg")
        writer.setQuality(95);
    // A failed write leaves bytes empty, which makeBigCopy reports as a format it cannot save.
    if (!writer.write(fitted))
        e.bytes.clear();
    return e;
}

} // namespace

// taken holds the lowercased file names of every other row's large copy, so matching ignores case:
// Photo.JPG clashes with photo.jpg.
std::optional<QString> ActivityPicturesWindow::freeCopyName(const QString& name, const QString& ownPath) {
    // Two sources with one file name would share a copy: the later one is numbered instead. (An
    // empty text is bound, not a null one, which would match no row.)
    QSet<QString> taken;
    // Without a database nothing is taken and the name is used as it is.
    if (suitDb) {
        DbRows rows =
            suitDb->query(QStringLiteral("select bigpicrote from suit where coalesce(suitpicrote, '') <> ?"),
                          {ownPath.isEmpty() ? QStringLiteral("") : ownPath});
        if (!rows) {
            showDbFailure(this, *suitDb);
            return std::nullopt;
        }
        for (; !rows.atEnd(); rows.next())
            taken.insert(fileNameOf(rows.field(QStringLiteral("bigpicrote"))).toLower());
    }
    const QFileInfo info(name);
    // The suffix keeps its dot, and a name without a suffix gets none.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString copyName = name;
    // Example: with a.jpg and a_2.jpg taken, a.jpg gives a_3.jpg; completeBaseName keeps inner
    // dots, so a.b.jpg gives a.b_2.jpg.
    for (int n = 2; taken.contains(copyName.toLower()); ++n)
        copyName = QStringLiteral("%1_%2%3").arg(info.completeBaseName()).arg(n).arg(suffix);
    return copyName;
}

std::optional<ActivityPicturesWindow::BigCopy> ActivityPicturesWindow::makeBigCopy(const QString& ownPath) {
    const QString source = edt_picrote->text();
    // The copy takes the source's file name inside the large-picture folder: refused when that
    // name could lead anywhere else.
    const QString name = fileNameOf(source);
    if (!SafeName::isSafe(name)) {
        tell(QStringLiteral("图片文件名称不合法，不能含有 \\ / : * ? \" < > | 等字符，请重新选择！"));
        return std::nullopt;
    }
    // Reading the database file would drop its locks: it is not a picture anyway.
    if (DatabaseFiles::isDatabaseFile(source)) {
        tell(QStringLiteral("无法读取图片“%1”，请重新选择！").arg(name));
        return std::nullopt;
    }

    const std::optional<QString> freeName = freeCopyName(name, ownPath);
    if (!freeName)
        return std::nullopt;
    const QString copyName = *freeName;
    // The writer's format is the copy name's suffix in lower case, so X.JPG gives jpg.
    const QByteArray format = QFileInfo(copyName).suffix().toLower().toLatin1();

    // Decoded on the image-work service; the window stays painted meanwhile and takes no clicks.
    std::optional<Encoded> made;
    QEventLoop waiting;
    // The result handler stores the result and ends the wait below.
    ImageWork::instance().submit<Encoded>(
        ImageWork::Priority::Now, this, [source, format] { return encodeBigCopy(source, format, &bigCopySize); },
        [&](Encoded e) {
            made = std::move(e);
            waiting.quit();
        });
    // The handler may already have run inside submit. In that case the loop is not entered,
    // because a quit called before exec would be lost.
    if (!made)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // No result, or a picture that could not be read, gets the same read message.
    if (!made || !made->read) {
        tell(QStringLiteral("无法读取图片“%1”，请重新选择！").arg(name));
        return std::nullopt;
    }
    // Empty bytes, or a suffix QImageWriter cannot write, both mean the copy cannot be kept in the
    // source's format.
    if (made->bytes.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        tell(QStringLiteral("无法按“%1”的格式保存大图，请选择 jpg、png 或 bmp 图片！").arg(name));
        return std::nullopt;
    }
    BigCopy copy;
    // Both paths use copyName; this window writes no file at the small path, it only stores the
    // path in the row.
    copy.path = QDir::toNativeSeparators(QDir(bigPicFolder).filePath(copyName));
    copy.smallPath = QDir::toNativeSeparators(QDir(smallPicFolder).filePath(copyName));
    copy.bytes = made->bytes;
    return copy;
}

bool ActivityPicturesWindow::writeBigCopy(const BigCopy& copy) {
    // Made before writing so a missing large-picture folder does not fail the write.
    QDir().mkpath(bigPicFolder);
    const bool ok = WholeFile::write(QDir::fromNativeSeparators(copy.path), copy.bytes);
    if (!ok)
        tell(QStringLiteral("大图保存失败！"));
    return ok;
}

void ActivityPicturesWindow::removeBigCopy(const QString& path) {
    // Only files inside the large-picture folder are touched, and only when a database is there to
    // check references.
    if (path.isEmpty() || !suitDb || !FolderTree::isBelow(bigPicFolder, QDir::fromNativeSeparators(path)))
        return;
    const DbRows rows =
        suitDb->query(QStringLiteral("select count(*) as n from suit where bigpicrote = ?"), {path});
    // A count that cannot be read, or any row still naming the path, keeps the file; the
    // comparison is on the stored text exactly.
    if (!rows || rows.intField(QStringLiteral("n")) > 0)
        return;
    QFile::remove(QDir::fromNativeSeparators(path));
}

void ActivityPicturesWindow::addPicture() {
    if (!suitDb || !fieldsComplete())
        return;
    DbOP& db = *suitDb;
    const QString name = edt_picname->text();
    const QString path = edt_picrote->text();
    const std::optional<bool> nameTaken =
        exists(db, QStringLiteral("select count(*) as n from suit where suitpicname = ?"), {name});
    if (!nameTaken) {
        showDbFailure(this, db);
        return;
    }
    if (*nameTaken) {
        tell(QStringLiteral("已存在该图片名称，请重新输入!"));
        return;
    }
    const std::optional<bool> pathTaken =
        exists(db, QStringLiteral("select count(*) as n from suit where suitpicrote = ?"), {path});
    if (!pathTaken) {
        showDbFailure(this, db);
        return;
    }
    if (*pathTaken) {
        tell(QStringLiteral("已存在该图片，请重新输入!"));
        return;
    }
    // An empty ownPath counts every existing row's copy name as taken.
    const std::optional<BigCopy> copy = makeBigCopy(QString());
    // The row names its large copy: the copy is written first, so no row ever names a missing one.
    if (!copy || !writeBigCopy(*copy))
        return;
    const int added =
        execute(db,
                QStringLiteral(
                    "insert into suit (suitpicrote, suitpicname, orderID, showPic, bigpicrote, smallpicrote) "
                    "values (?, ?, ?, ?, ?, ?)"),
                {path, name, edt_order->text(), cbb_showpic->currentText(), copy->path, copy->smallPath});
    if (added <= 0)
        removeBigCopy(copy->path); // no row names it
    // Zero rows added shows nothing; only a failed statement is reported.
    if (added < 0) {
        showDbFailure(this, db);
        return;
    }
    fillPictures();
}

bool ActivityPicturesWindow::takenByAnotherRow(const QString& path, const QString& name) {
    // Callers check suitDb before calling.
    DbOP& db = *suitDb;
    // The path keys the row and the name is unique: neither may become another row's.
    const struct {
        const char* column;
        QString value;
        const char* takenText;
    } unique[] = {
        {"suitpicrote", path, "图片路径名称重复"},
        {"suitpicname", name, "已存在该图片名称，请重新输入!"},
    };
    for (const auto& u : unique) {
        // Rows other than lastPicPath's are counted, so a row may keep its own path or name.
        const std::optional<bool> taken =
            exists(db,
                   QStringLiteral("select count(*) as n from suit where %1 = ? and suitpicrote <> ?")
                       .arg(QLatin1String(u.column)),
                   {u.value, lastPicPath});
        if (!taken) {
            showDbFailure(this, db);
            // A failed check also returns true, so the change stops.
            return true;
        }
        if (*taken) {
            tell(QString::fromUtf8(u.takenText));
            return true;
        }
    }
    return false;
}

void ActivityPicturesWindow::changePicture() {
    if (!suitDb || !fieldsComplete())
        return;
    // lastPicPath is set by clicking a row, so without a click there is no row to update.
    if (lastPicPath.isEmpty()) {
        tell(QStringLiteral("请先在列表中选择要修改的图片！"));
        return;
    }
    DbOP& db = *suitDb;
    const QString name = edt_picname->text();
    const QString path = edt_picrote->text();
    if (takenByAnotherRow(path, name))
        return;
    // The old copy's path is read before the new copy is written, so it can be removed after the
    // update.
    DbRows rows = db.query(QStringLiteral("select bigpicrote from suit where suitpicrote = ?"), {lastPicPath});
    if (!rows) {
        showDbFailure(this, db);
        return;
    }
    // The clicked row no longer exists, and the list is refreshed to show that.
    if (rows.Eof()) {
        fillPictures();
        return;
    }
    const QString oldCopy = rows.field(QStringLiteral("bigpicrote"));
    // Passing lastPicPath lets the row keep its own copy name, so re-encoding a picture with the
    // same file name overwrites its copy in place.
    const std::optional<BigCopy> copy = makeBigCopy(lastPicPath);
    if (!copy || !writeBigCopy(*copy))
        return;
    // cleanPath on both sides makes paths such as a/./b.jpg and a/b.jpg compare equal.
    const bool ownCopy =
        QDir::cleanPath(QDir::fromNativeSeparators(oldCopy)) == QDir::cleanPath(QDir::fromNativeSeparators(copy->path));
    const int changed =
        execute(db,
                QStringLiteral("update suit set suitpicrote = ?, suitpicname = ?, orderID = ?, showPic = ?, "
                               "bigpicrote = ?, smallpicrote = ? where suitpicrote = ?"),
                {path, name, edt_order->text(), cbb_showpic->currentText(), copy->path, copy->smallPath,
                 lastPicPath});
    // The row still names its old copy when it was not changed: the new one goes again.
    if (changed <= 0 && !ownCopy)
        removeBigCopy(copy->path);
    if (changed < 0) {
        showDbFailure(this, db);
        return;
    }
    // Only a changed row drops its old copy and moves the remembered key to the new path, so a
    // later change still finds the row.
    if (changed > 0) {
        if (!ownCopy)
            removeBigCopy(oldCopy);
        lastPicName = name;
        lastPicPath = path;
    }
    fillPictures();
}

void ActivityPicturesWindow::deletePicture() {
    const int row = selectedRow(lvsuitPic);
    if (row < 0 || !suitDb)
        return;
    // Keyed by the selected row, so an edited path box cannot delete another picture.
    const QTableWidgetItem* item = lvsuitPic->item(row, PathColumn);
    const QString path = item ? item->text() : QString();
    DbOP& db = *suitDb;
    QStringList copies;
    // The copies named by every matching row are collected while those rows can still be read.
    DbRows rows = db.query(QStringLiteral("select bigpicrote from suit where suitpicrote = ?"), {path});
    if (!rows) {
        showDbFailure(this, db);
        return;
    }
    for (; !rows.atEnd(); rows.next())
        copies << rows.field(QStringLiteral("bigpicrote"));
    const int removed = execute(db, QStringLiteral("delete from suit where suitpicrote = ?"), {path});
    if (removed < 0) {
        showDbFailure(this, db);
        return;
    }
    if (removed > 0) {
        // Removed after the delete, so the deleted rows no longer count as references.
        for (const QString& c : copies)
            removeBigCopy(c);
        // Deleting the remembered row clears the key, so a change cannot target it.
        if (lastPicPath == path) {
            lastPicPath.clear();
            lastPicName.clear();
        }
    }
    fillPictures();
    clearFields();
}
