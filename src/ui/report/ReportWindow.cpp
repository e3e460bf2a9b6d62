/*
 * Shows a selection report in a text box, saves it as a file when it is built, and prints it or
 * writes it as a PDF through one drawing path. BuildReport takes the lines from ReportBuilder,
 * fills the text box and keeps the database and order for copying photo names; savedPath_ then
 * sets the folder the PDF chooser opens in. Printing, PdfOf and SavePdf all go through PrintLines.
 * PrintLines wraps each line to the paper's width with Wrap, counts the pages in a first pass with
 * pagesOf, and then draws the rows with a page number at each foot. PrintTo reads its lines back
 * from the text box, so edits made there are what gets printed.
 */
#include "ui/report/ReportWindow.h"

#include "orders/LabLists.h"
#include "orders/ReportBuilder.h"
#include "data/DatabaseFiles.h"
#include "data/DbOP.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/SafeName.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <vector>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// True when Qt lists at least one installed printer; printReport asks it before any print dialog
// is built, and tests can replace it.
std::function<bool()> ReportWindow::hasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };


namespace {
// A font that tries the families in order, sized in points so that the printer's own resolution
// scales it.
QFont fontOf(const QStringList& families, int points) {
    QFont f;
    f.setFamilies(families);
    f.setPointSize(points);
    return f;
}
} // namespace

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("xpbg"));
    setWindowTitle(QStringLiteral("选片报告"));
    resize(960, 680);

    tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("选片报告打印"));

    mmo1 = new QPlainTextEdit(page);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")});
    f.setPixelSize(15);
    mmo1->setFont(f);
    // Long lines wrap at the window's width: no sideways scrolling.
    mmo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setPlainText(QStringLiteral("mmo1"));

    btnPrint = new QPushButton(QStringLiteral("打 印"), page);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btn_copy = new QPushButton(QStringLiteral("复制选片报告"), page);
    btn_copy->setObjectName(QStringLiteral("btn_copy"));
    btn_pdf = new QPushButton(QStringLiteral("另存为PDF"), page);
    btn_pdf->setObjectName(QStringLiteral("btn_pdf"));
    btn_names = new QPushButton(QStringLiteral("复制文件名"), page);
    btn_names->setObjectName(QStringLiteral("btn_names"));
    // Stays disabled until BuildReport has set reportDb_ and orderId_, which copyPhotoNames needs.
    btn_names->setEnabled(false);
    // Enter in the dialog does not press whichever of these buttons has the focus.
    for (QPushButton* b : {btnPrint, btn_copy, btn_pdf, btn_names})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btn_copy);
    buttons->addWidget(btn_pdf);
    buttons->addWidget(btn_names);
    auto* col = new QVBoxLayout(page);
    col->addWidget(mmo1, 1);
    col->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs);

    connect(btnPrint, &QPushButton::clicked, this, &ReportWindow::printReport);
    connect(btn_copy, &QPushButton::clicked, this, &ReportWindow::copyReport);
    connect(btn_pdf, &QPushButton::clicked, this, &ReportWindow::saveAsPdf);
    connect(btn_names, &QPushButton::clicked, this, &ReportWindow::copyPhotoNames);
}

void ReportWindow::BuildReport(DbOP& db, const QString& orderId, const QStringList& categoryNames) {
    // Cleared first so that a failed save does not leave the path of an earlier report behind.
    savedPath_.clear();
    reportDb_ = &db;
    orderId_ = orderId;
    btn_names->setEnabled(true);
    const DbResult<QStringList> built = ReportBuilder::buildChecked(db, orderId, categoryNames);
    // When the build fails, the text box is emptied and nothing is saved.
    if (!reportFailure(this, built)) {
        mmo1->clear();
        return;
    }
    const QStringList& lines = *built;
    mmo1->setPlainText(lines.join(QLatin1Char('\n')));
    // An empty path means the report file has no place. The customer's name is read by the order
    // number as cusinfoID, so that the message can say when that name cannot serve as a folder
    // name; otherwise the plain not-saved message is shown.
    const QString path = ReportBuilder::reportPath(db, orderId);
    if (path.isEmpty()) {
        QString name;
        const DbRows rows =
            db.query(QStringLiteral("select cusname from customerinfo where cusinfoID = ?"), {orderId});
        if (rows)
            name = rows.field(QStringLiteral("cusname"));
        Prompter::current().message(this, SafeName::isSafe(name) ? notSavedText(QString()) : unsafeNameText(name),
                                    QString());
        return;
    }
    // savedPath_ is set only when the write succeeded.
    if (ReportBuilder::save(path, lines))
        savedPath_ = path;
    else
        Prompter::current().message(this, notSavedText(QDir::toNativeSeparators(path)), QString());
}

