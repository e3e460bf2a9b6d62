#pragma once

class QCoreApplication;

namespace UiLanguage {
// Qt's own Chinese translation (standard dialogs, context menus, the print dialog), from the
// system's Qt translations. False when it is not installed; the program then runs with Qt's
// English for those texts.
bool installChinese(QCoreApplication& app);
} // namespace UiLanguage
