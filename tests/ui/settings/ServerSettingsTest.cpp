/*
 * Tests the database server window, how the data source entry is written, the connection attempt
 * at start-up and the check of shared photo roots. Each test builds a TestEnv, drives the dialog
 * by setting its widgets and clicking with QTest, and lets a ScriptedPrompter record every message
 * or question and supply the answers. The assertions then read the recorded prompts and the entry
 * registered under DataSource::Name. Tests that need a real server get it from ServerDb and skip
 * when none is configured; the others use the closed loopback port for a connection that is
 * refused.
 */
#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "data/Schema.h"
#include "data/ServerSettings.h"
#include "orders/SettingsRow.h"
#include "ui/signin/SignInDialog.h"
#include "ui/settings/ServerSettingsDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerDb.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Captions the recorded prompts are compared with.
const QString warn = QStringLiteral("警告！");
const QString info = QStringLiteral("提示");

// Compares all six fields, so "nothing was written" checks also catch a changed password or port.
bool operator==(const DataSourceEntry& a, const DataSourceEntry& b) {
    return a.driver == b.driver && a.database == b.database && a.host == b.host && a.port == b.port &&
           a.user == b.user && a.password == b.password;
}

// Picks the server choice first so that test and save read these boxes; the password defaults to
// empty.
void fill(ServerSettingsDialog& w, const QString& host, const QString& port, const QString& database,
          const QString& user, const QString& password = QString()) {
    w.rb_server->setChecked(true);
    w.edt_host->setText(host);
    w.edt_port->setText(port);
    w.edt_database->setText(database);
    w.edt_user->setText(user);
    w.edt_password->setText(password);
}

// Nothing listens on port 1 of this machine: the connection is refused at once.
const QString closedHost = QStringLiteral("127.0.0.1");
constexpr int closedPort = 1;

// Only the start of the message is compared, since what follows it differs between testing, saving
// and the start-up offer.
QString unreachableStart(const QString& database) {
    return QStringLiteral("无法连接数据库服务器 %1:%2（数据库 %3）。\n请检查：服务器是否已开启，本机与服务器之间的网络"
                          "是否连通，端口是否被防火墙挡住，数据库名、用户名和密码是否正确。")
        .arg(closedHost)
        .arg(closedPort)
        .arg(database);
}

// The server entry a test database on the test server has (user postgres, trust authentication).
DataSourceEntry testServerEntry(const ServerDb& server) {
    // Registers the server under a separate probe name, reads the entry back and removes it again,
    // so the entry under DataSource::Name stays as it was.
    server.useFor(QStringLiteral("xp-test-probe"));
    const DataSourceEntry e = DataSource::lookup(QStringLiteral("xp-test-probe"));
    DataSource::remove(QStringLiteral("xp-test-probe"));
    return e;
}

} // namespace

TEST(ServerSettings, WindowAsDesigned) {
    TestEnv env;
    ServerSettingsDialog w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据库服务器"));
    EXPECT_EQ(w.rb_file->text(), QStringLiteral("本机数据库文件"));
    EXPECT_EQ(w.rb_server->text(), QStringLiteral("数据库服务器"));
    EXPECT_EQ(w.btn_test->text(), QStringLiteral("测试连接"));
    EXPECT_EQ(w.btn_save->text(), QStringLiteral("保存"));
    EXPECT_EQ(w.btn_cancel->text(), QStringLiteral("取消"));
    EXPECT_EQ(w.edt_password->echoMode(), QLineEdit::Password);
    // The starting state is known only for the embedded default; with a server entry configured
    // these checks are skipped.
    if (DataSource::lookup(DataSource::Name).driver == QLatin1String("QSQLITE")) {
        // The embedded default: the server's boxes wait with the usual port.
        EXPECT_TRUE(w.rb_file->isChecked());
        EXPECT_EQ(w.edt_port->text(), QStringLiteral("5432"));
        EXPECT_FALSE(w.edt_host->isEnabled());
        EXPECT_FALSE(w.btn_test->isEnabled());
        // Choosing the server enables its boxes and the test button.
        w.rb_server->setChecked(true);
        EXPECT_TRUE(w.edt_host->isEnabled());
        EXPECT_TRUE(w.btn_test->isEnabled());
    }
}

