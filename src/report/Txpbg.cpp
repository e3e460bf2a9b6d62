/*
 * Dialog that shows, prints, copies and exports a selection report. BuildReport asks ReportBuilder
 * for the lines, puts them in the editor and saves them to the order's report path. That path is
 * kept in savedPath_ and later gives the PDF chooser its starting folder. Printing and PDF export
 * both go through SetupPaper and PrintTo, which draw the editor's current text, including any
 * edits. hasPrinter is a replaceable static, so the no-printer path can be driven without real
 * printers.
 */
#include "Txpbg.h"

#include "ReportBuilder.h"
#include "core/DatabaseFiles.h"
#include "core/DbOP.h"
#include "core/Prompter.h"
#include "shared/SafeName.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// True when Qt knows at least one printer name; a test can assign any function instead.
std::function<bool()> Txpbg::hasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };


namespace {
// The families are tried in order, so a missing Chinese font name falls back to the next one.
QFont fontOf(const QStringList& families, int points) {
    QFont f;
    f.setFamilies(families);
    f.setPointSize(points);
    return f;
}
} // namespace

Txpbg::Txpbg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("xpbg"));
    setWindowTitle(QStringLiteral("选片报告"));
    resize(960, 680);

    tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("选片报告打印"));

    // The object names let code find the widgets by name. The text "mmo1" only stands until
    // BuildReport replaces it.
    mmo1 = new QPlainTextEdit(page);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")});
    f.setPixelSize(15);
    mmo1->setFont(f);
    // No wrapping keeps each report line as one printed line; long lines scroll sideways instead.
    mmo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setPlainText(QStringLiteral("mmo1"));

    btnPrint = new QPushButton(QStringLiteral("打 印"), page);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btn_copy = new QPushButton(QStringLiteral("复制选片报告"), page);
    btn_copy->setObjectName(QStringLiteral("btn_copy"));
    btn_pdf = new QPushButton(QStringLiteral("另存为PDF"), page);
    btn_pdf->setObjectName(QStringLiteral("btn_pdf"));
    // With autoDefault off, none of the three buttons becomes the dialog's default, so Enter does
    // not press one.
    for (QPushButton* b : {btnPrint, btn_copy, btn_pdf})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btn_copy);
    buttons->addWidget(btn_pdf);
    auto* col = new QVBoxLayout(page);
    col->addWidget(mmo1, 1);
    col->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs);

    connect(btnPrint, &QPushButton::clicked, this, &Txpbg::btnPrintClick);
    connect(btn_copy, &QPushButton::clicked, this, &Txpbg::btn_copyClick);
    connect(btn_pdf, &QPushButton::clicked, this, &Txpbg::btn_pdfClick);
}

void Txpbg::BuildReport(DbOP& db, const QString& orderId, const QStringList& categoryNames) {
    // Cleared first, so a failed build or save leaves no old path for the PDF chooser.
    savedPath_.clear();
    const DbResult<QStringList> built = ReportBuilder::buildChecked(db, orderId, categoryNames);
    // On a failed build the editor is emptied and nothing is saved, so no stale report can be
    // printed.
    if (!built.reportTo(this)) {
        mmo1->clear();
        return;
    }
    const QStringList& lines = *built;
    mmo1->setPlainText(lines.join(QLatin1Char('\n')));
    // An empty path means the report could not be placed in a folder.
    const QString path = ReportBuilder::reportPath(db, orderId);
    if (path.isEmpty()) {
        QString name;
        // The customer name is looked up only to choose the message: an unsafe name gets
        // unsafeNameText, otherwise notSavedText with no path.
        if (db.OpenSql(QStringLiteral("select cusname from customerinfo where cusinfoID = ?"), {orderId}))
            name = db.field(QStringLiteral("cusname"));
        Prompter::current().message(this, SafeName::isSafe(name) ? notSavedText(QString()) : unsafeNameText(name),
                                    QString());
        return;
    }
    // savedPath_ is set only when the save succeeded; on failure the message shows the path with
    // native separators.
    if (ReportBuilder::save(path, lines))
        savedPath_ = path;
    else
        Prompter::current().message(this, notSavedText(QDir::toNativeSeparators(path)), QString());
}

