#pragma once
#include <QString>

class DbOP;

// Customer mode: the customer sits alone at the counter and may only browse, pick, file, view and
// compare. Leaving it takes the password of the account that signed in; three wrong tries in a row
// keep the mode and hold further tries for a minute, so a customer cannot guess on and on. The
// password is asked by CustomerModePasswordDialog.
class CustomerMode {
public:
    enum class Leave { Left, Empty, Wrong, LockedOut, CannotCheck };

    static constexpr int MaxTries = 3;
    static constexpr qint64 LockMs = 60 * 1000;

    bool active() const { return active_; }
    void enter();
    // Checks the password of `user`; nowMs on the monotonic clock.
    Leave tryLeave(DbOP& db, const QString& user, const QString& password, qint64 nowMs);
    bool lockedOut(qint64 nowMs) const { return nowMs < lockedUntil_; }
    int triesLeft() const { return MaxTries - wrong_; }

    static QString enterText() { return QStringLiteral("顾客模式"); }
    static QString leaveText() { return QStringLiteral("退出顾客模式"); }
    static QString refusedText() { return QStringLiteral("顾客模式下不能使用此功能，请工作人员退出顾客模式后再操作。"); }
    static QString closeRefusedText() { return QStringLiteral("顾客模式下不能关闭程序。"); }
    static QString askText(const QString& user) {
        return QStringLiteral("请工作人员输入账号“%1”的密码，退出顾客模式：").arg(user);
    }
    static QString emptyText() { return QStringLiteral("请输入密码！"); }
    static QString wrongText(int left) { return QStringLiteral("密码错误，还可以再试%1次。").arg(left); }
    static QString lockedText() { return QStringLiteral("密码连续三次错误，仍为顾客模式。请一分钟后再试。"); }
    static QString cannotCheckText() { return QStringLiteral("无法读取账号，暂时不能退出顾客模式，请检查数据库后再试。"); }

private:
    bool active_ = false;
    int wrong_ = 0;
    qint64 lockedUntil_ = 0;
};
