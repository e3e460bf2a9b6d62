#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class DbOP;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTabWidget;

// The selection report window: shows the report, saves it at once, prints it and copies it.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);

    QTabWidget* tabs;
    QPlainTextEdit* mmo1;
    QPushButton* btnPrint;
    QPushButton* btn_copy;
    QPushButton* btn_pdf;
    QPushButton* btn_names; // the picked photos' original names, as a search

    // Builds the lines, shows them and saves the report file; says so when it cannot be saved.
    void BuildReport(DbOP& db, const QString& orderId, const QStringList& categoryNames);
    // The file the report was saved to; empty when it was not saved.
    QString savedPath() const { return savedPath_; }
    // The lines as the text box holds them now.
    QStringList Lines() const;

    // Draws the report on the printer: lines wider than the paper wrap (at a blank where there is
    // one), the report continues on new pages, and every page is numbered at its foot. False when
    // the printer could not be started.
    bool PrintTo(QPrinter& printer);
    static bool PrintLines(QPrinter& printer, const QStringList& lines);
    // The report as the bytes of a PDF file; empty when it could not be drawn.
    static QByteArray PdfOf(const QStringList& lines);
    // The pieces of line that each fit into width as measured by widthOf.
    static QStringList Wrap(const QString& line, const std::function<double(const QString&)>& widthOf, double width);
    static QString pageText(int page, int pages) { return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages); }
    // Paper 200 mm wide, as long as an A4 sheet.
    static void SetupPaper(QPrinter& printer);
    // Writes the report as a PDF file; false when it could not be written.
    bool SavePdf(const QString& path);

    // Replaceable by tests: whether a printer is installed.
    static std::function<bool()> hasPrinter;

    static QString noPrinterText() {
        return QStringLiteral("本机没有安装打印机，无法打印选片报告。\n是否将选片报告另存为 PDF 文件？");
    }
    static QString notSavedText(const QString& path) {
        return path.isEmpty() ? QStringLiteral("选片报告未能保存！") : QStringLiteral("选片报告未能保存到“%1”！").arg(path);
    }
    static QString unsafeNameText(const QString& name) {
        return QStringLiteral("客户姓名“%1”不能用作文件夹名，选片报告未保存！请在客户资料中修改。").arg(name);
    }
    static QString pdfSavedText(const QString& path) { return QStringLiteral("选片报告已保存为：%1").arg(path); }
    static QString pdfFailedText(const QString& path) {
        return QStringLiteral("无法写入文件“%1”，选片报告未保存为 PDF！").arg(path);
    }
    static QString pdfChooserTitle() { return QStringLiteral("选片报告另存为 PDF"); }
    static QString databaseFileText(const QString& path) {
        return QStringLiteral("“%1”是本程序的数据库文件，不能用来保存选片报告，请另选文件名！").arg(path);
    }
    static QString printFailedText() { return QStringLiteral("打印机无法开始打印，选片报告未打印！"); }

public slots:
    void printReport();
    void copyReport();
    void saveAsPdf();
    void copyPhotoNames();

private:
    QString savedPath_;
    DbOP* reportDb_ = nullptr;
    QString orderId_;
};
