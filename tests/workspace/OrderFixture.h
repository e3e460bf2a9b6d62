/*
 * Builds one test order end to end: twelve categories, the order row, n photo rows written in one
 * transaction, image files in three folders, and a 1920 by 1080 main window. Tests either take the
 * order as opened or build their own window subclass with openIn, which repeats the same opening
 * steps. Helpers read list captions, select rows, choose a category silently and read photo
 * columns.
 */
#pragma once
#include "platform/Folders.h"
#include "data/Transaction.h"
#include "support/PhotoIds.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "ui/workspace/PhotoListView.h"
#include "ui/workspace/MainWindow.h"
#include "orders/PhotoModel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// An imported order of n photos (p00.jpg ...) with its three folders, opened in the workspace in
// icon mode like an import does. Categories "相册" (1), "放大" (2), ... "水晶" (12) exist.
struct OrderFixture {
    TestEnv env;
    ScriptedPrompter prompter;
    // Held by pointer so openIn can swap in a subclass; the destructor drops the window before any
    // other member goes.
    std::unique_ptr<MainWindow> w;
    QString id;
    QString little, copy, display;

    explicit OrderFixture(int n, bool open = true) {
        DbOP& db = env.db();
        const QStringList categories = {"相册", "放大", "摆台", "3", "4", "5", "6", "7", "8", "9", "10", "水晶"};
        for (const QString& c : categories)
            db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {c});
        const QDir work(Folders::workRoot());
        little = work.filePath(QStringLiteral("littlepic/张三"));
        copy = work.filePath(QStringLiteral("copypic/张三"));
        display = work.filePath(QStringLiteral("smallpic/张三"));
        for (const QString& f : {little, copy, display})
            QDir().mkpath(f);
        // littlepic 1 makes the order open in icon mode; filenum is the photo count.
        db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, filename, littlepicrote, copypicrote, "
                                  "relittlepicrote, filenum, littlepic) values ('1', '张三', '张三', ?, ?, ?, ?, 1)"),
                   {little, copy, display, QString::number(n)});
        id = QString::number(db.lastInsertId());
        {
            // All rows go in one transaction. picindex and picorder both equal i, and every photo
            // is picked and has a display copy.
            Transaction t(db);
            EXPECT_TRUE(t.began());
            for (int i = 0; i < n; ++i) {
                const QString name = photo(i);
                db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                          "picindex, picorder, isselect, isyasuo) values (?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                           {id, name, name, name, name, i, i});
            }
            EXPECT_TRUE(t.commit());
        }
        for (int i = 0; i < n; ++i) {
            const QString name = photo(i);
            // Even photos are 150 by 100 and odd ones 100 by 150, so orientation alternates from
            // photo to photo.
            Photos::write(QDir(little).filePath(name), i % 2 ? 100 : 150, i % 2 ? 150 : 100, i);
            // Copy and display files hold only a short text, "photo " plus the name, not image
            // data.
            for (const QString& f : {copy, display})
                Photos::write(QDir(f).filePath(name), QByteArray("photo ") + name.toUtf8());
        }
        // Built after the rows and files so that construction sees them; 1920 by 1080 is the first
        // MainLayout case.
        w = std::make_unique<MainWindow>();
        w->resize(1920, 1080);
        w->show();
        if (open)
            openSelection();
    }
    ~OrderFixture() { w.reset(); }

    // Two-digit zero padding: photo(3) is p03.jpg, so names sort in index order up to 99.
    static QString photo(int i) { return QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')); }
    // The record id of the photo named name now.
    qlonglong idOf(const QString& name) { return photoIdOf(env.db(), id, name); }

    void openSelection() {
        w->order().open(env.db(), id);
        w->ShowWorkspace();
        w->StartCountdown();
        w->workspace().openOrder();
        // Icons of the picked photos, matching littlepic 1; the results of open and StartCountdown
        // are not checked here.
        w->FillLeftIcons(true);
    }
    // The order opened in a main window of the test's own kind (one that scripts or records a window).
    template <class Window>
    Window& openIn() {
        // make_unique builds the new window before the assignment destroys the old one.
        w = std::make_unique<Window>();
        w->resize(1920, 1080);
        w->show();
        openSelection();
        // The static_cast holds because w was just made as a Window.
        return static_cast<Window&>(*w);
    }
    void chooseCategory(const QString& name) {
        // Blocks the box's signals so the window's category handlers do not run; a name that is
        // not found gives index -1, which clears the choice.
        const QSignalBlocker block(w->cbb_fenlei);
        w->cbb_fenlei->setCurrentIndex(w->cbb_fenlei->findText(name));
    }
    QStringList captions(PhotoListView* list) {
        QStringList c;
        for (int i = 0; i < list->count(); ++i)
            c << list->textAt(i);
        return c;
    }
    void select(PhotoListView* list, const QList<int>& rows) { list->selectRows(rows); }
    QString column(const QString& column, const QString& name) {
        // Matches by file name across all orders.
        const DbRows rows = env.db().query(QStringLiteral("select * from picsave where yname = ?"), {name});
        return rows.field(column);
    }
};
