/*
 * Keeps the tablet port and address in tablet.ini, in the folder of the data-source file. load
 * falls back to the default port unless the stored value parses as an integer that validPort
 * accepts.
 */
#include "serve/TabletSettings.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
QString file() {
    return QFileInfo(Folders::dataSourceFile()).dir().filePath(QStringLiteral("tablet.ini"));
}
} // namespace

TabletSettings TabletSettings::load() {
    QSettings s(file(), QSettings::IniFormat);
    TabletSettings t;
    bool ok = false;
    const int port = s.value(QStringLiteral("tablet/port")).toInt(&ok);
    // A missing or non-numeric entry, or a value such as 80 below 1024, leaves defaultPort.
    if (ok && validPort(port))
        t.port = port;
    t.address = s.value(QStringLiteral("tablet/address")).toString();
    return t;
}

bool TabletSettings::save() const {
    // The folder is made first so a missing folder does not fail the write; status() after sync
    // reports any write failure.
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QSettings s(file(), QSettings::IniFormat);
    s.setValue(QStringLiteral("tablet/port"), port);
    s.setValue(QStringLiteral("tablet/address"), address);
    s.sync();
    return s.status() == QSettings::NoError;
}
