#pragma once
#include <QObject>
#include <QString>

class DbOP;
class DisplayCopyWorker;
class OpenOrder;
class PhotoModel;
class QTimer;
class QWidget;

// The workspace's side of the culling help: as the worker records the measures of the open order's
// photos, the photo model gets the order's marks and similar groups; once the order's measures are
// complete the photos marked blurred go out of the customer's pool when the settings ask for it, and
// staff bring them back (H or 隐藏的照片). Threads: the window thread; the worker's word arrives
// queued.
class CullingHelp : public QObject {
    Q_OBJECT
public:
    CullingHelp(QWidget* window, DbOP& db, OpenOrder& order, PhotoModel& photos);

    // The worker tells of recorded measures and finished runs (set once, before its first run).
    void listenTo(DisplayCopyWorker& worker);
    // Reads the open order's measures again; complete: every photo that can have measures has them,
    // so the photos not decided yet are decided (put out of the pool or not).
    void reload(bool complete);
    // The order was opened: its measures are shown, and decided when complete.
    void orderOpened();
    // Staff: lists the photos put out and, when confirmed, brings them back picked.
    void showHidden();

    static QString noneHiddenText() { return QStringLiteral("本单没有隐藏的模糊照片。"); }
    // names: the photos put out, at most the first 20 listed.
    static QString restoreQuestionText(const QStringList& names);
    static QString restoredText(int n) { return QStringLiteral("已恢复 %1 张照片到选片列表。").arg(n); }

signals:
    // Photos went out of the customer's pool, or came back: the lists and the package line follow.
    void poolChanged();

private:
    QWidget* window_;
    DbOP& db_;
    OpenOrder& order_;
    PhotoModel& photos_;
    QTimer* coalesce_;
    bool completePending_ = false;
};
