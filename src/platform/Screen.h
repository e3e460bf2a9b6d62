#pragma once
#include <QSize>
#include <functional>

// The screen size that display copies, layout, fit, zoom and turns depend on.
namespace Screen {
// The size a test set, else the source's (the desktop's primary screen once the windows' layer
// installed it), else 1366 x 768.
QSize size();
void setSize(const QSize& s);
void reset();
// Where the size comes from when no test set one. Qt Core cannot see screens, so the window layer
// installs this at start-up (useDesktopScreen in ui/common/DesktopScreen.h).
void setSource(std::function<QSize()> source);
} // namespace Screen
