/*
 * Lets the user choose between a local database file and a database server, edit the server's
 * address, port, database, user and password, test the connection and save the choice. The boxes
 * start from the current data source's entry; fields() gathers them back, and ServerSettings
 * checks them (refusal), turns them into an entry and writes it. Each connection attempt runs on a
 * worker thread while a local event loop keeps the window painted; busy_ disables the controls and
 * blocks closing until the attempt is over. connectAtStart tries the saved source at startup and,
 * when that fails, asks whether to open the settings window.
 */
#include "ui/settings/ServerSettingsDialog.h"

#include "data/DbOP.h"
#include "ui/common/Prompter.h"

#include <QButtonGroup>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

namespace {
// An edit box limited to 100 characters and wide enough to read a host name.
QLineEdit* box(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(100);
    e->setMinimumWidth(240);
    return e;
}
} // namespace

ServerSettingsDialog::ServerSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ServerSettings::windowTitle());
    setObjectName(QStringLiteral("ServerSettingsDialog"));
    makeWidgets(ServerSettings::fieldsOf(DataSource::lookup(DataSource::Name)));
    layOut();
    connect(rb_server, &QRadioButton::toggled, this, &ServerSettingsDialog::showEngine);
    connect(btn_test, &QPushButton::clicked, this, &ServerSettingsDialog::testConnection);
    connect(btn_save, &QPushButton::clicked, this, &ServerSettingsDialog::saveSettings);
    connect(btn_cancel, &QPushButton::clicked, this, &ServerSettingsDialog::reject);
    // toggled fires only on a change, so the first enabled state is set here by hand.
    showEngine();
}

// The boxes filled from the data source's entry f, the status line and the buttons.
void ServerSettingsDialog::makeWidgets(const ServerSettings::Fields& f) {
    rb_file = new QRadioButton(QStringLiteral("本机数据库文件"), this);
    rb_file->setObjectName(QStringLiteral("rb_file"));
    rb_server = new QRadioButton(QStringLiteral("数据库服务器"), this);
    rb_server->setObjectName(QStringLiteral("rb_server"));
    // In a group, exactly one of the two engines stays checked.
    auto* engines = new QButtonGroup(this);
    engines->addButton(rb_file);
    engines->addButton(rb_server);
    (f.server ? rb_server : rb_file)->setChecked(true);

    edt_host = box(this, "edt_host", f.host);
    edt_port = box(this, "edt_port", f.port);
    // Five characters hold the largest port, 65535.
    edt_port->setMaxLength(5);
    edt_database = box(this, "edt_database", f.database);
    edt_user = box(this, "edt_user", f.user);
    edt_password = box(this, "edt_password", f.password);
    edt_password->setEchoMode(QLineEdit::Password);

    lbl_status = new QLabel(this);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));

    btn_test = new QPushButton(QStringLiteral("测试连接"), this);
    btn_test->setObjectName(QStringLiteral("btn_test"));
    btn_test->setAutoDefault(false);
    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    // Enter saves; the other buttons are not auto-default, so a focused button does not take Enter
    // instead.
    btn_save->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setAutoDefault(false);
}

void ServerSettingsDialog::layOut() {
    auto* choice = new QHBoxLayout;
    choice->addWidget(rb_file);
    choice->addWidget(rb_server);
    choice->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), edt_host);
    form->addRow(QStringLiteral("端口："), edt_port);
    form->addRow(QStringLiteral("数据库："), edt_database);
    form->addRow(QStringLiteral("用户名："), edt_user);
    form->addRow(QStringLiteral("密码："), edt_password);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_test);
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addLayout(form);
    layout->addWidget(lbl_status);
    layout->addLayout(buttons);
    // The dialog keeps the size of its layout, so a longer status line resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ServerSettings::Fields ServerSettingsDialog::fields() const {
    ServerSettings::Fields f;
    f.server = rb_server->isChecked();
    f.host = edt_host->text();
    f.port = edt_port->text();
    f.database = edt_database->text();
    f.user = edt_user->text();
    f.password = edt_password->text();
    return f;
}