TEST(ServerSettings, BadFieldsAreRefusedAndNothingIsWritten) {
    TestEnv env;
    ScriptedPrompter prompter;
    const DataSourceEntry before = DataSource::lookup(DataSource::Name);
    const QString hostEmpty = QStringLiteral("请输入服务器地址！");
    const QString hostForm = QStringLiteral("服务器地址只能由字母、数字、点、短横线和冒号组成！");
    const QString port = QStringLiteral("端口必须是 1 到 65535 之间的整数！");
    const QString database = QStringLiteral("请输入数据库名！");
    const QString user = QStringLiteral("请输入用户名！");
    struct Case {
        const char* host;
        const char* port;
        const char* database;
        const char* user;
        QString message;
    };
    // Blanks alone count as empty; the host may hold only letters, digits, dots, dashes and
    // colons, so a space or slash is refused; the port must be a whole number from 1 to 65535, so
    // "0", "65536", "-1", "54a" and "5432.0" are all refused.
    const Case cases[] = {
        {"", "5432", "chengfeng", "xp", hostEmpty},
        {"   ", "5432", "chengfeng", "xp", hostEmpty},
        {"db server", "5432", "chengfeng", "xp", hostForm},
        {"db/1", "5432", "chengfeng", "xp", hostForm},
        {"192.168.1.20", "", "chengfeng", "xp", port},
        {"192.168.1.20", "0", "chengfeng", "xp", port},
        {"192.168.1.20", "65536", "chengfeng", "xp", port},
        {"192.168.1.20", "-1", "chengfeng", "xp", port},
        {"192.168.1.20", "54a", "chengfeng", "xp", port},
        {"192.168.1.20", "5432.0", "chengfeng", "xp", port},
        {"192.168.1.20", "5432", "", "xp", database},
        {"192.168.1.20", "5432", "  ", "xp", database},
        {"192.168.1.20", "5432", "chengfeng", "", user},
    };
    for (const Case& c : cases) {
        // Test and save run the same checks, and each must refuse with the same single warning.
        for (bool save : {true, false}) {
            // A fresh dialog per pass, so no state from an earlier case carries over.
            ServerSettingsDialog w;
            w.show();
            fill(w, QString::fromUtf8(c.host), QString::fromUtf8(c.port), QString::fromUtf8(c.database),
                 QString::fromUtf8(c.user), QStringLiteral("pw"));
            prompter.clear();
            QTest::mouseClick(save ? w.btn_save : w.btn_test, Qt::LeftButton);
            ASSERT_EQ(prompter.shown.size(), 1u) << c.host << "|" << c.port << "|" << c.database;
            EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("message"));
            EXPECT_EQ(prompter.shown[0].text, c.message) << c.host << "|" << c.port << "|" << c.database;
            EXPECT_EQ(prompter.shown[0].caption, warn);
            EXPECT_TRUE(w.isVisible());
            EXPECT_NE(w.result(), QDialog::Accepted);
            // Neither button may write the entry while a box is bad.
            EXPECT_TRUE(DataSource::lookup(DataSource::Name) == before);
        }
    }
}