// Reads the editor rather than the built lines, so whatever the user edited is what gets printed.
QStringList Txpbg::Lines() const {
    return mmo1->toPlainText().split(QLatin1Char('\n'));
}

// A 200 x 297 mm custom page. ExactMatch keeps the printer from substituting a nearby standard
// size such as A4 (210 mm wide).
void Txpbg::SetupPaper(QPrinter& printer) {
    printer.setPageSize(QPageSize(QSizeF(200.0, 297.0), QPageSize::Millimeter, QStringLiteral("选片报告 200 mm"),
                                  QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
}

bool Txpbg::PrintTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Positions in 1/600 inch, so the page looks the same whatever the printer's resolution.
    const double unit = printer.resolution() / 600.0;
    const double left = 20 * unit;
    const double top = 150 * unit;
    const double pitch = 100 * unit;
    // The printable height in device pixels; a line that would cross it starts a new page.
    const double bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    const QFont title = fontOf({QStringLiteral("黑体"), QStringLiteral("SimHei")}, 10);
    const QFont body = fontOf({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")}, 8);

    const QStringList lines = Lines();
    double y = top;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        // The first line is the title in 10 pt bold font; every other line is 8 pt body text.
        painter.setFont(k == 0 ? title : body);
        const QFontMetricsF m(painter.font(), &printer);
        // A long report goes on over the next pages.
        if (k > 0 && y + m.height() > bottom) {
            printer.newPage();
            y = top;
        }
        // The baseline sits one ascent below y, so y marks the top of the line.
        painter.drawText(QPointF(left, y + m.ascent()), lines.at(k));
        y += pitch;
    }
    // end() also reports a failure of the print engine, which the callers show as an error.
    return painter.end();
}

bool Txpbg::SavePdf(const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(QStringLiteral("选片报告"));
    SetupPaper(printer);
    // An empty output file counts as a failure even when painting reported success.
    return PrintTo(printer) && QFileInfo(path).size() > 0;
}

void Txpbg::btnPrintClick() {
    Prompter& p = Prompter::current();
    // With no printer, the user may choose to save a PDF instead.
    if (!hasPrinter()) {
        if (p.question(this, noPrinterText(), QString()))
            btn_pdfClick();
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
    // A cancelled dialog prints nothing and shows no message.
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!PrintTo(printer))
        p.message(this, printFailedText(), QString());
}

void Txpbg::btn_copyClick() {
    // The whole text goes to the clipboard; selectAll only shows the user what was copied.
    mmo1->selectAll();
    QApplication::clipboard()->setText(mmo1->toPlainText());
}

void Txpbg::btn_pdfClick() {
    // Starts in the saved report's folder, or in the home folder when no report was saved.
    const QString folder = savedPath_.isEmpty() ? QDir::homePath() : QFileInfo(savedPath_).absolutePath();
    QString path = Prompter::current().chooseSaveFile(this, pdfChooserTitle(), QStringLiteral("PDF 文件 (*.pdf)"),
                                                      QDir(folder).filePath(QStringLiteral("选片报告.pdf")));
    if (path.isEmpty())
        return;
    // Appends ".pdf" when the chosen name lacks it; the case-insensitive check keeps a name ending
    // in ".PDF" as it is.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // A path that DatabaseFiles::isDatabaseFile accepts is refused before anything is written.
    if (DatabaseFiles::isDatabaseFile(path)) {
        Prompter::current().message(this, databaseFileText(QDir::toNativeSeparators(path)), QString());
        return;
    }
    if (SavePdf(path))
        Prompter::current().message(this, pdfSavedText(QDir::toNativeSeparators(path)), QString());
    else
        Prompter::current().message(this, pdfFailedText(QDir::toNativeSeparators(path)), QString());
}
