/*
 * Tests the sign-in dialog and the first-account dialog against a test database, capturing every
 * message in a ScriptedPrompter. The SignIn fixture creates one manager account whose password
 * holds a quote, points loginDb at the database and shows the dialog, and attempt types a name and
 * password and then clicks the login button. The tests follow the attempt counter: empty boxes are
 * refused without counting, three wrong tries close the dialog rejected, and an unreadable account
 * table uses up no try. The FirstAccountDialog tests check that the typed manager account is
 * created, and that two dialogs opened on an empty database leave one account.
 */
#include "orders/Accounts.h"
#include "ui/signin/FirstAccountDialog.h"
#include "ui/signin/SignInDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built in order, so env's database exists before the constructor creates the account,
// and the dialog is destroyed before the database.
struct SignIn {
    TestEnv env;
    ScriptedPrompter prompter;
    SignInDialog login;

    SignIn() {
        Accounts::create(env.db(), QStringLiteral("admin"), QStringLiteral("正确'密码"), true);
        login.loginDb = &env.db();
        login.show();
    }
    void attempt(const QString& name, const QString& password) {
        login.edt_name->setText(name);
        login.edt_password->setText(password);
        // QTest::mouseClick sends a press and a release to the button, so the click goes through
        // the button's own mouse handling.
        QTest::mouseClick(login.btn_login, Qt::LeftButton);
    }
};

// A wrong password and an unknown name get this same text, as the third try with "nobody" shows.
const QString wrong = QStringLiteral("密码或账号错误");

} // namespace

TEST(SignIn, WindowAsDesigned) {
    SignIn s;
    EXPECT_EQ(s.login.windowTitle(), QStringLiteral("澄枫影楼选片伴侣"));
    EXPECT_EQ(s.login.edt_name->text(), QStringLiteral("admin"));
    EXPECT_EQ(s.login.edt_password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.login.btn_login->text(), QStringLiteral("登   录"));
    EXPECT_TRUE(s.login.btn_login->isDefault());
}

TEST(SignIn, BannerTextKeepsClearOfTheBannerEdges) {
    // Measured in the program's font: the banner's width follows from it.
    const QFont appFont = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(10);
    QApplication::setFont(font);
    {
        SignIn s;
        QLabel* banner = s.login.banner;
        EXPECT_EQ(banner->text(), QStringLiteral("澄枫影楼选片伴侣"));
        // The width is measured in the banner's own font, and the banner must be at least this
        // width plus BannerMargin on each side.
        const int textWidth = QFontMetrics(banner->font()).horizontalAdvance(banner->text());
        EXPECT_GE(banner->width(), textWidth + 2 * SignInDialog::BannerMargin);

        // The drawn text: white on a blue whose red never passes 143.
        const QImage shot = banner->grab().toImage();
        // left starts past the last column and right before the first, so if no text pixel is
        // found right stays below left and the ASSERT stops the test.
        int left = shot.width();
        int right = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // A pixel counts as text when its red is above 180. With the background's red at
                // 143 or less, the gap up to 180 keeps blue pixels out.
                if (qRed(shot.pixel(x, y)) > 180) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left);
        // The span found must be at least 90 percent of the measured advance. For example, a
        // textWidth of 200 needs a span of 180 pixels or more, so finding only a few strokes fails
        // here.
        EXPECT_GE(right - left + 1, textWidth * 9 / 10); // the whole text was found
        EXPECT_GE(left, SignInDialog::BannerMargin);
        EXPECT_LT(right, shot.width() - SignInDialog::BannerMargin);
    }
    QApplication::setFont(appFont);
}

TEST(SignIn, EmptyBoxesAreRefusedWithoutCounting) {
    SignIn s;
    for (const auto& [name, pw] : {std::pair{QStringLiteral("admin"), QString()},
                                   std::pair{QString(), QStringLiteral("x")}, std::pair{QString(), QString()}}) {
        // The prompter is cleared before each case, so the size check sees exactly the one message
        // for that attempt.
        s.prompter.clear();
        s.attempt(name, pw);
        ASSERT_EQ(s.prompter.shown.size(), 1u);
        EXPECT_EQ(s.prompter.shown[0].text, QStringLiteral("密码或账号不能为空"));
        EXPECT_EQ(s.prompter.shown[0].caption, QString());
    }
    // Three refused attempts leave the counter at 0, so empty boxes never count toward the limit
    // of three.
    EXPECT_EQ(s.login.attempts, 0);
    EXPECT_TRUE(s.login.isVisible());
}