// The server's boxes and the test button work only when the server is chosen and no attempt is
// running; every other control is disabled only while an attempt runs.
void ServerSettingsDialog::showEngine() {
    const bool server = rb_server->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(edt_host), static_cast<QWidget*>(edt_port),
                       static_cast<QWidget*>(edt_database), static_cast<QWidget*>(edt_user),
                       static_cast<QWidget*>(edt_password), static_cast<QWidget*>(btn_test)})
        w->setEnabled(server && !busy_);
    rb_file->setEnabled(!busy_);
    rb_server->setEnabled(!busy_);
    btn_save->setEnabled(!busy_);
    btn_cancel->setEnabled(!busy_);
}

// Returns tryConnect's text, which is empty on success. e is copied into the thread, and result is
// read only after wait() has seen the thread end.
QString ServerSettingsDialog::connectKeepingPainted(const DataSourceEntry& e) {
    busy_ = true;
    showEngine();
    lbl_status->setText(QStringLiteral("正在连接 %1:%2 …").arg(e.host).arg(e.port));
    QString result;
    QEventLoop loop;
    QThread* worker = QThread::create([&result, e] { result = ServerSettings::tryConnect(e); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The window keeps painting; clicks and keys wait until the attempt is over.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop quits on finished; wait() makes sure the thread is over before it is deleted.
    worker->wait();
    delete worker;
    lbl_status->clear();
    busy_ = false;
    showEngine();
    return result;
}

void ServerSettingsDialog::testConnection() {
    Prompter& p = Prompter::current();
    const ServerSettings::Fields f = fields();
    // Nothing to test for the local file; the test button is disabled then anyway.
    if (!f.server)
        return;
    const QString refusal = ServerSettings::refusal(f);
    // Fields that ServerSettings refuses are reported without any connection attempt.
    if (!refusal.isEmpty()) {
        p.message(this, refusal, ServerSettings::warningCaption());
        return;
    }
    const QString why = connectKeepingPainted(ServerSettings::entryOf(f));
    if (why.isEmpty())
        p.message(this, ServerSettings::connectedText(), ServerSettings::caption());
    else
        p.message(this, why, ServerSettings::warningCaption());
}

void ServerSettingsDialog::saveSettings() {
    Prompter& p = Prompter::current();
    const ServerSettings::Fields f = fields();
    const QString refusal = ServerSettings::refusal(f);
    if (!refusal.isEmpty()) {
        p.message(this, refusal, ServerSettings::warningCaption());
        return;
    }
    const DataSourceEntry e = ServerSettings::entryOf(f);
    // A server that cannot be reached is not written: the next start would only fail on it.
    if (f.server) {
        const QString why = connectKeepingPainted(e);
        if (!why.isEmpty()) {
            p.message(this, ServerSettings::notSavedText(why), ServerSettings::warningCaption());
            return;
        }
    }
    QString why;
    // On failure, why holds the message from write, and the dialog stays open.
    if (!ServerSettings::write(e, &why)) {
        p.message(this, why, ServerSettings::warningCaption());
        return;
    }
    p.message(this, ServerSettings::savedText(), ServerSettings::caption());
    // The dialog closes only after the settings have been written.
    accept();
}

void ServerSettingsDialog::reject() {
    // Closing mid-attempt would leave the attempt's thread behind.
    if (busy_)
        return;
    QDialog::reject();
}

ServerSettingsDialog::StartConnection ServerSettingsDialog::connectAtStart(Prompter& p,
                                                                 const std::function<bool()>& openWindow) {
    ServerSettings::StartConnection tried = ServerSettings::connectAtStart();
    StartConnection c;
    c.db = std::move(tried.db);
    // A database that opened is handed back at once, with again left unset.
    if (c.db)
        return c;
    // Short-circuits: openWindow runs only when the user agrees and it is set, and again is true
    // only when it returns true.
    c.again =
        p.question(nullptr, ServerSettings::offerText(tried.unreachable), ServerSettings::warningCaption()) &&
        openWindow && openWindow();
    return c;
}
