/*
 * Parses an optional seed and a folder, writes the demo shoot there and prints the count or the
 * first failure.
 */
#include "DemoShoot.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// xp-demoshoot [--seed N] FOLDER: writes the demo shoot's photos into FOLDER.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint32 seed = 2026;
    // --seed is accepted only as the first of exactly three arguments; any other shape falls
    // through to the single-folder check.
    if (args.size() == 3 && args[0] == QLatin1String("--seed")) {
        bool ok = false;
        seed = args[1].toUInt(&ok);
        // A non-numeric seed clears the arguments, so the usage message is printed.
        if (!ok)
            args.clear();
        else
            args = args.mid(2);
    }
    // Exits with 2 for bad usage, 1 for a write failure and 0 on success.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "用法：xp-demoshoot [--seed 数字] 文件夹\n");
        return 2;
    }
    const DemoShoot::Result r = DemoShoot::write(args[0], seed);
    if (!r.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", r.failure.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d 张样片已写入 %s\n", r.written, QDir::toNativeSeparators(args[0]).toLocal8Bit().constData());
    return 0;
}
