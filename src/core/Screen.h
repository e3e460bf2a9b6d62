#pragma once
#include <QSize>

// The screen size that display copies, layout, fit, zoom and turns depend on.
namespace Screen {
// The primary screen's size unless a test set one.
QSize size();
void setSize(const QSize& s);
void reset();
} // namespace Screen
