/*
 * Checks the selection report end to end: the lines that ReportBuilder makes from an order's
 * database rows, the files and clipboard text that ReportWindow produces from them, and the PDFs
 * it prints. Each test builds an Order fixture with a fixed clock, inserts photo and category
 * rows, and then compares the built lines against written-out expectations. PdfText turns a PDF
 * written by Qt back into lines, so printed pages can be compared with the window's lines after
 * printable drops the blank ones. The prompter kept by Order records every message and chooser,
 * and scripts their answers.
 */
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "orders/ReportBuilder.h"
#include "ui/report/ReportWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// An order of 张三 on 9 March 2015, delivery root "<temp>/分片", studio "澄枫影楼".
struct Order {
    // Supplies the database and the temporary root folder that every path in the fixture is built
    // under.
    TestEnv env;
    // Tests read the prompts it recorded and set its answers and chosen files before clicking
    // buttons.
    ScriptedPrompter prompter;
    QString id;
    QString root;

    explicit Order(const QString& customer = QStringLiteral("张三"), const QString& filenum = QStringLiteral("5")) {
        // The clock is fixed so that the month and day folders of the report path come out as 03月份
        // and 20150309.
        Clock::setFixed(QDateTime(QDate(2015, 3, 9), QTime(10, 30)));
        root = QDir(env.root()).filePath(QStringLiteral("分片"));
        // Row 1 of xtgnset carries the delivery root and the studio name, which the report header
        // and the save path read.
        db().ExecSql(QStringLiteral("update xtgnset set fenpianrote = ?, yinglouname = ? where ID = 1"),
                     {root, QStringLiteral("澄枫影楼")});
        db().ExecSql(QStringLiteral("insert into customerinfo (cusname, filenum, info) values (?, ?, ?)"),
                     {customer, filenum, QStringLiteral("婚纱照，加急")});
        // The new row's id, kept as text, links every photo row to this order and is passed to the
        // builders.
        id = QString::number(db().lastInsertId());
    }
    DbOP& db() { return env.db(); }
    void category(int id_, const QString& name) {
        db().ExecSql(QStringLiteral("insert into cplb (lbID, lbname) values (?, ?)"), {id_, name});
    }
    // The categories text lists category ids in brackets, such as "[1][2]" for categories 1 and 2,
    // and picked is stored as 1 or 0.
    void photo(const QString& yname, const QString& littlename, bool picked, const QString& categories = QString()) {
        db().ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, isselect, picleibie) "
                                    "values (?, ?, ?, ?, ?)"),
                     {id, yname, littlename, picked ? 1 : 0, categories});
    }
    // Names are zero-padded to four digits, so n = 3 inserts IMG_0001.JPG to IMG_0003.JPG, each
    // with an unchanged little name.
    void photos(int n, bool picked = true) {
        for (int i = 1; i <= n; ++i) {
            const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
            photo(name, name, picked);
        }
    }
    // Built from the fixed date and the default customer name, so it matches only orders made for
    // that customer.
    QString reportFile() const {
        return QDir(root).filePath(QStringLiteral("03月份/20150309/张三/选片报告.txt"));
    }
};

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// Gives the exact bytes expected in a saved report: a fixed three-byte prefix, then each line
// encoded as UTF-8 and ended by CR LF.
QByteArray fileBytes(const QStringList& lines) {
    QByteArray b("\xEF\xBB\xBF");
    for (const QString& l : lines)
        b += l.toUtf8() + "\r\n";
    return b;
}

