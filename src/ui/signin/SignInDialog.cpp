/*
 * Builds the sign-in window. RunModal runs it and returns signedIn. signIn needs both boxes filled
 * and a borrowed loginDb, then asks Accounts::verify. Only answers that are not database failures
 * count as attempts, and the third mismatch ends the sign-in. chooseServer opens the server
 * window; after a save it sets dataSourceChanged and rejects, so the caller connects again.
 */
#include "ui/signin/SignInDialog.h"

#include "orders/Accounts.h"
#include "data/DbResult.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "ui/settings/ServerSettingsDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("澄枫影楼选片伴侣"));
    setObjectName(QStringLiteral("SignInDialog"));

    banner = new QLabel(QStringLiteral("澄枫影楼选片伴侣"), this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAlignment(Qt::AlignCenter);
    // The window takes the banner's width: without margins the text would run edge to edge.
    banner->setContentsMargins(BannerMargin, 0, BannerMargin, 0);
    banner->setMinimumHeight(90);
    banner->setStyleSheet(QStringLiteral("QLabel { font-size: 26px; font-weight: bold; color: white; "
                                         "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                         "stop:0 #3b6ea5, stop:1 #8fb4d9); }"));

    edt_name = new QLineEdit(QStringLiteral("admin"), this);
    edt_name->setObjectName(QStringLiteral("edt_name"));
    edt_password = new QLineEdit(this);
    edt_password->setObjectName(QStringLiteral("edt_password"));
    edt_password->setEchoMode(QLineEdit::Password);

    btn_login = new QPushButton(QStringLiteral("登   录"), this);
    btn_login->setObjectName(QStringLiteral("btn_login"));
    btn_login->setDefault(true);
    // Login takes Enter; the server button is kept from becoming the default when it has focus.
    btn_login->setAutoDefault(true);
    btn_server = new QPushButton(QStringLiteral("数据库服务器…"), this);
    btn_server->setObjectName(QStringLiteral("btn_server"));
    btn_server->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账  号："), edt_name);
    form->addRow(QStringLiteral("密  码："), edt_password);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_server);
    buttons->addStretch();
    buttons->addWidget(btn_login);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_login, &QPushButton::clicked, this, &SignInDialog::signIn);
    connect(btn_server, &QPushButton::clicked, this, &SignInDialog::chooseServer);
    edt_password->setFocus();
}

// The answer is signedIn, not exec's result, so it is true only when signIn matched an account.
bool SignInDialog::RunModal() {
    exec();
    return signedIn;
}

QString SignInDialog::typedName() const {
    return edt_name->text();
}

void SignInDialog::signIn() {
    Prompter& p = Prompter::current();
    // Neither box is trimmed here, and an empty box uses up no attempt.
    if (edt_password->text().isEmpty() || edt_name->text().isEmpty()) {
        p.message(this, QStringLiteral("密码或账号不能为空"), QString());
        return;
    }
    // Without a database the window closes at once, with no message and signedIn false.
    if (!loginDb) {
        signedIn = false;
        reject();
        return;
    }
    const Accounts::Check check = Accounts::verify(*loginDb, edt_name->text(), edt_password->text());
    // A database that cannot be read is not a wrong password: no try is used up.
    if (check == Accounts::Check::Failed) {
        showDbFailure(this, *loginDb);
        return;
    }
    // The count rises for matches too, but only mismatches test it. For example, after wrong tries
    // 1 and 2, the third wrong one makes attempts 3 and rejects.
    ++attempts;
    if (check != Accounts::Check::Match) {
        p.message(this, QStringLiteral("密码或账号错误"), QString());
        edt_password->clear();
        if (attempts >= 3) {
            p.message(this, QStringLiteral("密码错误超过三次!"), QString());
            signedIn = false;
            reject();
        }
        return;
    }
    signedIn = true;
    accept();
}

void SignInDialog::chooseServer() {
    // Modal on the stack: a cancelled server window leaves the sign-in open and unchanged.
    ServerSettingsDialog settings(this);
    if (settings.exec() != QDialog::Accepted)
        return;
    // This window's connection is to the database before the change.
    dataSourceChanged = true;
    signedIn = false;
    reject();
}
