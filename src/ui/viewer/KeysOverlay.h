#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>

// The keys of a window and what they do, drawn over it (F12 shows and hides it). It covers its
// parent and takes a click to go away; the parent hands it the keys it should treat.
class KeysOverlay : public QWidget {
    Q_OBJECT
public:
    using Rows = QList<QPair<QString, QString>>; // key, what it does

    explicit KeysOverlay(QWidget* parent);

    void setRows(const QString& title, const Rows& rows);
    const Rows& rows() const { return rows_; }
    QString title() const { return title_; }
    // Shows it over the area (the parent's coordinates), or hides it.
    void showOver(const QRect& area);
    void toggle(const QRect& area);
    // A key pressed in the window it covers: F12 calls toggleKeys; while shown, any key puts it away.
    // True when the key is used up (F12, and Esc that only put it away).
    bool takeKey(int key, const std::function<void()>& toggleKeys);

    // The viewer's keys; staff keys only outside customer mode.
    static Rows viewerRows(bool customerMode);
    static Rows workspaceRows(bool customerMode);
    static Rows compareRows();
    static QString compareTitle() { return QStringLiteral("对比按键说明"); }
    static QString viewerTitle() { return QStringLiteral("看片按键说明"); }
    static QString workspaceTitle() { return QStringLiteral("选片按键说明"); }
    static QString hint() { return QStringLiteral("按 F12 或点一下鼠标关闭此说明"); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QRect panelRect() const;

    QString title_;
    Rows rows_;
};