TEST(ServerSettings, WriteKeepsEveryValueAndThePassword) {
    TestEnv env;
    DataSourceEntry e;
    e.driver = QStringLiteral("QPSQL");
    e.host = QStringLiteral("192.168.1.20");
    e.port = 5433;
    e.database = QStringLiteral("chengfeng");
    e.user = QStringLiteral("前台");
    // Leading and trailing spaces, a quote and an equals sign check that the password is stored
    // exactly as given.
    e.password = QStringLiteral(" 秘'密=pw ");
    QString why;
    ASSERT_TRUE(ServerSettings::write(e, &why)) << why;
    EXPECT_TRUE(DataSource::lookup(DataSource::Name) == e);
    // Nobody but its owner reads the password.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    // No read, write or execute bit may be set for group or others on the data source file.
    EXPECT_FALSE(QFile::permissions(Folders::dataSourceFile()) & others);
    // Start-up leaves a server entry as it is.
    DataSource::registerDefault();
    EXPECT_TRUE(DataSource::lookup(DataSource::Name) == e);

    // The window shows it (the password masked) and goes back to the embedded file.
    ScriptedPrompter prompter;
    ServerSettingsDialog w;
    EXPECT_TRUE(w.rb_server->isChecked());
    EXPECT_EQ(w.edt_host->text(), e.host);
    EXPECT_EQ(w.edt_port->text(), QStringLiteral("5433"));
    EXPECT_EQ(w.edt_user->text(), e.user);
    EXPECT_EQ(w.edt_password->echoMode(), QLineEdit::Password);
    // Saving the file choice writes a QSQLITE entry for Folders::databaseFile() with host and
    // password cleared.
    w.rb_file->setChecked(true);
    QTest::mouseClick(w.btn_save, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("数据库设置已保存，程序将重新连接数据库。")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const DataSourceEntry now = DataSource::lookup(DataSource::Name);
    EXPECT_EQ(now.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(now.database, Folders::databaseFile());
    EXPECT_TRUE(now.host.isEmpty());
    EXPECT_TRUE(now.password.isEmpty());
}

TEST(ServerSettings, ClosedPortIsNamedAndNotSaved) {
    TestEnv env;
    ScriptedPrompter prompter;
    const DataSourceEntry before = DataSource::lookup(DataSource::Name);
    ServerSettingsDialog w;
    w.show();
    fill(w, closedHost, QString::number(closedPort), QStringLiteral("chengfeng"), QStringLiteral("xp"),
         QStringLiteral("绝密pw"));

    // The refusal comes at once, so the click returns without a long wait.
    QTest::mouseClick(w.btn_test, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].text.startsWith(unreachableStart(QStringLiteral("chengfeng"))))
        << prompter.shown[0].text;
    EXPECT_EQ(prompter.shown[0].caption, warn);
    // The password must not appear in the message.
    EXPECT_FALSE(prompter.shown[0].text.contains(QStringLiteral("绝密pw")));
    // The window is usable again.
    EXPECT_TRUE(w.btn_save->isEnabled());
    EXPECT_TRUE(w.btn_test->isEnabled());

    prompter.clear();
    // Saving, too, connects first; when the server cannot be reached it warns, adds the not-saved
    // sentence and writes nothing.
    QTest::mouseClick(w.btn_save, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].text.startsWith(unreachableStart(QStringLiteral("chengfeng"))));
    EXPECT_TRUE(prompter.shown[0].text.endsWith(QStringLiteral("\n\n设置未保存。")));
    EXPECT_FALSE(prompter.shown[0].text.contains(QStringLiteral("绝密pw")));
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(DataSource::lookup(DataSource::Name) == before);
}

TEST(ServerSettings, TestAndSaveAgainstTheTestServer) {
    ServerDb server;
    if (!server.available())
        GTEST_SKIP() << "no server (XP_TEST_SERVER)";
    TestEnv env;
    const DataSourceEntry target = testServerEntry(server);
    ScriptedPrompter prompter;
    ServerSettingsDialog w;
    w.show();
    // The host is padded with spaces: the saved entry still equals the target's host, so the
    // dialog must trim it.
    fill(w, QStringLiteral(" %1 ").arg(target.host), QString::number(target.port), target.database, target.user,
         QStringLiteral("秘 密"));

    QTest::mouseClick(w.btn_test, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("连接成功")});
    EXPECT_EQ(prompter.shown.at(0).caption, info);
    EXPECT_NE(w.result(), QDialog::Accepted);

    prompter.clear();
    QTest::mouseClick(w.btn_save, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("数据库设置已保存，程序将重新连接数据库。")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    DataSourceEntry expected = target;
    expected.password = QStringLiteral("秘 密");
    EXPECT_TRUE(DataSource::lookup(DataSource::Name) == expected);
    // A DbOP made after the save connects through the new entry.
    DbOP db;
    EXPECT_TRUE(db.isServer());
}

