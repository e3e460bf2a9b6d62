#include "app/CommandLine.h"
#include "app/StartUp.h"

#include "app/BackupCommand.h"
#include "data/CopyToServer.h"
#include "ui/common/UiLanguage.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ui/common/DesktopScreen.h"

namespace {
// A window can be shown: a display to connect to, and not the offscreen platform. Asked before a
// QApplication is made, which would end the process without a display.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strncmp(platform, "offscreen", 9) == 0)
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
#else
    return true;
#endif
}
} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Help, version, a bad option and the working folder are settled before any window.
    const CommandLine::Parsed options = CommandLine::parse(arguments);
    QString folderRefusal;
    if (const std::optional<int> done = CommandLine::atStart(options, &folderRefusal)) {
        // Started from the menu, nobody reads standard error.
        const bool terminalCommand = options.has(QStringLiteral("--backup")) ||
                                     options.has(QStringLiteral("--restore")) || CopyToServer::requested(argc, argv);
        if (!folderRefusal.isEmpty() && !terminalCommand && displayAvailable()) {
            QApplication app(argc, argv);
            UiLanguage::installChinese(app);
            QApplication::setApplicationDisplayName(QStringLiteral("澄枫影楼选片伴侣"));
            StartUp::useChineseFont(app);
            StartUp::tellOnScreen(folderRefusal);
        }
        return *done;
    }
    // Backups are terminal commands too, run in the working folder --workdir chose.
    if (options.has(QStringLiteral("--backup")) || options.has(QStringLiteral("--restore"))) {
        QCoreApplication app(argc, argv);
        const BackupCommand::Outcome o =
            options.has(QStringLiteral("--backup"))
                ? BackupCommand::backup(options.value(QStringLiteral("--backup")))
                : BackupCommand::restore(options.value(QStringLiteral("--restore")), BackupCommand::askOnTerminal);
        std::fprintf(o.exitCode == 0 ? stdout : stderr, "%s\n", o.text.toLocal8Bit().constData());
        return o.exitCode;
    }
    // Copying the embedded file to a server is a terminal command: no window, so no screen needed.
    if (CopyToServer::requested(argc, argv)) {
        QCoreApplication app(argc, argv);
        return CopyToServer::fromCommandLine(app.arguments());
    }
    // The platform's file dialogs run inside this process and read file contents: see FileDialogs.h.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    useDesktopScreen();
    UiLanguage::installChinese(app);
    StartUp::useChineseLocale();
    // Message boxes without a caption show this; sign-in sets the program's title.
    QApplication::setApplicationDisplayName(QStringLiteral("澄枫影楼选片伴侣"));
    StartUp::useChineseFont(app);
    return StartUp::run(app, options);
}
