/*
 * Builds the password change dialog with boxes for the old password, the new one and its
 * confirmation. The opener must set passwordDb and userName before changePassword runs.
 * changePassword checks each box, the match of the new pair and the database. It then verifies the
 * old password for userName and writes the new one, accepting only when the write succeeds.
 */
#include "ui/signin/PasswordDialog.h"

#include "data/DbOP.h"

#include "orders/Accounts.h"
#include "ui/common/Prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Every box masks its input and gets the object name given, as a Latin-1 string.
QLineEdit* passwordBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("密码修改"));
    edt_ForPsw = passwordBox(this, "edt_ForPsw");
    edt_ChgPsw1 = passwordBox(this, "edt_ChgPsw1");
    edt_ChgPsw2 = passwordBox(this, "edt_ChgPsw2");
    suiButton1 = new QPushButton(QStringLiteral("修 改"), this);
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    suiButton1->setDefault(true);
    suiButton2 = new QPushButton(QStringLiteral("取消"), this);
    suiButton2->setObjectName(QStringLiteral("suiButton2"));
    // The cancel button is not an auto-default, so Enter always goes to the change button.
    suiButton2->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原密码："), edt_ForPsw);
    form->addRow(QStringLiteral("新密码："), edt_ChgPsw1);
    form->addRow(QStringLiteral("确认密码："), edt_ChgPsw2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(suiButton1);
    buttons->addWidget(suiButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(suiButton1, &QPushButton::clicked, this, &PasswordDialog::changePassword);
    connect(suiButton2, &QPushButton::clicked, this, &QDialog::reject);
}

// The old password is checked for emptiness first, then the new pair. A mismatch clears only the
// two new boxes and keeps the old password.
void PasswordDialog::changePassword() {
    Prompter& p = Prompter::current();
    const QString warn = QStringLiteral("警告！");
    if (edt_ForPsw->text().isEmpty()) {
        p.message(this, QStringLiteral("  请输入原密码！"), QStringLiteral("提示！"));
        return;
    }
    if (edt_ChgPsw1->text().isEmpty()) {
        p.message(this, QStringLiteral("  请输入新密码！"), warn);
        return;
    }
    if (edt_ChgPsw2->text().isEmpty()) {
        p.message(this, QStringLiteral("  请输入确认密码！"), warn);
        return;
    }
    if (edt_ChgPsw1->text() != edt_ChgPsw2->text()) {
        p.message(this, QStringLiteral("   两次密码不一致！"), warn);
        edt_ChgPsw1->clear();
        edt_ChgPsw2->clear();
        return;
    }
    if (!passwordDb) {
        p.message(this, QStringLiteral("     数据库操作失败！"), warn);
        return;
    }
    // userName is empty unless the opener set it, in which case the check runs for an empty name.
    const Accounts::Check check = Accounts::verify(*passwordDb, userName, edt_ForPsw->text());
    if (check == Accounts::Check::Failed) {
        // Not the password's fault: the box keeps what was typed.
        p.message(this, passwordDb->withLastReason(QStringLiteral("     数据库操作失败！")), warn);
        return;
    }
    // Any result other than Match, after Failed is ruled out, is treated as a wrong password and
    // clears only the old-password box.
    if (check != Accounts::Check::Match) {
        p.message(this, QStringLiteral(" 密码错误！"), warn);
        edt_ForPsw->clear();
        return;
    }
    if (!Accounts::setPassword(*passwordDb, userName, edt_ChgPsw1->text())) {
        // The window stays open so the user can try again.
        p.message(this, passwordDb->withLastReason(QStringLiteral("     数据库操作失败！")), warn);
        return;
    }
    p.message(this, QStringLiteral("  修改成功！"), QStringLiteral("提示！"));
    accept();
}