TEST(ServerSettings, StartUpOffersTheWindowWhenTheServerCannotBeReached) {
    TestEnv env;
    DataSourceEntry unreachable;
    unreachable.driver = QStringLiteral("QPSQL");
    unreachable.host = closedHost;
    unreachable.port = closedPort;
    unreachable.database = QStringLiteral("影楼");
    unreachable.user = QStringLiteral("xp");
    // what the user answers to the offer, whether the window saves; whether start-up tries again
    struct Case {
        bool open;
        bool saves;
        bool again;
        int windows;
    };
    // Declining the offer opens no window and gives no second try; opening and cancelling opens
    // one window and no second try; opening and saving the file choice asks start-up to try again.
    for (const Case c : {Case{false, false, false, 0}, Case{true, false, false, 1}, Case{true, true, true, 1}}) {
        DataSource::remove(DataSource::Name);
        DataSource::add(DataSource::Name, unreachable);
        ScriptedPrompter prompter;
        // The one answer goes to the question whether to open the server window.
        prompter.answers = {c.open};
        int windows = 0;
        // The callback stands in for opening the window and returns whether it was accepted.
        const ServerSettingsDialog::StartConnection s = ServerSettingsDialog::connectAtStart(prompter, [&] {
            ++windows;
            ServerSettingsDialog w;
            w.show();
            EXPECT_EQ(w.edt_host->text(), closedHost);
            EXPECT_EQ(w.edt_database->text(), QStringLiteral("影楼"));
            if (c.saves) {
                w.rb_file->setChecked(true);
                QTest::mouseClick(w.btn_save, Qt::LeftButton);
            } else {
                QTest::mouseClick(w.btn_cancel, Qt::LeftButton);
            }
            return w.result() == QDialog::Accepted;
        });
        // No connection comes back in any case, since the server is never reached.
        EXPECT_EQ(s.db, nullptr);
        EXPECT_EQ(s.again, c.again);
        EXPECT_EQ(windows, c.windows);
        ASSERT_GE(prompter.shown.size(), 1u);
        // The first prompt is a warning question that starts with the unreachable text and ends
        // with the offer.
        EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("question"));
        EXPECT_EQ(prompter.shown[0].caption, warn);
        EXPECT_TRUE(prompter.shown[0].text.startsWith(unreachableStart(QStringLiteral("影楼"))))
            << prompter.shown[0].text;
        EXPECT_TRUE(prompter.shown[0].text.endsWith(QStringLiteral("\n\n是否打开数据库服务器设置？")));
        const DataSourceEntry now = DataSource::lookup(DataSource::Name);
        // The entry changes to the embedded file only when the window saved.
        EXPECT_EQ(now.driver, c.saves ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"));
        if (c.saves) {
            // The next pass of start-up connects to what was saved.
            ScriptedPrompter quiet;
            // A second pass with a prompter that answers nothing and an opener that refuses: it
            // connects to the saved file without asking anything.
            const ServerSettingsDialog::StartConnection next =
                ServerSettingsDialog::connectAtStart(quiet, [] { return false; });
            EXPECT_NE(next.db, nullptr);
            EXPECT_TRUE(quiet.shown.empty());
        }
    }
}

