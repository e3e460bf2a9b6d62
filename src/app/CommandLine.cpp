/*
 * Checks the command line against a single option table, builds the help and version texts from
 * that table, and settles the working folder before any window opens. parse records known options
 * with their values, skips Qt's own options, and keeps only the first refusal. atStart then acts
 * in a fixed order: refusal, --help, --version, and finally the working folder. The folder must be
 * creatable and writable, and it becomes the current directory. It comes from --workdir, else from
 * an installed program's data folder, else from the folder the program was started in.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>

#ifndef XP_VERSION
// Used when the build defines no version, so versionText still has something to show.
#define XP_VERSION "0"
#endif

namespace {

// Qt reads these itself (with one dash or two); the ones that take a value take the next argument.
const QStringList qtValueOptions = {
    QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("style"),          QStringLiteral("stylesheet"),
    QStringLiteral("session"),   QStringLiteral("display"),            QStringLiteral("geometry"),
};
// Qt switches take no value, so only the switch itself is skipped.
const QStringList qtSwitches = {QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                QStringLiteral("sync"), QStringLiteral("widgetcount")};

// Options whose values are checked where they are used, with their own messages.
const QStringList checkedElsewhere = {QStringLiteral("--server"), QStringLiteral("--user"),
                                      QStringLiteral("--copy-to-server")};

const CommandLine::Option* find(const QString& name) {
    for (const CommandLine::Option& o : CommandLine::options())
        if (o.name == name)
            return &o;
    // Searches the table in order and returns nullptr for any name not in it; parse then checks
    // such a name against Qt's options.
    return nullptr;
}

// Columns a text takes on a terminal: Chinese characters take two.
int columns(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x2E80 ? 2 : 1;
    return n;
}

// The program file lies beside share/applications/xuanpian.desktop: the package's layout (and
// `cmake --install`'s), never a build folder's.
bool installed() {
    // On Linux /proc/self/exe names the running binary; if it cannot be resolved the path is empty
    // and the program counts as not installed.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty())
        return false;
    const QString dir = QFileInfo(exe).absolutePath();
    return QFileInfo::exists(dir + QStringLiteral("/../share/applications/xuanpian.desktop"));
}

QString dataFolder() {
    // The path depends on the application name, which atStart sets before this is read.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void say(FILE* to, const QString& text) {
    // Converted to the local 8-bit encoding for the terminal, and flushed at once because the
    // program may exit right after.
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

namespace CommandLine {

const std::vector<Option>& options() {
    // Built on the first call and kept for the program's life; find returns pointers into it.
    static const std::vector<Option> table = {
        {QStringLiteral("--help"), QString(), QStringLiteral("显示本帮助后退出（也可用 -h）")},
        {QStringLiteral("--version"), QString(), QStringLiteral("显示版本后退出")},
        {QStringLiteral("--workdir"), QStringLiteral("目录"),
         QStringLiteral("在该工作文件夹中运行，数据库 chengfeng.db 放在其中（没有则创建）")},
        {QStringLiteral("--import-root"), QStringLiteral("目录"),
         QStringLiteral("导片路径尚未设置时，把它设为该目录")},
        {QStringLiteral("--backup"), QStringLiteral("文件"),
         QStringLiteral("把本机数据库备份到该文件后退出（程序运行时也可以）")},
        {QStringLiteral("--restore"), QStringLiteral("文件"),
         QStringLiteral("检查并确认后用该备份恢复本机数据库，然后退出（须先退出程序）")},
        {QStringLiteral("--server"), QStringLiteral("主机[:端口]/数据库"),
         QStringLiteral("使用数据库服务器，与 --user 一起用；密码在终端输入")},
        {QStringLiteral("--user"), QStringLiteral("用户名"), QStringLiteral("数据库服务器的用户名")},
        {QStringLiteral("--copy-to-server"), QStringLiteral("主机[:端口]/数据库"),
         QStringLiteral("把工作文件夹中的 chengfeng.db 复制到空的服务器数据库后退出，与 --user 一起用")},
    };
    return table;
}

Parsed parse(const QStringList& arguments) {
    Parsed p;
    // Only the first refusal is kept, so the message names the earliest problem.
    const auto refuse = [&p](const QString& why) {
        if (p.refusal.isEmpty())
            p.refusal = why;
    };
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        const QString name = arg == QLatin1String("-h") ? QStringLiteral("--help") : arg;
        if (const Option* o = find(name)) {
            QString value;
            if (!o->value.isEmpty()) {
                // An argument starting with "--" is treated as the next option, not a value:
                // "--workdir --help" reports a missing 目录. A single-dash argument is still taken
                // as a value.
                const bool present = i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"));
                if (present)
                    value = arguments[++i];
                else if (!checkedElsewhere.contains(name))
                    refuse(QStringLiteral("选项 %1 后面缺少%2。").arg(name, o->value));
                // A folder or file is taken from where the program was started, before --workdir moves it.
                if (present && (o->value == QStringLiteral("目录") || o->value == QStringLiteral("文件")))
                    value = QFileInfo(value).absoluteFilePath();
            }
            // A repeated option replaces the earlier value.
            p.given.insert(name, value);
            continue;
        }
        if (arg.startsWith(QLatin1Char('-'))) {
            // Strips one or two dashes and everything from "=" on, so "-style=fusion" and "--style
            // fusion" both give "style".
            const QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
            if (qtValueOptions.contains(bare)) {
                // Without "=", Qt's value is the next argument, which is skipped.
                if (!arg.contains(QLatin1Char('=')))
                    ++i;
                continue;
            }
            if (qtSwitches.contains(bare))
                continue;
            refuse(QStringLiteral("未知的选项：%1").arg(arg));
            continue;
        }
        // The program takes no positional arguments.
        refuse(QStringLiteral("多余的参数：%1").arg(arg));
    }
    return p;
}

QString helpText() {
    QStringList lines = {QStringLiteral("用法：xuanpian [选项]"),
                         QStringLiteral("澄枫选片软件：影楼选片柜台的程序。"), QString(), QStringLiteral("选项：")};
    // A head up to 32 columns keeps its help on the same line. "  --server 主机[:端口]/数据库" takes 29
    // columns and stays on one line. "  --copy-to-server 主机[:端口]/数据库" takes 37, so its help goes
    // on the next line, indented 34.
    const int width = 34;
    for (const Option& o : options()) {
        const QString head = QStringLiteral("  ") + o.name + (o.value.isEmpty() ? QString() : QLatin1Char(' ') + o.value);
        const int used = columns(head);
        if (used + 2 <= width)
            lines.append(head + QString(width - used, QLatin1Char(' ')) + o.help);
        else
            lines << head << QString(width, QLatin1Char(' ')) + o.help;
    }
    const QString folder = defaultWorkingFolder();
    lines << QString()
          << QStringLiteral("不给 --workdir 时的工作文件夹：%1")
                 .arg(folder.isEmpty() ? QStringLiteral("启动程序时所在的文件夹") : QDir::toNativeSeparators(folder));
    return lines.join(QLatin1Char('\n'));
}

QString versionText() {
    return QStringLiteral("澄枫选片 xuanpian %1").arg(QStringLiteral(XP_VERSION));
}

QString defaultWorkingFolder() {
    return installed() ? dataFolder() : QString();
}

QString cannotCreateText(const QString& folder) {
    return QStringLiteral("无法创建工作文件夹 %1，请换一个文件夹。").arg(QDir::toNativeSeparators(folder));
}

QString cannotWriteText(const QString& folder) {
    return QStringLiteral("工作文件夹 %1 无法写入，请检查权限或换一个文件夹。").arg(QDir::toNativeSeparators(folder));
}

std::optional<int> atStart(const Parsed& parsed, QString* folderRefusal) {
    // Set before defaultWorkingFolder is read, because the data folder depends on the application
    // name.
    QCoreApplication::setApplicationName(QStringLiteral("xuanpian"));
    if (!parsed.refusal.isEmpty()) {
        say(stderr, parsed.refusal + QStringLiteral("\n用 xuanpian --help 查看可用的选项。"));
        // Exit code 2 for an unusable command line or working folder; 0 after help or version.
        return 2;
    }
    if (parsed.has(QStringLiteral("--help"))) {
        say(stdout, helpText());
        return 0;
    }
    if (parsed.has(QStringLiteral("--version"))) {
        say(stdout, versionText());
        return 0;
    }
    const QString folder =
        parsed.has(QStringLiteral("--workdir")) ? parsed.value(QStringLiteral("--workdir")) : defaultWorkingFolder();
    // The folder the program is started in is checked too: nothing falls back to another folder.
    const QString absolute = QFileInfo(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath();
    // mkpath also succeeds for a folder that already exists; isDir rejects a path that is not a
    // folder.
    if (!QDir().mkpath(absolute) || !QFileInfo(absolute).isDir()) {
        say(stderr, cannotCreateText(absolute));
        if (folderRefusal)
            *folderRefusal = cannotCreateText(absolute);
        return 2;
    }
    // A file made and removed: permission bits say nothing for root or a read-only mount.
    QTemporaryFile probe(QDir(absolute).filePath(QStringLiteral(".xuanpian-XXXXXX")));
    // The probe file is removed when probe goes out of scope. setCurrent makes later relative
    // paths, such as the database file's, resolve inside the folder.
    if (!probe.open() || !QDir::setCurrent(absolute)) {
        say(stderr, cannotWriteText(absolute));
        if (folderRefusal)
            *folderRefusal = cannotWriteText(absolute);
        return 2;
    }
    // nullopt means the program goes on to start its windows.
    return std::nullopt;
}

} // namespace CommandLine
