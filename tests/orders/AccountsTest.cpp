/*
 * Checks that passwords are stored only as salted Argon2id hashes, and that accounts are looked up
 * by name through Accounts on a TestEnv database. Names and passwords carry quotes and non-Latin
 * text, so these must round-trip unchanged. The last test uses two connections: while one holds an
 * uncommitted manager account, createFirst on the other neither counts the accounts nor makes one.
 * After the commit it reports that an account exists.
 */
#include "orders/Accounts.h"
#include "platform/PasswordHash.h"
#include "data/Transaction.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(PasswordHash, StoresArgon2idNeverTheClearText) {
    PasswordHash::useMinimalCostForTests(true);
    const QString h = PasswordHash::hash(QStringLiteral("密码'123"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$"))) << h;
    EXPECT_FALSE(h.contains(QStringLiteral("123")));
    EXPECT_TRUE(PasswordHash::verify(h, QStringLiteral("密码'123")));
    EXPECT_FALSE(PasswordHash::verify(h, QStringLiteral("密码'124")));
    // A stored value that is the clear password itself is not taken for a hash, so verify does not
    // fall back to comparing plain text.
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("密码'123"), QStringLiteral("密码'123")));
    // Two hashes of the same input differ, so each hash carries its own random salt, and equal
    // passwords cannot be spotted by comparing stored values.
    EXPECT_NE(PasswordHash::hash(QStringLiteral("x")), PasswordHash::hash(QStringLiteral("x")));
}

TEST(Accounts, LookUpByNameAndVerifyTheHash) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    EXPECT_FALSE(Accounts::any(db));
    // The quote in both name and password means every lookup below also checks that quotes reach
    // the database as data.
    ASSERT_TRUE(Accounts::create(db, QStringLiteral("O'Neil"), QStringLiteral("p'w"), true));
    ASSERT_TRUE(Accounts::create(db, QStringLiteral("前台"), QStringLiteral("abc"), false));
    EXPECT_TRUE(Accounts::any(db));
    EXPECT_FALSE(Accounts::create(db, QStringLiteral("前台"), QStringLiteral("other"), false)); // name taken
    // Cleared here so the final check on shown prompts covers only the lookups, not anything the
    // refused duplicate may have shown.
    prompter.clear();

    EXPECT_EQ(Accounts::verify(db, QStringLiteral("O'Neil"), QStringLiteral("p'w")), Accounts::Check::Match);
    EXPECT_EQ(Accounts::verify(db, QStringLiteral("O'Neil"), QStringLiteral("abc")), Accounts::Check::NoMatch);
    // An unknown name gives the same NoMatch as a wrong password, so the result does not tell a
    // caller which names exist.
    EXPECT_EQ(Accounts::verify(db, QStringLiteral("nobody"), QStringLiteral("abc")), Accounts::Check::NoMatch);
    // The old statement's injection no longer signs anyone in.
    EXPECT_EQ(Accounts::verify(db, QStringLiteral("x' or '1'='1"), QStringLiteral("x' or '1'='1")),
              Accounts::Check::NoMatch);
    EXPECT_TRUE(Accounts::isManager(db, QStringLiteral("O'Neil")));
    EXPECT_FALSE(Accounts::isManager(db, QStringLiteral("前台")));

    DbRows rows = db.query(QStringLiteral("select password from userinfo"));
    ASSERT_TRUE(rows.ok());
    for (; !rows.atEnd(); rows.next())
        EXPECT_TRUE(rows.field(QStringLiteral("password")).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(prompter.shown.empty());
}

namespace {
// Returns -1 when the query fails, so a broken count cannot be mistaken for zero managers.
int managers(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select count(*) as n from userinfo where manager = 1"));
    return rows.ok() ? rows.intField(QStringLiteral("n")) : -1;
}
} // namespace

TEST(Accounts, TheFirstAccountIsMadeOnlyWhileNoneExistsUnderOneLock) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP other; // the second counter
    {
        // The first counter's account is written but not yet committed: the second cannot count the
        // accounts until it is, so it makes none (it waits, then fails after the lock timeout).
        Transaction first(env.db());
        ASSERT_TRUE(first.began());
        ASSERT_EQ(env.db().ExecSql(QStringLiteral("insert into userinfo (username, password, manager) values (?, ?, 1)"),
                                   {QStringLiteral("admin"), PasswordHash::hash(QStringLiteral("a"))}),
                  1);
        // Failed, not AccountExists: the count could not be read while the first transaction held
        // its lock.
        EXPECT_EQ(Accounts::createFirst(other, QStringLiteral("店长"), QStringLiteral("b")), Accounts::First::Failed);
        ASSERT_TRUE(first.commit());
    }
    EXPECT_EQ(Accounts::createFirst(other, QStringLiteral("店长"), QStringLiteral("b")), Accounts::First::AccountExists);
    EXPECT_EQ(managers(env.db()), 1);
    // The refused attempt left no row behind under the second name.
    EXPECT_FALSE(Accounts::exists(env.db(), QStringLiteral("店长")));
    // The connection is usable again after the refused attempt.
    EXPECT_EQ(Accounts::verify(other, QStringLiteral("admin"), QStringLiteral("a")), Accounts::Check::Match);
    EXPECT_TRUE(prompter.shown.empty());
}
