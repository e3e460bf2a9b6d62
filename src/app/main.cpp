#include "StartUp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("chengfeng"));
    QApplication::setApplicationName(QStringLiteral("xuanpian"));
    // Message boxes without a caption show this; sign-in sets the program's title.
    QApplication::setApplicationDisplayName(QStringLiteral("澄枫影楼选片伴侣"));
    StartUp::useChineseFont(app);
    return StartUp::run(app);
}
