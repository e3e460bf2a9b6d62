#pragma once
#include "ImportCopier.h"

#include <QObject>
#include <QString>

class SelectionHost;

// The main window's part of an import: counts the photos of the source folder, asks to go on,
// copies them with their small copies while the window stays painted, records the display-copy
// folder and offers to open the selection. finished(n) gives the number of photos found, 0 when
// the folder holds none or the user declined.
class ImportRun : public QObject {
    Q_OBJECT
public:
    explicit ImportRun(SelectionHost& host, QObject* parent = nullptr);

    void start(const QString& orderId, const QString& sourceFolder);

    static QString noPhotosText() { return QStringLiteral("文件夹无照片，请确认！"); }
    static QString confirmText() { return QStringLiteral("          确认导片？"); }
    static QString confirmCaption(int n) { return QStringLiteral("搜索到 %1 张照片，是否确认导片！").arg(n); }
    static QString copyFailedText() {
        return QStringLiteral("网络中断，导片失败！请结束导片，删除记录后重新导入！");
    }
    static QString unreadableText(const QStringList& names) {
        return QStringLiteral("照片无法读取：") + names.join(QStringLiteral("、"));
    }
    static QString orderMissingText() { return QStringLiteral("找不到导入的订单，照片未导入！"); }
    static QString startText() { return QStringLiteral("是否开始选片？"); }
    static QString startCaption() { return QStringLiteral("是否现在选片"); }

signals:
    void finished(int photos);

private:
    void copied();
    void finish(int n);

    SelectionHost& host_;
    ImportCopier copier_;
    QString orderId_;
    int photos_ = 0;
};