// An unreadable or missing file yields an empty array, so comparisons fail instead of throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of a PDF as Qt's writer lays it out: per page, the lines in drawing order (glyphs at
// one height form a line), read back through the fonts' ToUnicode maps.
class PdfText {
public:
    // Finds each "N 0 obj" header, cuts its body up to the next "endobj", and splits that body
    // into the dictionary text and any stream data.
    explicit PdfText(const QByteArray& pdf) {
        static const QRegularExpression objRe(QStringLiteral("(\\d+) 0 obj"));
        const QString latin = QString::fromLatin1(pdf);
        for (auto it = objRe.globalMatch(latin); it.hasNext();) {
            const auto m = it.next();
            const qsizetype end = pdf.indexOf("endobj", m.capturedEnd());
            QByteArray body = pdf.mid(m.capturedEnd(), end - m.capturedEnd());
            // The stream keyword is searched with its newline, so at + 7 below is the first data
            // byte.
            const qsizetype at = body.indexOf("stream\n");
            Object o;
            o.dict = QString::fromLatin1(at < 0 ? body : body.left(at));
            if (at >= 0) {
                QByteArray data = body.mid(at + 7, body.indexOf("endstream") - at - 7);
                // qUncompress expects a four-byte length header before zlib data, so one is
                // prepended to raw FlateDecode streams before inflating them.
                o.data = o.dict.contains(QStringLiteral("/FlateDecode")) ? QByteArray::fromHex("00100000") + data : data;
                if (o.dict.contains(QStringLiteral("/FlateDecode")))
                    o.data = qUncompress(o.data);
            }
            // Objects are keyed by number in a QMap, so pages come out in object-number order.
            objects.insert(m.captured(1).toInt(), o);
        }
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            // The word boundary keeps the /Pages tree node from counting as a page.
            if (it->dict.contains(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))))
                pages << page(*it);
        }
    }
    QList<QStringList> pages;

private:
    struct Object {
        QString dict;
        QByteArray data;
    };
    // Returns -1 when the key has no indirect reference, and objects.value(-1) then gives an empty
    // Object, so callers get empty text rather than a failure.
    int ref(const QString& dict, const QString& key) const {
        const auto m = QRegularExpression(key + QStringLiteral("\\s+(\\d+) 0 R")).match(dict);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Only the array form of bfrange entries is read: "<0A> <0C> [<4E09> <5F20> <0020>]" maps
    // codes 10, 11 and 12 to those three characters in turn.
    QHash<int, QChar> unicodeOf(int font) const {
        QHash<int, QChar> map;
        const QString cmap = QString::fromLatin1(objects.value(ref(objects.value(font).dict, "/ToUnicode")).data);
        static const QRegularExpression arrayRe(QStringLiteral("<([0-9A-F]+)> <[0-9A-F]+> \\[([^\\]]*)\\]"));
        for (auto it = arrayRe.globalMatch(cmap); it.hasNext();) {
            const auto m = it.next();
            int code = m.captured(1).toInt(nullptr, 16);
            // u.mid(1, 4) keeps the four hex digits after '<', so each code maps to a single
            // UTF-16 unit.
            for (const QString& u : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                map.insert(code++, QChar(u.mid(1, 4).toInt(nullptr, 16)));
        }
        return map;
    }
    QStringList page(const Object& p) const {
        QHash<QString, QHash<int, QChar>> fonts;
        // Font names may be listed in a separate resources object or inline in the page, so both
        // dictionaries are searched together.
        const QString resources = objects.value(ref(p.dict, "/Resources")).dict + p.dict;
        static const QRegularExpression fontRe(QStringLiteral("/(F\\d+) (\\d+) 0 R"));
        for (auto it = fontRe.globalMatch(resources); it.hasNext();) {
            const auto m = it.next();
            fonts.insert(m.captured(1), unicodeOf(m.captured(2).toInt()));
        }
        // The four alternatives select a font, move the text position, draw one hex-coded glyph,
        // or begin a text block.
        static const QRegularExpression opRe(
            QStringLiteral("/(F\\d+) [\\d.]+ Tf|([-\\d.]+) ([-\\d.]+) Td|<([0-9A-F]+)> Tj|\\bBT\\b"));
        const QString content = QString::fromLatin1(objects.value(ref(p.dict, "/Contents")).data);
        QStringList lines;
        QList<double> heights;
        QString font;
        double y = 0;
        for (auto it = opRe.globalMatch(content); it.hasNext();) {
            const auto m = it.next();
            // Each text block starts its vertical offset again from zero.
            if (m.captured(0) == QLatin1String("BT")) {
                y = 0;
            } else if (!m.captured(1).isEmpty()) {
                font = m.captured(1);
            } else if (!m.captured(3).isEmpty()) {
                // Only the vertical Td operand is added up; horizontal moves are ignored, so
                // glyphs at one height join a single line in drawing order.
                y += m.captured(3).toDouble();
            } else {
                // Heights are matched by exact equality, and a height not seen before opens a new
                // line after all earlier ones.
                qsizetype line = heights.indexOf(y);
                if (line < 0) {
                    heights << y;
                    lines << QString();
                    line = lines.size() - 1;
                }
                // A code missing from the font's map reads back as '?', which makes the comparison
                // fail visibly.
                const QChar c = fonts.value(font).value(m.captured(4).toInt(nullptr, 16), QChar(u'?'));
                // The space glyph of some fonts reads back as a tab.
                lines[line] += c == QLatin1Char('\t') ? QChar(u' ') : c;
            }
        }
        return lines;
    }
    QMap<int, Object> objects;
};

// The report as printed: every line that has something to draw.
QStringList printable(const QStringList& lines) {
    // Empty lines draw no glyphs in the PDF, so PdfText cannot produce them; dropping them here
    // makes the two lists comparable.
    QStringList out;
    for (const QString& l : lines)
        if (!l.isEmpty())
            out << l;
    return out;
}

} // namespace