TEST(SignIn, ThreeWrongAttemptsEndTheSignIn) {
    SignIn s;
    // After a wrong try the password box is emptied for the next one.
    s.attempt(QStringLiteral("admin"), QStringLiteral("bad"));
    EXPECT_EQ(s.prompter.texts(), QStringList{wrong});
    EXPECT_TRUE(s.login.edt_password->text().isEmpty());
    s.attempt(QStringLiteral("admin"), QStringLiteral("x' or '1'='1"));
    s.attempt(QStringLiteral("nobody"), QStringLiteral("正确'密码"));
    // Three failure messages come first, then one message about exceeding three tries, and after
    // that the dialog is closed as rejected and not signed in.
    EXPECT_EQ(s.prompter.texts(), (QStringList{wrong, wrong, wrong, QStringLiteral("密码错误超过三次!")}));
    EXPECT_EQ(s.prompter.shown.back().caption, QString());
    EXPECT_FALSE(s.login.signedIn);
    EXPECT_FALSE(s.login.isVisible());
    EXPECT_EQ(s.login.result(), QDialog::Rejected);
}

// Two failures leave one try, and the right password on the third attempt signs in, with only the
// two failure messages shown.
TEST(SignIn, RightPasswordAfterTwoFailuresSignsIn) {
    SignIn s;
    s.attempt(QStringLiteral("admin"), QStringLiteral("a"));
    s.attempt(QStringLiteral("admin"), QStringLiteral("b"));
    s.attempt(QStringLiteral("admin"), QStringLiteral("正确'密码"));
    EXPECT_EQ(s.prompter.texts(), (QStringList{wrong, wrong}));
    EXPECT_TRUE(s.login.signedIn);
    EXPECT_EQ(s.login.result(), QDialog::Accepted);
    EXPECT_EQ(s.login.typedName(), QStringLiteral("admin"));
}

TEST(SignIn, EnterInThePasswordBoxMakesAnAttempt) {
    SignIn s;
    // Nothing is clicked here, so signedIn can only come from the Return key sent to the focused
    // password box.
    s.login.activateWindow();
    s.login.edt_password->setFocus();
    s.login.edt_password->setText(QStringLiteral("正确'密码"));
    QTest::keyClick(s.login.edt_password, Qt::Key_Return);
    EXPECT_TRUE(s.login.signedIn);
}

TEST(SignIn, WithoutADatabaseTheWindowClosesUnsigned) {
    SignIn s;
    // With loginDb null, the attempt closes the dialog unsigned and shows no message at all.
    s.login.loginDb = nullptr;
    s.attempt(QStringLiteral("admin"), QStringLiteral("正确'密码"));
    EXPECT_FALSE(s.login.signedIn);
    EXPECT_FALSE(s.login.isVisible());
    EXPECT_TRUE(s.prompter.shown.empty());
}

TEST(FirstAccount, CreatesAManagerWithTheTypedPassword) {
    TestEnv env;
    ScriptedPrompter prompter;
    // The dialog starts with admin in the name box, and mismatched passwords must leave the table
    // without any account.
    FirstAccountDialog w(&env.db());
    EXPECT_EQ(w.edt_name->text(), QStringLiteral("admin"));

    w.edt_password1->setText(QStringLiteral("一"));
    w.edt_password2->setText(QStringLiteral("二"));
    w.btn_create->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("   两次密码不一致！")});
    EXPECT_FALSE(Accounts::any(env.db()));

    // The prompter is cleared so texts() holds only the message from the second click.
    prompter.clear();
    w.edt_name->setText(QStringLiteral("店长"));
    w.edt_password1->setText(QStringLiteral("a'b"));
    w.edt_password2->setText(QStringLiteral("a'b"));
    w.btn_create->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("  账号创建成功，请登录。")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(Accounts::verify(env.db(), QStringLiteral("店长"), QStringLiteral("a'b")), Accounts::Check::Match);
    EXPECT_TRUE(Accounts::isManager(env.db(), QStringLiteral("店长")));
}