QStringList ReportWindow::Lines() const {
    // An empty text box gives a single empty line, not an empty list.
    return mmo1->toPlainText().split(QLatin1Char('\n'));
}

void ReportWindow::SetupPaper(QPrinter& printer) {
    // ExactMatch keeps Qt from snapping the 200 × 297 mm size to a nearby standard size.
    printer.setPageSize(QPageSize(QSizeF(200.0, 297.0), QPageSize::Millimeter, QStringLiteral("选片报告 200 mm"),
                                  QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
}

QStringList ReportWindow::Wrap(const QString& line, const std::function<double(const QString&)>& widthOf, double width) {
    QStringList pieces;
    QString rest = line;
    // A single character that is wider than width still stays on its own, so the loop always ends.
    // Example: ten characters of 10 each with width 35 gives fits 1 and tooLong 10, then mid 5
    // (50, too long), mid 3 (30, fits) and mid 4 (40, too long), which leaves fits = 3.
    while (rest.size() > 1 && widthOf(rest) > width) {
        // The longest start that fits, found by halving; at least one character.
        qsizetype fits = 1;
        qsizetype tooLong = rest.size();
        while (tooLong - fits > 1) {
            const qsizetype mid = (fits + tooLong) / 2;
            (widthOf(rest.left(mid)) <= width ? fits : tooLong) = mid;
        }
        // Never between the two halves of a character outside the basic plane.
        if (fits > 1 && rest.at(fits - 1).isHighSurrogate())
            --fits;
        // At the last blank that fits, so names stay whole; the blank itself goes.
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fits);
        // A blank at index 0, or only blanks before it, would give an empty piece, so the break
        // falls at fits instead.
        if (blank > 0 && !rest.left(blank).trimmed().isEmpty()) {
            pieces << rest.left(blank);
            // Only one blank is dropped; any further blanks stay at the start of the next piece.
            rest = rest.mid(blank + 1);
        } else {
            pieces << rest.left(fits);
            rest = rest.mid(fits);
        }
    }
    pieces << rest;
    return pieces;
}

bool ReportWindow::PrintTo(QPrinter& printer) {
    return PrintLines(printer, Lines());
}

QByteArray ReportWindow::PdfOf(const QStringList& lines) {
    // The temporary folder and the PDF in it are removed when dir goes out of scope, after the
    // bytes have been read.
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setDocName(QStringLiteral("选片报告"));
        SetupPaper(printer);
        if (!PrintLines(printer, lines))
            return QByteArray();
    }
    QFile f(path);
    // Empty when the temporary folder, the drawing or the read fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// A printed line: a piece of a report line that fits the paper's width.
struct PrintRow {
    QString text;
    bool isTitle;
};

// The report's lines as printed, the first in the title's font; a line wider than the paper goes
// on below, so no character is cut off.
std::vector<PrintRow> printRows(const QStringList& lines, const QFontMetricsF& titleMetrics,
                                const QFontMetricsF& bodyMetrics, double width) {
    std::vector<PrintRow> rows;
    // Every piece of the first line is a title row measured with the title font; all other lines
    // use the body font.
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QFontMetricsF& m = k == 0 ? titleMetrics : bodyMetrics;
        for (const QString& piece :
             ReportWindow::Wrap(lines.at(k), [&m](const QString& t) { return m.horizontalAdvance(t); }, width))
            rows.push_back({piece, k == 0});
    }
    return rows;
}

// The page of each row (from 1): a row that would reach below bottom starts a new page.
std::vector<int> pagesOf(const std::vector<PrintRow>& rows, const QFontMetricsF& titleMetrics,
                         const QFontMetricsF& bodyMetrics, double top, double bottom, double pitch) {
    std::vector<int> pageOf(rows.size());
    int pages = 1;
    double y = top;
    // Rows step by pitch whatever their height, and a row's own height decides whether it still
    // fits. Example: top 150, pitch 100, bottom 460 and height 80 put rows at 150, 250 and 350
    // (350 + 80 ≤ 460); the fourth would end at 530 and goes to page 2.
    for (size_t i = 0; i < rows.size(); ++i) {
        const double h = rows[i].isTitle ? titleMetrics.height() : bodyMetrics.height();
        // The first row always stays on page 1, so even a row too tall for any page cannot open an
        // empty page.
        if (i > 0 && y + h > bottom) {
            ++pages;
            y = top;
        }
        pageOf[i] = pages;
        y += pitch;
    }
    return pageOf;
}
} // namespace

