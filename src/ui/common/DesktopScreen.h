#pragma once

// Screen::size() follows the desktop's primary screen. Called once the application object exists.
void useDesktopScreen();
