/*
 * Loads Qt's Chinese translation at most once: the static pointer makes later calls return true at
 * once, and a translator that fails to load or install is deleted.
 */
#include "ui/common/UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace UiLanguage {

bool installChinese(QCoreApplication& app) {
    static QTranslator* qt = nullptr;
    if (qt)
        return true;
    auto* t = new QTranslator(&app);
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    qt = t;
    return true;
}

} // namespace UiLanguage