bool ReportWindow::PrintLines(QPrinter& printer, const QStringList& lines) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Positions in 1/600 inch, so the page looks the same whatever the printer's resolution.
    const double unit = printer.resolution() / 600.0;
    const double left = 20 * unit;
    const double top = 150 * unit;
    const double pitch = 100 * unit;
    const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
    // The left margin is kept on both sides.
    const double width = paper.width() - 2 * left;
    const QFont title = fontOf({QStringLiteral("黑体"), QStringLiteral("SimHei")}, 10);
    const QFont body = fontOf({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")}, 8);
    const QFontMetricsF titleMetrics(title, &printer);
    const QFontMetricsF bodyMetrics(body, &printer);
    // The page number sits on the last line of the page; the text stops a line above it.
    const double footer = paper.height() - bodyMetrics.height();
    const double bottom = footer - pitch;

    const std::vector<PrintRow> rows = printRows(lines, titleMetrics, bodyMetrics, width);
    // Laid out once to count the pages, then drawn.
    const std::vector<int> pageOf = pagesOf(rows, titleMetrics, bodyMetrics, top, bottom, pitch);
    // With no rows there is still one page, which gets its number.
    const int pages = pageOf.empty() ? 1 : pageOf.back();
    auto pageNumber = [&](int page) {
        painter.setFont(body);
        const QString text = pageText(page, pages);
        // Centred across the paint rectangle, with the baseline one ascent below footer.
        painter.drawText(QPointF((paper.width() - bodyMetrics.horizontalAdvance(text)) / 2, footer + bodyMetrics.ascent()),
                         text);
    };
    int page = 1;
    double y = top;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The page being left gets its number before the new page starts.
        if (pageOf[i] != page) {
            pageNumber(page);
            printer.newPage();
            page = pageOf[i];
            y = top;
        }
        painter.setFont(rows[i].isTitle ? title : body);
        const QFontMetricsF& m = rows[i].isTitle ? titleMetrics : bodyMetrics;
        // y is the top of the row; adding ascent puts the text on its baseline.
        painter.drawText(QPointF(left, y + m.ascent()), rows[i].text);
        y += pitch;
    }
    pageNumber(page);
    return painter.end();
}

bool ReportWindow::SavePdf(const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(QStringLiteral("选片报告"));
    SetupPaper(printer);
    // A missing or empty file counts as a failure even when the drawing reported success.
    return PrintTo(printer) && QFileInfo(path).size() > 0;
}

void ReportWindow::printReport() {
    Prompter& p = Prompter::current();
    if (!hasPrinter()) {
        // With no printer, the user may save the report as a PDF instead.
        if (p.question(this, noPrinterText(), QString()))
            saveAsPdf();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("选片报告"));
    SetupPaper(printer);
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("打印选片报告"));
    // Printing to a file would bring Qt's own file chooser, which reads file contents; "另存为PDF"
    // is the way to a file.
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    // Cancelling the dialog prints nothing and shows no message.
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!PrintTo(printer))
        p.message(this, printFailedText(), QString());
}

void ReportWindow::copyPhotoNames() {
    // Null until BuildReport has run.
    if (!reportDb_)
        return;
    const DbResult<QList<LabLists::Row>> rows = LabLists::picked(*reportDb_, orderId_);
    if (!reportFailure(this, rows))
        return;
    // Nothing picked: the clipboard is left as it was.
    if (rows->isEmpty()) {
        Prompter::current().message(this, LabLists::nothingPickedText(), QString());
        return;
    }
    QApplication::clipboard()->setText(LabLists::searchText(*rows));
    Prompter::current().message(this, LabLists::copiedText(static_cast<int>(rows->size())), QString());
}

void ReportWindow::copyReport() {
    // The selection only shows the user what was copied; the clipboard gets the whole text either
    // way.
    mmo1->selectAll();
    QApplication::clipboard()->setText(mmo1->toPlainText());
}

void ReportWindow::saveAsPdf() {
    // Opens in the folder of the saved report, or in the home folder when there is none.
    const QString folder = savedPath_.isEmpty() ? QDir::homePath() : QFileInfo(savedPath_).absolutePath();
    QString path = Prompter::current().chooseSaveFile(this, pdfChooserTitle(), QStringLiteral("PDF 文件 (*.pdf)"),
                                                      QDir(folder).filePath(QStringLiteral("选片报告.pdf")));
    if (path.isEmpty())
        return;
    // "a.PDF" is kept as it is; "report" becomes "report.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // Checked on the final name, after the extension is added, so that the program's own database
    // file is never written over.
    if (DatabaseFiles::isDatabaseFile(path)) {
        Prompter::current().message(this, databaseFileText(QDir::toNativeSeparators(path)), QString());
        return;
    }
    if (SavePdf(path))
        Prompter::current().message(this, pdfSavedText(QDir::toNativeSeparators(path)), QString());
    else
        Prompter::current().message(this, pdfFailedText(QDir::toNativeSeparators(path)), QString());
}
