/*
 * A password prompt for leaving customer mode. On OK, the typed password and the monotonic clock
 * time go to CustomerMode::tryLeave. The dialog accepts on Left and rejects on LockedOut. On
 * Empty, Wrong or CannotCheck it shows a message and stays open for another try, and Cancel simply
 * rejects.
 */
#include "ui/workspace/CustomerModePasswordDialog.h"

#include "platform/Clock.h"
#include "ui/common/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomerModePasswordDialog::CustomerModePasswordDialog(CustomerMode& mode, DbOP& db, const QString& user, QWidget* parent)
    : QDialog(parent), mode_(mode), db_(db), user_(user) {
    setWindowTitle(CustomerMode::leaveText());
    setObjectName(QStringLiteral("CustomerModePasswordDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    auto* ask = new QLabel(CustomerMode::askText(user), this);
    ask->setObjectName(QStringLiteral("lblAsk"));
    col->addWidget(ask);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(320);
    col->addWidget(edtPassword);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is pressed by Enter in the password field.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    col->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &CustomerModePasswordDialog::checkPassword);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CustomerModePasswordDialog::checkPassword() {
    const QString password = edtPassword->text();
    // The field is emptied before the check, so every outcome leaves it empty and a typed password
    // never stays on screen.
    edtPassword->clear();
    switch (mode_.tryLeave(db_, user_, password, Clock::monotonicMs())) {
    case CustomerMode::Leave::Left:
        accept();
        return;
    case CustomerMode::Leave::Empty:
        Prompter::current().message(this, CustomerMode::emptyText(), QString());
        break;
    case CustomerMode::Leave::Wrong:
        // triesLeft is read after the failed try, so the count already includes it.
        Prompter::current().message(this, CustomerMode::wrongText(mode_.triesLeft()), QString());
        break;
    case CustomerMode::Leave::LockedOut:
        Prompter::current().message(this, CustomerMode::lockedText(), QString());
        // After a lockout the dialog closes rejected, so customer mode stays on.
        reject();
        return;
    case CustomerMode::Leave::CannotCheck:
        Prompter::current().message(this, CustomerMode::cannotCheckText(), QString());
        break;
    }
    // Back from the message: the next try is typed straight into the field.
    activateWindow();
    edtPassword->setFocus();
}
