#pragma once
#include <QObject>
#include <QString>
#include <memory>

class DbOP;
class OpenOrder;

// The package line of the open order ("已选 N 张 / 套餐 M 张 ..."), for the workspace and the viewer.
// It reads the count again when the order is opened or closed, and when the window holding the
// order's photos calls refresh() after a change (it follows its photo model's signals): no polling,
// so a server that is down is not asked twice a second. Says when its text changed. Empty when no
// order is open or it has no package. It reads on a connection of its own: a read between two steps
// of another window's query (a message box runs the event loop) must not replace that window's rows.
// Threads: window thread only.
class PackageLine : public QObject {
    Q_OBJECT
public:
    explicit PackageLine(OpenOrder& order, QObject* parent = nullptr);
    ~PackageLine() override;

    QString text() const { return text_; }
    // Reads it now (after an action that is known to change it).
    void refresh();

signals:
    void textChanged(const QString& text);

private:
    std::unique_ptr<DbOP> db_;
    OpenOrder& order_;
    QString text_;
};
