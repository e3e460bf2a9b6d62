#include "StartUp.h"

#include "core/UiLanguage.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The platform's file dialogs run inside this process and read file contents: see FileDialogs.h.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    UiLanguage::installChinese(app);
    QApplication::setOrganizationName(QStringLiteral("chengfeng"));
    QApplication::setApplicationName(QStringLiteral("xuanpian"));
    // Message boxes without a caption show this; sign-in sets the program's title.
    QApplication::setApplicationDisplayName(QStringLiteral("澄枫影楼选片伴侣"));
    StartUp::useChineseFont(app);
    return StartUp::run(app);
}
