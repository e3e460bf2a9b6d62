/*
 * A help panel of key names and what they do, drawn over a parent window. The parent fills it with
 * setRows, usually from one of the three static row sets. It shows it with showOver or toggle over
 * an area in the parent's coordinates, and passes its key presses through takeKey first. panelRect
 * sizes a centred panel with the same fonts paintEvent draws with, so the two must stay in step.
 * Any mouse press hides it.
 */
#include "ui/viewer/KeysOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// The panel's padding, the vertical space added to each row and the space between the key column
// and the description column, all in pixels.
constexpr int Pad = 28;
constexpr int RowGap = 10;
constexpr int ColumnGap = 36;

// Each of the three fonts starts from the widget's font and changes only size and weight.
// panelRect and paintEvent both build them, so a change here resizes the panel and its text
// together.
QFont titleFont(QFont f) {
    f.setPixelSize(26);
    f.setBold(true);
    return f;
}
QFont rowFont(QFont f) {
    f.setPixelSize(20);
    return f;
}
QFont keyFont(QFont f) {
    f.setPixelSize(20);
    f.setBold(true);
    return f;
}
} // namespace

KeysOverlay::KeysOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keysOverlay"));
    // The overlay must receive clicks itself, since a press anywhere over it is what hides it.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

void KeysOverlay::setRows(const QString& title, const Rows& rows) {
    title_ = title;
    rows_ = rows;
    update();
}

void KeysOverlay::showOver(const QRect& area) {
    setGeometry(area);
    show();
    raise();
}

void KeysOverlay::toggle(const QRect& area) {
    if (isVisible())
        hide();
    else
        showOver(area);
}

// F12 is handled whether or not the overlay is shown. While it is shown, any other key hides it,
// but only Esc counts as used up, so Space, for example, both hides the panel and still reaches
// the window underneath. While it is hidden, only F12 is taken.
bool KeysOverlay::takeKey(int key, const std::function<void()>& toggleKeys) {
    if (key == Qt::Key_F12) {
        toggleKeys();
        return true;
    }
    if (!isVisible())
        return false;
    // Esc only puts the keys away, so it does not also close the window under them.
    hide();
    return key == Qt::Key_Escape;
}

KeysOverlay::Rows KeysOverlay::viewerRows(bool customerMode) {
    Rows r{
        {QStringLiteral("空格 / → / ↓"), QStringLiteral("下一张")},
        {QStringLiteral("← / ↑"), QStringLiteral("上一张")},
        {QStringLiteral("Home / End"), QStringLiteral("第一张 / 最后一张")},
        {QStringLiteral("S"), QStringLiteral("选中这张照片")},
        {QStringLiteral("Delete"), QStringLiteral("取消选中（照片恢复原名）")},
        {QStringLiteral("C"), QStringLiteral("与下一张并排对比（最多4张）")},
        {QStringLiteral("+ / - / 鼠标滚轮"), QStringLiteral("放大 / 缩小")},
        {QStringLiteral("拖动鼠标"), QStringLiteral("移动放大的照片")},
        {QStringLiteral("B"), QStringLiteral("黑白查看")},
        {QStringLiteral("L / R"), QStringLiteral("向左 / 向右转")},
        {QStringLiteral("N"), QStringLiteral("恢复原样")},
        {QStringLiteral("F7"), QStringLiteral("幻灯片播放，按任意键停止")},
    };
    // F1 and F8 are staff actions, so they are listed only outside customer mode.
    if (!customerMode) {
        r << QPair<QString, QString>{QStringLiteral("F1"), QStringLiteral("产品和修片项目")};
        r << QPair<QString, QString>{QStringLiteral("F8"), QStringLiteral("删除修片项目")};
    }
    // F12 and Esc always end the list, after any staff rows.
    r << QPair<QString, QString>{QStringLiteral("F12"), QStringLiteral("显示 / 隐藏按键说明")};
    r << QPair<QString, QString>{QStringLiteral("Esc"), QStringLiteral("返回")};
    return r;
}

KeysOverlay::Rows KeysOverlay::workspaceRows(bool customerMode) {
    Rows r{
        {QStringLiteral("双击照片"), QStringLiteral("全屏看片")},
        {QStringLiteral("拖到右边"), QStringLiteral("归入所选的放大类型")},
        {QStringLiteral("拖回左边"), QStringLiteral("从放大类型中取回")},
        {QStringLiteral("Ctrl / Shift + 单击"), QStringLiteral("选多张照片")},
        {QStringLiteral("C"), QStringLiteral("并排对比选中的2至4张照片")},
        {QStringLiteral("X / 右键"), QStringLiteral("对比所选照片的相似照片")},
        {QStringLiteral("F2"), QStringLiteral("显示已选照片")},
        {QStringLiteral("F3"), QStringLiteral("显示未选照片")},
        {QStringLiteral("F4"), QStringLiteral("打乱顺序")},
        {QStringLiteral("F5"), QStringLiteral("图标 / 缩略图")},
        {QStringLiteral("F6"), QStringLiteral("恢复导入顺序")},
    };
    if (!customerMode)
        r << QPair<QString, QString>{QStringLiteral("H"), QStringLiteral("查看并恢复隐藏的模糊照片")};
    if (!customerMode)
        r << QPair<QString, QString>{QStringLiteral("F8"), QStringLiteral("平板选片（在平板或手机上选片）")};
    // The F9 row is worded by mode: leaving customer mode in it, entering it outside it.
    r << QPair<QString, QString>{QStringLiteral("F9"),
                                 customerMode ? QStringLiteral("退出顾客模式（工作人员输入密码）")
                                              : QStringLiteral("进入顾客模式")};
    r << QPair<QString, QString>{QStringLiteral("F12"), QStringLiteral("显示 / 隐藏按键说明")};
    return r;
}