// Five photos, three of them picked, give the counts 5, 2 and 3 in the second line. Sections
// appear only for categories that have photos, so 摆台 gets none.
TEST(Report, LinesOfAPreparedOrder) {
    Order o;
    o.category(1, QStringLiteral("相册"));
    o.category(2, QStringLiteral("放大"));
    o.category(3, QStringLiteral("摆台"));
    o.category(12, QStringLiteral("水晶"));
    o.photo(QStringLiteral("IMG_0001.JPG"), QStringLiteral("(X)IMG_0001.JPG"), true, QStringLiteral("[1]"));
    o.photo(QStringLiteral("img_0002.jpg"), QStringLiteral("img_0002.jpg"), true, QStringLiteral("[1][2]"));
    // The category id is 12, so the builder must match whole bracketed ids rather than the digit
    // 1.
    o.photo(QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0003.JPG"), true, QStringLiteral("[12]"));
    // Unpicked, yet filed under category 2, so it appears in the 放大 section but not in the picked
    // list.
    o.photo(QStringLiteral("IMG_0004.JPG"), QStringLiteral("IMG_0004.JPG"), false, QStringLiteral("[2]"));
    o.photo(QStringLiteral("IMG_0005.JPG"), QStringLiteral("IMG_0005.JPG"), false);

    const QStringList lines = ReportBuilder::build(o.db(), o.id, {"相册", "放大", "摆台", "水晶"});
    const QString rule(113, QLatin1Char('-'));
    // Names with a changed little name come first as NAME---------(prefix); unchanged ones follow
    // as bracketed capitals without their extension.
    const QStringList expected = {
        blanks(58) + "澄枫影楼",
        "客户姓名：张三" + blanks(9) + "照片总数：5 张,未选照片: 2张  已选照片：3 张",
        "备注信息：",
        "婚纱照，加急",
        rule,
        "已选照片：3 张",
        "IMG_0001---------(X)",
        "[IMG_0002] [IMG_0003] ",
        rule,
        "相册： 2  张",
        "IMG_0001---------(X)",
        "[IMG_0002] ",
        rule,
        "放大： 2  张",
        "[IMG_0002] [IMG_0004] ",
        rule,
        "水晶： 1  张",
        "[IMG_0003] ",
    };
    EXPECT_EQ(lines, expected);
    // The path comes from the root, the fixed date and the customer name.
    EXPECT_EQ(ReportBuilder::reportPath(o.db(), o.id), o.reportFile());
}

// Eight names fill a line, and an empty line is appended whenever the count is a multiple of
// eight: 16 gives 8, 8 and 0, and 0 photos give one empty line.
TEST(Report, UnchangedPhotosGoEightToALineAndTheLastLineIsAlwaysAdded) {
    struct Case {
        int photos;
        std::vector<int> perLine;
    } cases[] = {{20, {8, 8, 4}}, {16, {8, 8, 0}}, {8, {8, 0}}, {7, {7}}, {0, {0}}};
    for (const Case& c : cases) {
        QList<ReportBuilder::Photo> photos;
        for (int i = 1; i <= c.photos; ++i) {
            const QString n = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
            photos.push_back({n, n});
        }
        const QStringList lines = ReportBuilder::photoList(photos);
        std::vector<int> perLine;
        for (const QString& l : lines)
            perLine.push_back(static_cast<int>(l.count(QLatin1Char('['))));
        EXPECT_EQ(perLine, c.perLine) << c.photos << " photos";
    }
    const QList<ReportBuilder::Photo> nine = {{"a.jpg", "a.jpg"}, {"b.JPG", "b.JPG"}, {"c.jpg", "c.jpg"},
                                              {"d.jpg", "d.jpg"}, {"e.jpg", "e.jpg"}, {"f.jpg", "f.jpg"},
                                              {"g.jpg", "g.jpg"}, {"h.jpg", "h.jpg"}, {"i.jpg", "i.jpg"}};
    // Nine names give one full line of eight and then "[I] "; each entry keeps its trailing blank.
    EXPECT_EQ(ReportBuilder::photoList(nine), (QStringList{"[A] [B] [C] [D] [E] [F] [G] [H] ", "[I] "}));
}

// The prefix is the little name without the original name, and only the last extension is dropped:
// "a.jpg.jpg" becomes A.JPG. A changed name comes before z.jpg even though it is listed second.
TEST(Report, ChangedNamesAreListedFirstWithTheirItems) {
    struct Case {
        const char* yname;
        const char* littlename;
        const char* line;
    } cases[] = {
        {"IMG_0001.JPG", "(X)IMG_0001.JPG", "IMG_0001---------(X)"},
        {"img_0001.jpg", "(相册)(精修)img_0001.jpg", "IMG_0001---------(相册)(精修)"},
        {"a.jpg.jpg", "(X)a.jpg.jpg", "A.JPG---------(X)"},
        {"照片.jpg", "(大图)照片.jpg", "照片---------(大图)"},
    };
    for (const Case& c : cases) {
        const QList<ReportBuilder::Photo> photos = {{"z.jpg", "z.jpg"},
                                                    {QString::fromUtf8(c.yname), QString::fromUtf8(c.littlename)}};
        // Only ASCII a to z are raised to capitals; other letters and Chinese text stay as given.
        EXPECT_EQ(ReportBuilder::photoList(photos), (QStringList{QString::fromUtf8(c.line), "[Z] "})) << c.littlename;
    }
    // Only a-z become capitals.
    EXPECT_EQ(ReportBuilder::capitalised(QStringLiteral("abz-äß照片xyz")), QStringLiteral("ABZ-äß照片XYZ"));
}

TEST(Report, AnOrderWithAPackageEndsWithItsLine) {
    const struct {
        const char* photos;
        const char* price;
        const char* line; // empty: no line added
    } cases[] = {
        {nullptr, nullptr, ""},
        {"5", "50", "已选 3 张 / 套餐 5 张"},
        {"1", "12.50", "已选 3 张 / 套餐 1 张，超出 2 张，加收 ¥25"},
    };
    for (const auto& c : cases) {
        Order o;
        o.photos(3);
        o.photos(0);
        o.photo(QStringLiteral("X.JPG"), QStringLiteral("X.JPG"), false);
        // Built before the package columns are set, so it serves as the baseline for the lines
        // that follow.
        const QStringList plain = ReportBuilder::build(o.db(), o.id, {});
        // A null photo count leaves the report unchanged. With a package of 1 photo at 12.50, the
        // 3 picked photos are 2 over, and 2 × 12.50 gives ¥25.
        o.db().ExecSql(QStringLiteral("update customerinfo set packagephotos = ?, extraprice = ? where cusinfoID = ?"),
                       {c.photos ? QVariant(QString::fromLatin1(c.photos)) : QVariant(QMetaType::fromType<int>()),
                        c.price ? QVariant(QString::fromLatin1(c.price)) : QVariant(QMetaType::fromType<QString>()),
                        o.id});
        const QStringList lines = ReportBuilder::build(o.db(), o.id, {});
        if (!c.photos) {
            EXPECT_EQ(lines, plain);
            continue;
        }
        // The report's own lines stay; one line follows them.
        EXPECT_EQ(lines, plain + QStringList{QString::fromUtf8(c.line)});
    }
}

TEST(Report, CountsAndRemarkOfAnOrderWithoutPhotos) {
    Order o(QStringLiteral("张三"), QStringLiteral("0"));
    // A CRLF inside the remark splits it into two report lines.
    o.db().ExecSql(QStringLiteral("update customerinfo set info = ? where cusinfoID = ?"), {"第一行\r\n第二行", o.id});
    o.category(1, QStringLiteral("相册"));
    const QStringList lines = ReportBuilder::build(o.db(), o.id, {"相册"});
    // With no photos the 相册 section is left out, and the empty picked list still ends with its one
    // empty line.
    EXPECT_EQ(lines, (QStringList{blanks(58) + "澄枫影楼",
                                  "客户姓名：张三" + blanks(9) + "照片总数：0 张,未选照片: 0张  已选照片：0 张",
                                  "备注信息：", "第一行", "第二行", QString(113, QLatin1Char('-')), "已选照片：0 张",
                                  ""}));
}

TEST(Report, WindowShowsSavesAndCopiesTheReport) {
    Order o;
    o.photos(3);
    ReportWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("选片报告"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("选片报告打印"));
    EXPECT_EQ(w.btnPrint->text(), QStringLiteral("打 印"));
    EXPECT_EQ(w.btn_copy->text(), QStringLiteral("复制选片报告"));
    EXPECT_EQ(w.mmo1->font().pixelSize(), 15);
    EXPECT_EQ(w.mmo1->font().families().value(0), QStringLiteral("宋体"));

    // Building also saves the report file; the empty prompt record shows that a safe name is saved
    // without any question.
    w.BuildReport(o.db(), o.id, {});
    const QStringList lines = ReportBuilder::build(o.db(), o.id, {});
    EXPECT_EQ(w.Lines(), lines);
    EXPECT_EQ(w.savedPath(), o.reportFile());
    EXPECT_EQ(readAll(o.reportFile()), fileBytes(lines));
    EXPECT_TRUE(o.prompter.shown.empty());

    w.btn_copy->click();
    // The clipboard holds the lines joined by '\n', while the file uses CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));
}

// Only photos that are picked or filed in a category are copied, with their original names joined
// by " OR ". Spaces inside a name are kept as they are.
TEST(Report, CopyingTheFileNamesGivesASearchForThePickedOriginals) {
    Order o;
    o.photo(QStringLiteral("IMG_0001.JPG"), QStringLiteral("(相册)IMG_0001.JPG"), true);
    o.photo(QStringLiteral("IMG_0002.JPG"), QStringLiteral("IMG_0002.JPG"), false);
    o.photo(QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0003.JPG"), false, QStringLiteral("[1]"));
    o.photo(QStringLiteral("IMG 0004.JPG"), QStringLiteral("IMG 0004.JPG"), true);
    ReportWindow w;
    EXPECT_EQ(w.btn_names->text(), QStringLiteral("复制文件名"));
    // The button stays disabled until a report has been built.
    EXPECT_FALSE(w.btn_names->isEnabled());
    w.BuildReport(o.db(), o.id, {});
    // Prompts from building are cleared so the checks below see only the prompt from the click.
    o.prompter.clear();
    w.btn_names->click();
    // Unpicked and not filed: left out; a filed photo counts as picked.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("IMG_0001.JPG OR IMG_0003.JPG OR IMG 0004.JPG"));
    EXPECT_EQ(o.prompter.texts(),
              QStringList{QStringLiteral("已复制 3 个已选照片的原文件名，可在文件管理器或修图软件中粘贴搜索。")});

    // Nothing picked: said so, the clipboard keeps what it had.
    o.db().ExecSql(QStringLiteral("update picsave set isselect = 0, picleibie = ''"));
    o.prompter.clear();
    w.btn_names->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("IMG_0001.JPG OR IMG_0003.JPG OR IMG 0004.JPG"));
    EXPECT_EQ(o.prompter.texts(), QStringList{QStringLiteral("没有已选照片，未复制文件名！")});
}

// A second window building the same order on the same date writes to the same path and replaces
// the first report.
TEST(Report, SecondBuildOnTheSameDayLeavesOneFileWithTheLastReport) {
    Order o;
    o.photos(2);
    ReportWindow first;
    first.BuildReport(o.db(), o.id, {});
    o.db().ExecSql(QStringLiteral("update picsave set isselect = 0 where cusinfoID = ?"), {o.id});
    ReportWindow second;
    second.BuildReport(o.db(), o.id, {});

    const QStringList last = ReportBuilder::build(o.db(), o.id, {});
    EXPECT_NE(last, first.Lines());
    // The report and the mark of the order whose folder it is.
    EXPECT_EQ(QDir(QFileInfo(o.reportFile()).path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".xuanpian-order", "选片报告.txt"}));
    // The file on disk matches the second build, which no longer lists the unpicked photos.
    EXPECT_EQ(readAll(o.reportFile()), fileBytes(last));
}

