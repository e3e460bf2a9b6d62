#pragma once
#include "data/DataSource.h"

#include <QString>
#include <functional>
#include <memory>

class DbOP;
class Prompter;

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

// Start-up found the server unreachable (`why` says how): shows it, offers the server window
// (`openWindow` shows it and returns true after a save). True when start-up should try again.
bool offerAtStart(Prompter& p, const QString& why, const std::function<bool()>& openWindow);

// Start-up's connection through "chengfeng". A server that cannot be reached is offered to be set
// anew instead of ending the program: `again` after a save, neither when the user gave up. The
// embedded file's failure is thrown as before (DbOpenError).
struct StartConnection {
    std::unique_ptr<DbOP> db;
    bool again = false;
};
StartConnection connectAtStart(Prompter& p, const std::function<bool()>& openWindow);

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
