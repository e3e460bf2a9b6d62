#pragma once

// Screen::size() follows the screen the viewer opens on: the customer screen when one is connected
// and the customer is not at the counter (CustomerScreen::viewerScreen), else the desktop's primary
// screen. Called once the application object exists.
void useDesktopScreen();
