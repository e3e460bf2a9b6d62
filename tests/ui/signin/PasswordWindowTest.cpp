/*
 * Drives the change-password dialog against a test database that holds one account, and reads
 * every message it shows from the scripted prompter. Each test builds a fresh PasswordWindow,
 * types the old, new and confirmation passwords through change, and clicks the confirm button
 * once. It then checks the recorded texts and captions, which boxes were emptied, whether the
 * dialog stayed open and what Accounts::verify now reports. Failing writes come from refusing
 * updates of userinfo or from holding a WriteLock.
 */
#include "orders/Accounts.h"
#include "ui/signin/PasswordDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Members are built in declaration order, so the database and the prompter exist before the dialog
// and are destroyed after it.
struct PasswordWindow {
    TestEnv env;
    ScriptedPrompter prompter;
    PasswordDialog w;
    PasswordWindow() {
        // The stored password holds a single quote, so every later verify also checks that quotes
        // are stored and compared as plain text.
        Accounts::create(env.db(), QStringLiteral("小王"), QStringLiteral("old'pw"), false);
        w.userName = QStringLiteral("小王");
        w.SetDatabase(&env.db());
        w.show();
    }
    // All three boxes are set before the single click, and an empty string leaves that box empty.
    void change(const QString& old, const QString& n1, const QString& n2) {
        w.edt_ForPsw->setText(old);
        w.edt_ChgPsw1->setText(n1);
        w.edt_ChgPsw2->setText(n2);
        w.suiButton1->click();
    }
};
} // namespace

TEST(PasswordWindow, RefusalsInTheirOrder) {
    struct Case {
        QString old, n1, n2, text, caption;
    };
    const QString warn = QStringLiteral("警告！");
    // The expected text is the first refusal in checking order. A missing old password wins even
    // when every box is empty, and only that refusal uses the 提示！ caption instead of the warning
    // one.
    const std::vector<Case> cases = {
        {"", "a", "a", "  请输入原密码！", "提示！"},
        {"", "", "", "  请输入原密码！", "提示！"},
        {"old'pw", "", "a", "  请输入新密码！", warn},
        {"old'pw", "a", "", "  请输入确认密码！", warn},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row, so no message or stored change carries over into the next
        // case.
        PasswordWindow p;
        p.change(c.old, c.n1, c.n2);
        ASSERT_EQ(p.prompter.shown.size(), 1u) << c.text;
        EXPECT_EQ(p.prompter.shown[0].text, c.text);
        EXPECT_EQ(p.prompter.shown[0].caption, c.caption);
        EXPECT_TRUE(p.w.isVisible());
    }
}

TEST(PasswordWindow, DifferentNewPasswordsEmptyBothNewBoxes) {
    PasswordWindow p;
    p.change(QStringLiteral("old'pw"), QStringLiteral("新1"), QStringLiteral("新2"));
    EXPECT_EQ(p.prompter.texts(), QStringList{QStringLiteral("   两次密码不一致！")});
    EXPECT_EQ(p.prompter.shown[0].caption, QStringLiteral("警告！"));
    // A mismatch empties only the two new-password boxes and leaves the typed old password in
    // place.
    EXPECT_EQ(p.w.edt_ForPsw->text(), QStringLiteral("old'pw"));
    EXPECT_TRUE(p.w.edt_ChgPsw1->text().isEmpty());
    EXPECT_TRUE(p.w.edt_ChgPsw2->text().isEmpty());
}

TEST(PasswordWindow, WrongOldPasswordEmptiesTheOldBox) {
    PasswordWindow p;
    // An old password made of quotes and a condition must match nothing, and the verify at the end
    // shows the stored password is unchanged.
    p.change(QStringLiteral("x' or '1'='1"), QStringLiteral("n"), QStringLiteral("n"));
    EXPECT_EQ(p.prompter.texts(), QStringList{QStringLiteral(" 密码错误！")});
    EXPECT_EQ(p.prompter.shown[0].caption, QStringLiteral("警告！"));
    EXPECT_TRUE(p.w.edt_ForPsw->text().isEmpty());
    EXPECT_TRUE(p.w.isVisible());
    EXPECT_EQ(Accounts::verify(p.env.db(), QStringLiteral("小王"), QStringLiteral("old'pw")), Accounts::Check::Match);
}

TEST(PasswordWindow, ChangeTakesEffectAtTheNextSignIn) {
    PasswordWindow p;
    p.change(QStringLiteral("old'pw"), QStringLiteral("新'密码"), QStringLiteral("新'密码"));
    EXPECT_EQ(p.prompter.texts(), QStringList{QStringLiteral("  修改成功！")});
    EXPECT_EQ(p.prompter.shown[0].caption, QStringLiteral("提示！"));
    EXPECT_FALSE(p.w.isVisible());
    EXPECT_EQ(Accounts::verify(p.env.db(), QStringLiteral("小王"), QStringLiteral("新'密码")), Accounts::Check::Match);
    EXPECT_EQ(Accounts::verify(p.env.db(), QStringLiteral("小王"), QStringLiteral("old'pw")),
              Accounts::Check::NoMatch);
}

TEST(PasswordWindow, AFailedUpdateIsNotReportedAsSuccess) {
    PasswordWindow p;
    // The database refuses the update: no success message, and the window stays open.
    ASSERT_TRUE(refuseUpdatesOf(p.env.db(), QStringLiteral("userinfo")));
    p.change(QStringLiteral("old'pw"), QStringLiteral("n"), QStringLiteral("n"));
    // One message for the click: the window's own.
    EXPECT_EQ(p.prompter.texts(), QStringList{QStringLiteral("     数据库操作失败！")});
    EXPECT_EQ(p.prompter.shown[0].caption, QStringLiteral("警告！"));
    EXPECT_TRUE(p.w.isVisible());
}

// Another program holds the database: one message within seconds, and the old password still works.
TEST(PasswordWindow, ALockedDatabaseFailsOnceWithinSeconds) {
    PasswordWindow p;
    WriteLock lock;
    ASSERT_TRUE(lock.held());
    // millisecondsOf returns how long the whole click took, and staying under 15000 ms means the
    // dialog gives up while the lock is still held.
    const qint64 ms = millisecondsOf([&] { p.change(QStringLiteral("old'pw"), QStringLiteral("n"), QStringLiteral("n")); });
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(p.prompter.texts(), QStringList{QStringLiteral("     数据库操作失败！\n数据库正被其他程序占用，请稍后再试。")});
    EXPECT_TRUE(p.w.isVisible());
    // The lock is released first, so the verify read is not held up by it.
    lock.release();
    EXPECT_EQ(Accounts::verify(p.env.db(), QStringLiteral("小王"), QStringLiteral("old'pw")), Accounts::Check::Match);
}