KeysOverlay::Rows KeysOverlay::compareRows() {
    return {
        {QStringLiteral("1 / 2 / 3 / 4"), QStringLiteral("选择第几张（鼠标所在的也算选中）")},
        {QStringLiteral("S"), QStringLiteral("选中这张照片")},
        {QStringLiteral("Delete"), QStringLiteral("取消选中（照片恢复原名）")},
        {QStringLiteral("F"), QStringLiteral("归入主窗口所选的放大类型")},
        {QStringLiteral("B"), QStringLiteral("黑白查看 / 恢复彩色")},
        {QStringLiteral("+ / - / 鼠标滚轮"), QStringLiteral("所有照片一起放大 / 缩小")},
        {QStringLiteral("拖动鼠标"), QStringLiteral("所有照片一起移动")},
        {QStringLiteral("N"), QStringLiteral("全部恢复原样")},
        {QStringLiteral("C"), QStringLiteral("再加入下一张（最多4张）")},
        {QStringLiteral("PgUp / PgDn"), QStringLiteral("相似照片翻页")},
        {QStringLiteral("F12"), QStringLiteral("显示 / 隐藏按键说明")},
        {QStringLiteral("Esc"), QStringLiteral("返回")},
    };
}

// The width is the widest of three things, plus padding on both sides: key column plus gap plus
// description column, the title, or the hint. With a widest key of 100 and a widest description of
// 200 pixels, that gives 100 + 36 + 200 + 2 * 28 = 392. The height stacks padding, title, two
// gaps, one line per row, a gap, the hint and padding.
QRect KeysOverlay::panelRect() const {
    const QFontMetrics tf(titleFont(font()));
    const QFontMetrics rf(rowFont(font()));
    const QFontMetrics kf(keyFont(font()));
    int keyW = 0, textW = 0;
    for (const auto& row : rows_) {
        keyW = std::max(keyW, kf.horizontalAdvance(row.first));
        textW = std::max(textW, rf.horizontalAdvance(row.second));
    }
    const int lineH = std::max(rf.height(), kf.height()) + RowGap;
    const int w = std::max({keyW + ColumnGap + textW, tf.horizontalAdvance(title_), rf.horizontalAdvance(hint())}) +
                  2 * Pad;
    const int h = Pad + tf.height() + 2 * RowGap + static_cast<int>(rows_.size()) * lineH + RowGap + rf.height() + Pad;
    // The panel is clamped to the overlay's own size and then centred in it.
    QRect r(0, 0, std::min(w, width()), std::min(h, height()));
    r.moveCenter(rect().center());
    return r;
}

void KeysOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A translucent black layer dims the whole covered window around the panel.
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    const QRect panel = panelRect();
    p.setPen(QPen(QColor(0xf0, 0xc0, 0x60), 2));
    p.setBrush(QColor(20, 24, 32, 235));
    p.drawRoundedRect(panel, 12, 12);

    const QFont tf = titleFont(font()), rf = rowFont(font()), kf = keyFont(font());
    const QFontMetrics rfm(rf), kfm(kf), tfm(tf);
    // The key column width is measured again exactly as in panelRect, so the keys right-align
    // against the same edge the panel width was computed from.
    int keyW = 0;
    for (const auto& row : rows_)
        keyW = std::max(keyW, kfm.horizontalAdvance(row.first));
    const int lineH = std::max(rfm.height(), kfm.height()) + RowGap;

    int y = panel.top() + Pad;
    p.setFont(tf);
    p.setPen(QColor(0xf0, 0xc0, 0x60));
    p.drawText(QRect(panel.left(), y, panel.width(), tfm.height()), Qt::AlignHCenter | Qt::AlignVCenter, title_);
    y += tfm.height() + 2 * RowGap;
    const int keyX = panel.left() + Pad;
    const int textX = keyX + keyW + ColumnGap;
    for (const auto& row : rows_) {
        p.setFont(kf);
        p.setPen(QColor(0xff, 0xe0, 0x90));
        p.drawText(QRect(keyX, y, keyW, lineH), Qt::AlignRight | Qt::AlignVCenter, row.first);
        p.setFont(rf);
        p.setPen(Qt::white);
        // Descriptions are left-aligned and run from the text column to the panel's right padding.
        p.drawText(QRect(textX, y, panel.right() - Pad - textX, lineH), Qt::AlignLeft | Qt::AlignVCenter, row.second);
        y += lineH;
    }
    y += RowGap;
    p.setFont(rf);
    p.setPen(QColor(0xb0, 0xb8, 0xc8));
    p.drawText(QRect(panel.left(), y, panel.width(), rfm.height()), Qt::AlignHCenter | Qt::AlignVCenter, hint());
}

void KeysOverlay::mousePressEvent(QMouseEvent* e) {
    // Accepted so the press does not also reach the parent beneath.
    hide();
    e->accept();
}
