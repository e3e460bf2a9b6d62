#pragma once
#include <QColor>
#include <QLabel>

// A caption over a photo: its text filled in one colour with a dark outline, so it reads over
// any photo, red and green ones included. Plain text only; text()/setText() as any QLabel. A line
// wider than the label ends in "…".
class OutlinedLabel : public QLabel {
    Q_OBJECT
public:
    explicit OutlinedLabel(const QColor& fill, QWidget* parent = nullptr);

    QColor fill() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Pixels of outline around each glyph.
    static constexpr int Outline = 2;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor fill_;
};
