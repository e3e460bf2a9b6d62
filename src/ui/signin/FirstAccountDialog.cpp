/*
 * Builds the dialog that creates the first account, with the name prefilled as "admin" and two
 * password boxes. createAccount checks the name, each password and that the two passwords match.
 * Only then does it call Accounts::createFirst on the borrowed database. The dialog is accepted
 * when the account was created or one already exists, and stays open on any failure.
 */
#include "ui/signin/FirstAccountDialog.h"

#include "orders/Accounts.h"
#include "platform/Folders.h"
#include "ui/common/Prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FirstAccountDialog::FirstAccountDialog(DbOP* db, QWidget* parent) : QDialog(parent), db_(db) {
    setWindowTitle(QStringLiteral("创建管理员账号"));
    // The intro names the working folder through Folders::shown, so the user sees where data will
    // be kept before creating the account.
    auto* intro = new QLabel(QStringLiteral("系统中还没有账号，请创建第一个管理员账号。\n"
                                            "数据库、照片、设计、日志和备份都保存在工作文件夹：%1")
                                 .arg(Folders::shown(Folders::workingFolder())),
                             this);
    edt_name = new QLineEdit(QStringLiteral("admin"), this);
    edt_name->setObjectName(QStringLiteral("edt_name"));
    edt_name->setMaxLength(50);
    edt_password1 = new QLineEdit(this);
    edt_password1->setObjectName(QStringLiteral("edt_password1"));
    edt_password1->setEchoMode(QLineEdit::Password);
    edt_password2 = new QLineEdit(this);
    edt_password2->setObjectName(QStringLiteral("edt_password2"));
    edt_password2->setEchoMode(QLineEdit::Password);
    btn_create = new QPushButton(QStringLiteral("创 建"), this);
    btn_create->setObjectName(QStringLiteral("btn_create"));
    // Create is the default button, so Enter creates. Cancel is not an auto-default, so it never
    // takes Enter.
    btn_create->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账号："), edt_name);
    form->addRow(QStringLiteral("密码："), edt_password1);
    form->addRow(QStringLiteral("确认密码："), edt_password2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_create);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_create, &QPushButton::clicked, this, &FirstAccountDialog::createAccount);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The name is prefilled, so typing starts in the first password box.
    edt_password1->setFocus();
}

// Only the name is trimmed: " boss " becomes "boss". Passwords are compared and stored exactly as
// typed. Each empty box stops the check with its own message, in box order.
void FirstAccountDialog::createAccount() {
    Prompter& p = Prompter::current();
    const QString warn = QStringLiteral("警告！");
    const QString name = edt_name->text().trimmed();
    if (name.isEmpty()) {
        p.message(this, QStringLiteral("  请输入账号！"), warn);
        return;
    }
    if (edt_password1->text().isEmpty()) {
        p.message(this, QStringLiteral("  请输入密码！"), warn);
        return;
    }
    if (edt_password2->text().isEmpty()) {
        p.message(this, QStringLiteral("  请输入确认密码！"), warn);
        return;
    }
    if (edt_password1->text() != edt_password2->text()) {
        p.message(this, QStringLiteral("   两次密码不一致！"), warn);
        // A mismatch clears both password boxes so both are typed again, while the name is kept.
        edt_password1->clear();
        edt_password2->clear();
        return;
    }
    // A null database counts as Failed without calling Accounts. Any result other than Created or
    // AccountExists shows the database failure and keeps the dialog open.
    const Accounts::First made = db_ ? Accounts::createFirst(*db_, name, edt_password1->text()) : Accounts::First::Failed;
    if (made == Accounts::First::AccountExists) {
        // Another counter was first: its manager signs in here too.
        p.message(this, otherCounterFirstText(), QStringLiteral("提示！"));
        accept();
        return;
    }
    if (made != Accounts::First::Created) {
        p.message(this, QStringLiteral("     数据库操作失败！"), warn);
        return;
    }
    p.message(this, QStringLiteral("  账号创建成功，请登录。"), QStringLiteral("提示！"));
    accept();
}
