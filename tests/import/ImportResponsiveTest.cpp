#include "orders/ImportCopier.h"
#include "orders/ImportDb.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportDialog.h"
#include "orders/DisplayCopyWorker.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "ui/workspace/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The window thread's event loop as seen from another thread: a zero timer counts its turns and
// notes, while a step off the window thread waits for it, whether the progress bar is shown.
struct WindowTurns {
    std::atomic<int> turns{0};
    std::atomic<bool> stepWaiting{false};
    std::atomic<bool> progressShown{false};
    QTimer timer;

    explicit WindowTurns(const MainWindow& w) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &w] {
            if (stepWaiting)
                progressShown = w.sprgrsbr1->isVisible();
            ++turns;
        });
        timer.start();
    }

    // What a step saw of the window thread while it waited.
    struct Seen {
        const char* step;
        bool offWindowThread = false;
        bool windowTurned = false;
        bool progressShown = false;
    };
    std::mutex mutex;
    std::vector<Seen> seen;

    // Called by a step: waits (on the step's thread) until the window thread has turned its event
    // loop twice, so the window thread is not waiting for the step. The bound only ends a test that
    // failed: a window thread that waited for the step never turns.
    void stepWaits(const char* step) {
        Seen s{step};
        s.offWindowThread = QThread::currentThread() != qApp->thread();
        if (s.offWindowThread) {
            progressShown = false;
            stepWaiting = true;
            const int from = turns;
            for (int i = 0; i < 60000 && turns < from + 2; ++i)
                QThread::msleep(1);
            s.windowTurned = turns >= from + 2;
            stepWaiting = false;
            s.progressShown = progressShown;
        }
        std::lock_guard lock(mutex);
        seen.push_back(s);
    }
};

} // namespace

// Importing many photos, the window thread keeps turning its event loop (the window is painted)
// while the source folder is listed and the order stored, while the photos are copied and while
// the order is marked ready; the progress bar is shown all the while and moves with the copies.
TEST(ImportResponsive, TheWindowThreadTurnsThroughEveryStepOfALargeImport) {
    constexpr int photos = 400;
    TestEnv env;
    ScriptedPrompter prompter;
    MainWindow w;
    w.show();
    const QString src = QDir(env.root()).filePath(QStringLiteral("导片/大单"));
    QDir().mkpath(src);
    const QByteArray jpeg = Photos::jpeg(64, 48);
    for (int i = 0; i < photos; ++i)
        ASSERT_TRUE(Photos::write(
            QDir(src).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), jpeg));

    ImportDialog dlg(w, &w);
    dlg.LoadDefaults(&w.mainDb());
    dlg.show();
    dlg.edt_num->setText(QStringLiteral("L400"));
    dlg.edt_name->setText(QStringLiteral("大单"));
    dlg.cbb_xingbie->setCurrentIndex(1);
    dlg.edt_rot->setText(src);
    prompter.answers = {true, false};

    WindowTurns window(w);
    // Which database steps ran, in order: listing and storing the order, marking it ready.
    int dbSteps = 0;
    ImportDb::connectionOpened = [&](DbOP&) { window.stepWaits(dbSteps++ == 0 ? "store" : "ready"); };
    ImportCopier::photoHandled = [&](int index) {
        if (index == photos / 2)
            window.stepWaits("copy");
    };
    std::vector<int> progress;
    QObject::connect(w.sprgrsbr1, &QProgressBar::valueChanged, w.sprgrsbr1, [&](int v) { progress.push_back(v); });
    int turnsAtQuestion = -1;
    prompter.whileAsking = [&](const QString& text) {
        if (text == ImportRun::confirmText())
            turnsAtQuestion = window.turns;
    };

    QSignalSpy done(&dlg, &ImportDialog::importFinished);
    dlg.btn_ok->click();
    // The click returned before the order was stored: nothing was asked yet.
    const int turnsAtClick = window.turns;
    EXPECT_EQ(turnsAtQuestion, -1);
    EXPECT_TRUE(w.sprgrsbr1->isVisible());
    ASSERT_TRUE(done.wait(120000));
    ImportDb::connectionOpened = nullptr;
    ImportCopier::photoHandled = nullptr;
    ASSERT_EQ(done.takeFirst().at(0).toInt(), photos);
    EXPECT_GT(turnsAtQuestion, turnsAtClick);

    std::lock_guard lock(window.mutex);
    ASSERT_EQ(window.seen.size(), 3u);
    const char* order[] = {"store", "copy", "ready"};
    for (size_t i = 0; i < 3; ++i) {
        const WindowTurns::Seen& s = window.seen[i];
        EXPECT_STREQ(s.step, order[i]);
        EXPECT_TRUE(s.offWindowThread) << s.step;
        EXPECT_TRUE(s.windowTurned) << s.step;
        EXPECT_TRUE(s.progressShown) << s.step;
    }
    // The bar moved with the copies, and is gone at the end.
    int between = 0;
    for (size_t i = 0; i < progress.size(); ++i) {
        if (progress[i] > 0 && progress[i] < 100)
            ++between;
        if (i > 0 && progress[i] != 0) {
            EXPECT_GE(progress[i], progress[i - 1]);
        }
    }
    EXPECT_GT(between, 1);
    EXPECT_FALSE(w.sprgrsbr1->isVisible());
    EXPECT_TRUE(w.isEnabled());
    const DbRows stored = env.db().query(QStringLiteral("select filenum, importstate from customerinfo"));
    EXPECT_EQ(stored.field(QStringLiteral("filenum")), QString::number(photos));
    EXPECT_EQ(stored.intField(QStringLiteral("importstate")), 0);
    w.displayCopyWorker->waitIdle();
}