// Names that would leave or split the customer folder still appear in the report text, but nothing
// is saved and the window shows the unsafe-name message.
TEST(Report, CustomerNameThatIsNoFolderNameIsNotSaved) {
    for (const QString& name : {QStringLiteral("../张三"), QStringLiteral("张/三"), QStringLiteral("..")}) {
        Order o(name);
        o.photos(1);
        ReportWindow w;
        w.BuildReport(o.db(), o.id, {});
        EXPECT_TRUE(w.Lines().value(1).startsWith("客户姓名：" + name + blanks(9))) << name;
        EXPECT_EQ(o.prompter.texts(), QStringList{ReportWindow::unsafeNameText(name)}) << name;
        // No .txt file may exist anywhere under the root, including folders outside the customer's
        // own.
        QDirIterator it(o.env.root(), {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << name;
        EXPECT_TRUE(w.savedPath().isEmpty());
    }
}

// Ten photos fit on one page, which ends with its page number. 200 mm ÷ 25.4 × 72 ≈ 566.9 points,
// written as 567; the height of 842 points is 297 mm.
TEST(Report, PrintsToPdfOnPagesOfTwoHundredMillimetres) {
    Order o;
    o.photos(10);
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    const QString pdf = QDir(o.env.root()).filePath(QStringLiteral("short.pdf"));
    ASSERT_TRUE(w.SavePdf(pdf));
    const QByteArray bytes = readAll(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_GT(bytes.size(), 2000);
    const PdfText text(bytes);
    ASSERT_EQ(text.pages.size(), 1);
    EXPECT_EQ(text.pages.at(0), printable(w.Lines()) + QStringList{QStringLiteral("第 1 页 / 共 1 页")});
    // 200 mm = 567 points wide.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 567.000000 842.000000]"));

    QPrinter printer;
    ReportWindow::SetupPaper(printer);
    EXPECT_NEAR(printer.pageLayout().pageSize().size(QPageSize::Millimeter).width(), 200.0, 0.01);
    EXPECT_NEAR(printer.pageLayout().pageSize().size(QPageSize::Millimeter).height(), 297.0, 0.01);
}

// Changed names take one line each, so 150 of them plus six header lines and the final empty line
// give 157 lines.
TEST(Report, LongReportGoesOnOverTheNextPages) {
    Order o;
    for (int i = 1; i <= 150; ++i) {
        const QString n = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        o.photo(n, "(相册)" + n, true);
    }
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    ASSERT_EQ(w.Lines().size(), 157);
    const QString pdf = QDir(o.env.root()).filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(w.SavePdf(pdf));
    const PdfText text(readAll(pdf));
    ASSERT_EQ(text.pages.size(), 3);
    // Full pages hold the same number of lines; only the last may be shorter.
    EXPECT_EQ(text.pages.at(0).size(), text.pages.at(1).size());
    QStringList printed;
    for (int page = 0; page < 3; ++page) {
        // Each page ends with its number.
        EXPECT_EQ(text.pages.at(page).back(), QStringLiteral("第 %1 页 / 共 3 页").arg(page + 1));
        // Each page's footer is removed before the pages are joined, so the result can be compared
        // with the window's lines.
        printed += text.pages.at(page).mid(0, text.pages.at(page).size() - 1);
    }
    EXPECT_EQ(printed, printable(w.Lines()));
}

// Wrap breaks at the last blank that still fits and drops that blank, as with "aaa bbb ccc" at
// width 7. A word longer than the width is cut inside, and a single character wider than the width
// is still emitted on its own.
TEST(Report, WrapBreaksAtTheLastBlankThatFitsElseInsideTheWord) {
    // One unit per character.
    const auto width = [](const QString& t) { return static_cast<double>(t.size()); };
    const struct {
        const char* line;
        double width;
        QStringList pieces;
    } cases[] = {
        {"short", 10, {"short"}},
        {"", 10, {""}},
        {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 5, {"aaa", "bbb", "ccc"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"  indented words", 10, {"  indented", "words"}},
        {"x", 0.5, {"x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportWindow::Wrap(QString::fromUtf8(c.line), width, c.width), c.pieces) << c.line;
    // A character outside the basic plane is never cut in two.
    const QString emoji = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("cd");
    // With three units per piece, a cut after the third unit would fall between the two halves of
    // the emoji; no piece may end on its high surrogate.
    for (const QString& piece : ReportWindow::Wrap(emoji, width, 3))
        EXPECT_FALSE(piece.back().isHighSurrogate()) << piece;
}

// Names far longer than a line force wrapping, and every tenth name carries a product prefix. An
// external pdftotext reads the text back, so each name must be found whole in the extracted text.
TEST(Report, APdfOfTwoThousandLongNamesHoldsEveryName) {
    Order o;
    QStringList names;
    for (int i = 1; i <= 2000; ++i) {
        const QString yname = QStringLiteral("IMG_20261213_%1_婚纱外景_海边日落_第二组.JPG").arg(i, 6, 10, QLatin1Char('0'));
        // Every tenth one carries products, the longest lines of the report.
        const QString little = i % 10 ? yname : QStringLiteral("(水晶相册)(实木相框)(精修)") + yname;
        o.photo(yname, little, true);
        // The report names a photo without its extension.
        names << QFileInfo(yname).completeBaseName();
    }
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    const QString pdf = QDir(o.env.root()).filePath(QStringLiteral("2000.pdf"));
    ASSERT_TRUE(w.SavePdf(pdf));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // Up to two minutes are allowed for extracting a PDF of this size.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    qsizetype missing = 0;
    for (const QString& n : names) {
        // Every missing name is counted, but only the first five are reported, which keeps the
        // output short.
        if (!text.contains(n) && ++missing <= 5)
            ADD_FAILURE() << "missing " << n;
    }
    EXPECT_EQ(missing, 0);
    // Numbered pages, the last one knowing it is the last.
    const QRegularExpression number(QStringLiteral("第 (\\d+) 页 / 共 (\\d+) 页"));
    QRegularExpressionMatchIterator it = number.globalMatch(text);
    int pages = 0;
    QString total;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Page numbers must run from 1 without gaps, and the total printed on the last page must
        // equal the count.
        EXPECT_EQ(m.captured(1).toInt(), ++pages);
        total = m.captured(2);
    }
    EXPECT_GT(pages, 3);
    EXPECT_EQ(total.toInt(), pages);
}

// With no printer, the print button asks whether to save a PDF. The first answer declines and the
// second accepts, and the chosen name without an extension gets ".pdf" appended.
TEST(Report, WithoutAPrinterOffersAPdf) {
    Order o;
    o.photos(2);
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    // hasPrinter is a replaceable static check; it is saved here and put back after the clicks so
    // that later tests see the original.
    const auto hadPrinter = ReportWindow::hasPrinter;
    const QString chosen = QDir(o.env.root()).filePath(QStringLiteral("报告"));
    ReportWindow::hasPrinter = [] { return false; };

    o.prompter.answers = {false, true};
    o.prompter.files = {chosen};
    w.btnPrint->click();
    EXPECT_FALSE(QFile::exists(chosen + ".pdf"));
    w.btnPrint->click();
    ReportWindow::hasPrinter = hadPrinter;

    EXPECT_EQ(o.prompter.texts(), (QStringList{ReportWindow::noPrinterText(), ReportWindow::noPrinterText(), ReportWindow::pdfChooserTitle(),
                                               ReportWindow::pdfSavedText(QDir::toNativeSeparators(chosen + ".pdf"))}));
    EXPECT_EQ(o.prompter.shown.at(2).kind, QStringLiteral("save"));
    // The chooser starts in the order's report folder, with 选片报告.pdf as the suggested name.
    EXPECT_EQ(o.prompter.shown.at(2).start, QFileInfo(o.reportFile()).path() + "/选片报告.pdf");
    EXPECT_EQ(PdfText(readAll(chosen + ".pdf")).pages,
              QList<QStringList>{printable(w.Lines()) + QStringList{ReportWindow::pageText(1, 1)}});
}

TEST(Report, PdfThatCannotBeWrittenIsSaidSo) {
    Order o;
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    // The parent folders do not exist, so writing fails and the window reports the failure with
    // the native form of the path.
    const QString bad = QDir(o.env.root()).filePath(QStringLiteral("没有/这个/文件夹.pdf"));
    o.prompter.files = {bad};
    w.btn_pdf->click();
    EXPECT_EQ(o.prompter.texts(),
              (QStringList{ReportWindow::pdfChooserTitle(), ReportWindow::pdfFailedText(QDir::toNativeSeparators(bad))}));
}

// A symbolic link to the database file is offered as the PDF name; the window must refuse it, and
// the database's size and modification time must stay unchanged.
TEST(Report, PdfIsNeverWrittenOverTheDatabaseFile) {
    XP_EMBEDDED_ONLY();
    Order o;
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {});
    // A name that leads to the database file (here through a link) must never be written.
    const QString link = QDir(o.env.root()).filePath(QStringLiteral("报告.pdf"));
    ASSERT_TRUE(QFile::link(Folders::databaseFile(), link));
    // Looked at with stat() only: opening the file would drop the connection's locks.
    const QFileInfo before(Folders::databaseFile());
    o.prompter.files = {link};
    w.btn_pdf->click();
    EXPECT_EQ(o.prompter.texts(), (QStringList{ReportWindow::pdfChooserTitle(),
                                               ReportWindow::databaseFileText(QDir::toNativeSeparators(link))}));
    const QFileInfo after(Folders::databaseFile());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
}

// The window is shown and grabbed to check that it renders at its own size; the picture and a PDF
// are kept only when XP_SHOTS is set.
TEST(Report, WindowPicture) {
    Order o;
    o.category(1, QStringLiteral("相册"));
    o.photos(12);
    o.photo(QStringLiteral("IMG_0013.JPG"), QStringLiteral("(水晶)(精修)IMG_0013.JPG"), true, QStringLiteral("[1]"));
    ReportWindow w;
    w.BuildReport(o.db(), o.id, {"相册"});
    w.show();
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.size(), w.size());
    // XP_SHOTS names a folder to keep the picture in.
    const QString keep = qEnvironmentVariable("XP_SHOTS");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(keep).filePath(QStringLiteral("选片报告.png"))));
        EXPECT_TRUE(w.SavePdf(QDir(keep).filePath(QStringLiteral("选片报告.pdf"))));
    }
}
