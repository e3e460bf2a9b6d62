/*
 * Turns the command-line options into a server data source entry and reads a password from the
 * terminal without echo. parse() takes the argument after the option as the address and the
 * argument after --user as the user name, and fills either the entry or a refusal; it never fills
 * both.
 */
#include "data/ServerOption.h"

#include <QRegularExpression>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace ServerOption {

Parsed parse(const QStringList& arguments, const QString& option) {
    Parsed p;
    const qsizetype s = arguments.indexOf(option);
    if (s < 0)
        return p;
    p.given = true;
    // When the option is the last argument this is empty, the pattern below fails, and the address
    // format is refused.
    const QString address = arguments.value(s + 1);
    const qsizetype u = arguments.indexOf(QStringLiteral("--user"));
    const QString user = u >= 0 ? arguments.value(u + 1) : QString();
    // host, an optional port, and the database: 192.168.1.20:5432/chengfeng
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:]+\\])(?::(\\d+))?/(\\w+)$"));
    // The host is a name of letters, digits, dots and hyphens, or a bracketed IPv6 address kept
    // with its brackets: "[::1]/chengfeng" gives host "[::1]", port 5432, database "chengfeng".
    const QRegularExpressionMatch m = form.match(address);
    if (!m.hasMatch()) {
        p.refusal = QStringLiteral("服务器地址格式应为 主机[:端口]/数据库，例如 192.168.1.20:5432/chengfeng");
        return p;
    }
    int port = 5432;
    if (!m.captured(2).isEmpty()) {
        bool ok = false;
        port = m.captured(2).toInt(&ok);
        // The pattern allows any number of digits: "99999" converts but is out of range, and a
        // longer run that overflows int leaves ok false.
        if (!ok || port < 1 || port > 65535) {
            p.refusal = QStringLiteral("端口必须是 1 到 65535 之间的整数！");
            return p;
        }
    }
    // "--user" given last yields an empty name, and "--user --server" would take the option itself
    // as the name; both are refused.
    if (user.isEmpty() || user.startsWith(QLatin1String("--"))) {
        p.refusal = QStringLiteral("请用 --user 给出数据库用户名！");
        return p;
    }
    p.entry.driver = QStringLiteral("QPSQL");
    p.entry.host = m.captured(1);
    p.entry.port = port;
    p.entry.database = m.captured(3);
    p.entry.user = user;
    return p;
}

QString askPassword(const QString& prompt) {
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    std::fflush(stderr);
    termios before{};
    // Echo is turned off only when stdin is a terminal whose settings can be read; piped input is
    // read as it comes.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
        // The Enter key was not echoed, so the prompt's line is ended here.
        std::fprintf(stderr, "\n");
    }
    return QString::fromLocal8Bit(line.c_str());
}

} // namespace ServerOption