TEST(FirstAccount, TwoCountersStartingOnAnEmptyDatabaseMakeOneManager) {
    TestEnv env;
    ScriptedPrompter prompter;
    // secondDb is a second, default-constructed DbOP, and both connections report no account
    // before either dialog creates one.
    DbOP secondDb;
    // Both counters found no account and show the window.
    ASSERT_EQ(Accounts::anyAccount(env.db()), std::optional<bool>(false));
    ASSERT_EQ(Accounts::anyAccount(secondDb), std::optional<bool>(false));
    FirstAccountDialog first(&env.db());
    FirstAccountDialog second(&secondDb);
    struct Typed {
        FirstAccountDialog& window;
        const char* name;
        const char* expected;
        const char* caption;
    } steps[] = {
        {first, "admin", "  账号创建成功，请登录。", "提示！"},
        {second, "店长", "已有其他电脑创建了管理员账号，请用该账号登录。", "提示！"},
    };
    // The order matters: the first dialog creates admin, and the second then gets the
    // already-created message, yet it still accepts so the caller goes on to sign-in.
    for (const Typed& t : steps) {
        prompter.clear();
        t.window.edt_name->setText(QString::fromUtf8(t.name));
        t.window.edt_password1->setText(QStringLiteral("p"));
        t.window.edt_password2->setText(QStringLiteral("p"));
        t.window.btn_create->click();
        ASSERT_EQ(prompter.shown.size(), 1u) << t.name;
        EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8(t.expected));
        EXPECT_EQ(prompter.shown[0].caption, QString::fromUtf8(t.caption));
        // Either way the sign-in window comes next.
        EXPECT_EQ(t.window.result(), QDialog::Accepted) << t.name;
    }
    // A single row, named admin and flagged as manager, shows that the second dialog's name was
    // never written.
    const DbRows rows = env.db().query(QStringLiteral("select username, manager from userinfo"));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.field(QStringLiteral("username")), QStringLiteral("admin"));
    EXPECT_TRUE(rows.flag(QStringLiteral("manager")));
}

TEST(SignIn, AnUnreadableAccountTableIsSaidAndUsesUpNoTry) {
    SignIn s;
    // Renaming userinfo makes the account query fail. If failed reads counted, three attempts
    // would close the dialog.
    s.env.db().ExecSql(QStringLiteral("alter table userinfo rename to userinfo_gone"));
    for (int i = 0; i < 3; ++i)
        s.attempt(QStringLiteral("admin"), QStringLiteral("正确'密码"));
    EXPECT_EQ(s.prompter.texts(), (QStringList{"不是查询语句", "不是查询语句", "不是查询语句"}));
    // The query layer's message uses a half-width exclamation mark in its caption, unlike the
    // full-width one in the dialogs' own warnings.
    EXPECT_EQ(s.prompter.shown.at(0).caption, QStringLiteral("警告!"));
    EXPECT_TRUE(s.login.isVisible());
    EXPECT_FALSE(s.login.signedIn);
    // Readable again, the right password signs in.
    s.env.db().ExecSql(QStringLiteral("alter table userinfo_gone rename to userinfo"));
    s.attempt(QStringLiteral("admin"), QStringLiteral("正确'密码"));
    EXPECT_TRUE(s.login.signedIn);
    EXPECT_EQ(Accounts::anyAccount(s.env.db()), std::optional<bool>(true));
}

TEST(FirstAccount, SaysWhereTheProgramKeepsItsFiles) {
    TestEnv env;
    FirstAccountDialog w(&env.db());
    // No prompter is needed here because the dialog only builds labels. The text is looked for
    // among every QLabel child, with the working folder in native separators, and on failure all
    // label texts are printed.
    QStringList texts;
    for (const QLabel* l : w.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("系统中还没有账号，请创建第一个管理员账号。\n"
                                              "数据库、照片、设计、日志和备份都保存在工作文件夹：%1")
                                   .arg(QDir::toNativeSeparators(env.workingFolder()))))
        << texts.join(QLatin1Char('|')).toStdString();
}