TEST(ServerSettings, SignInWindowOpensTheServerWindow) {
    TestEnv env;
    ScriptedPrompter prompter;
    for (bool saves : {false, true}) {
        SignInDialog login;
        login.loginDb = &env.db();
        login.show();
        EXPECT_EQ(login.btn_server->text(), QStringLiteral("数据库服务器…"));
        bool seen = false;
        // The click opens the window modally and returns only after it closes, so this zero timer
        // runs inside the window's event loop and closes it.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<ServerSettingsDialog*>(QApplication::activeModalWidget());
            seen = w != nullptr;
            if (!w)
                return;
            if (saves) {
                w->rb_file->setChecked(true);
                w->btn_save->click();
            } else {
                w->btn_cancel->click();
            }
        });
        QTest::mouseClick(login.btn_server, Qt::LeftButton);
        EXPECT_TRUE(seen);
        // dataSourceChanged is set only by a save, and no sign-in happens either way.
        EXPECT_EQ(login.dataSourceChanged, saves);
        EXPECT_FALSE(login.signedIn);
        // After a save the sign-in window ends so that start-up connects again.
        EXPECT_EQ(login.isVisible(), !saves);
    }
}

TEST(ServerSettings, SharedRootsAreKeptAndAnUnwritableOneIsReported) {
    ServerDb server;
    if (!server.available())
        GTEST_SKIP() << "no server (XP_TEST_SERVER)";
    TestEnv env;
    // Points the main entry at the test server and builds its schema there.
    server.useFor(DataSource::Name);
    DbOP db;
    ASSERT_TRUE(Schema::ensure(db));
    ASSERT_TRUE(db.isServer());

    const QString shared = QDir(env.root()).filePath(QStringLiteral("共享照片"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString missing = QDir(env.root()).filePath(QStringLiteral("未挂载/照片"));
    const QString notAFolder = QDir(env.root()).filePath(QStringLiteral("一个文件"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Two roots name an existing shared folder, one is empty, one is missing and one is a plain
    // file.
    ASSERT_EQ(db.ExecSql(QStringLiteral("update xtgnset set copyrote = ?, littlepicrote = ?, recompic = ?, "
                                        "fenpianrote = ?, shejirote = ? where ID = 1"),
                         {Folders::shown(shared), Folders::shown(shared), QString(), Folders::shown(missing),
                          Folders::shown(notAFolder)}),
              1);

    // EnsureFolders fills only the empty root and leaves the other four as they were.
    ASSERT_TRUE(EnsureFolders(db));
    const std::optional<SettingsRow> s = SettingsRow::load(db);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->copyrote, Folders::shown(shared));
    EXPECT_EQ(s->littlepicrote, Folders::shown(shared));
    // An empty root is set by the first counter, as on the embedded file.
    EXPECT_EQ(s->recompic, Folders::shown(Folders::workRoot()));
    EXPECT_EQ(s->fenpianrote, Folders::shown(missing));
    EXPECT_EQ(s->shejirote, Folders::shown(notAFolder));

    // This counter's own working root, set just now, is made as an import would make it.
    ASSERT_FALSE(QFileInfo::exists(Folders::workRoot()));
    // The missing folder and the plain file are reported, in the order of their columns; the
    // working root set a moment ago is made here, as it did not exist before.
    EXPECT_EQ(UnwritableSharedRoots(db), (QStringList{Folders::shown(missing), Folders::shown(notAFolder)}));
    EXPECT_TRUE(QFileInfo(Folders::workRoot()).isDir());
    // The warning names the folder in its shown form.
    EXPECT_EQ(unwritableSharedRootText(Folders::shown(missing)),
              QStringLiteral("无法读写共享照片文件夹 %1，请检查网络共享和权限。").arg(Folders::shown(missing)));
    // The probe leaves nothing behind, and nothing was made where the share should be.
    EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The probe must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ServerSettings, EmbeddedFileChecksNoSharedRoot) {
    TestEnv env;
    if (env.db().isServer())
        GTEST_SKIP() << "embedded file only";
    // On the embedded file even a root that does not exist is not reported.
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("update xtgnset set fenpianrote = ? where ID = 1"),
                               {QDir(env.root()).filePath(QStringLiteral("未挂载"))}),
              1);
    EXPECT_TRUE(UnwritableSharedRoots(env.db()).isEmpty());
}
