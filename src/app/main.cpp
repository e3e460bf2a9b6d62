#include "StartUp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("chengfeng"));
    QApplication::setApplicationName(QStringLiteral("xuanpian"));
    StartUp::useChineseFont(app);
    return StartUp::run(app);
}
