#pragma once
#include "data/DataSource.h"

#include <QString>
#include <memory>

class DbOP;

// Choosing the database of the data source "chengfeng": the embedded file or a studio's server.
// Plain code behind the window ServerSettingsDialog and start-up.
namespace ServerSettings {

// What the window's boxes hold, as typed.
struct Fields {
    bool server = false; // "数据库服务器"; false for "本机数据库文件"
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;
};

// Why the fields cannot be used; empty when they can. The embedded file needs none of them.
QString refusal(const Fields& f);
// The entry the fields describe (call after refusal() came back empty).
DataSourceEntry entryOf(const Fields& f);
// The window's boxes filled from a registered entry (an embedded one gives the defaults).
Fields fieldsOf(const DataSourceEntry& e);

// How long a connection attempt waits for the server before it gives up.
using DataSource::connectTimeoutSeconds;
// Opens and closes a connection with the entry's values. Empty on success, otherwise the text the
// user is shown (host, port and what to check). Blocks for at most about connectTimeoutSeconds;
// may run on any thread.
QString tryConnect(const DataSourceEntry& e);

// Replaces the entry "chengfeng": a server entry as given, or the working folder's database file.
// False when the entry file could not be written; the text then says why.
bool write(const DataSourceEntry& e, QString* why);

// Start-up's connection through "chengfeng": the connection, or without one why the server cannot
// be reached (start-up offers the server window then, ServerSettingsDialog::connectAtStart). The
// embedded file's failure is thrown as before (DbOpenError).
struct StartConnection {
    std::unique_ptr<DbOP> db;
    QString unreachable;
};
StartConnection connectAtStart();

inline QString windowTitle() {
    return QStringLiteral("数据库服务器");
}
inline QString offerText(const QString& why) {
    return why + QStringLiteral("\n\n是否打开数据库服务器设置？");
}
inline QString connectedText() {
    return QStringLiteral("连接成功");
}
inline QString savedText() {
    return QStringLiteral("数据库设置已保存，程序将重新连接数据库。");
}
inline QString notSavedText(const QString& why) {
    return why + QStringLiteral("\n\n设置未保存。");
}
inline QString caption() {
    return QStringLiteral("提示");
}
inline QString warningCaption() {
    return QStringLiteral("警告！");
}

} // namespace ServerSettings
