/*
 * Builds the login form and runs the caller's attempt each time the operator confirms. A
 * LoginError leaves the dialog open with its text shown, while success stores the returned context
 * and accepts the dialog. The context therefore belongs to a login only after acceptance.
 */
#include "desktop/host/login_dialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desktop {

LoginDialog::LoginDialog(ServerAddress server, Attempt attempt, QWidget* parent)
    : QDialog(parent), server_(std::move(server)), attempt_(std::move(attempt)) {
  setObjectName("dlgLogin");
  setWindowTitle(QStringLiteral("Entrar"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  operador_ = new QLineEdit(this);
  operador_->setObjectName("edtOperador");
  operador_->setMaxLength(12);
  senha_ = new QLineEdit(this);
  senha_->setObjectName("edtSenha");
  senha_->setEchoMode(QLineEdit::Password);
  filial_ = new QLineEdit(this);
  filial_->setObjectName("edtFilial");
  filial_->setMaxLength(4);
  filial_->setInputMask(QString());
  auto* servidor = new QLabel(QString::fromStdString(server_.text()), this);
  servidor->setObjectName("lblServidor");
  form->addRow(QStringLiteral("Servidor"), servidor);
  form->addRow(QStringLiteral("Operador"), operador_);
  form->addRow(QStringLiteral("Senha"), senha_);
  form->addRow(QStringLiteral("Filial de processamento"), filial_);
  lay->addLayout(form);
  erro_ = new QLabel(this);
  erro_->setObjectName("lblErro");
  erro_->setStyleSheet("color: #b00000;");
  erro_->setWordWrap(true);
  erro_->hide();
  lay->addWidget(erro_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Entrar"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  // Ok leads to tryLogin rather than straight to accept, so the button closes the dialog only once
  // an attempt has returned.
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  lay->addWidget(buttons);
  setMinimumWidth(380);
}

void LoginDialog::setOperator(const QString& op) {
  operador_->setText(op);
  // With the operator filled in, the password is the next thing to type.
  senha_->setFocus();
}

void LoginDialog::setBranch(const QString& branch) {
  filial_->setText(branch);
}

QString LoginDialog::errorText() const {
  // isVisible is also false while the dialog itself is not shown, so a text that is set counts as
  // well.
  return erro_->isVisible() || !erro_->text().isEmpty() ? erro_->text() : QString();
}

void LoginDialog::tryLogin() {
  LoginRequest r;
  r.server = server_;
  // Operator and branch lose their outer spaces and the operator is upper-cased, so " ana " is
  // sent as "ANA". The password goes exactly as typed.
  r.operador = operador_->text().trimmed().toUpper().toStdString();
  r.senha = senha_->text().toStdString();
  r.filial = filial_->text().trimmed().toStdString();
  try {
    // Assigned only when the attempt returns; a LoginError leaves the previous context untouched.
    context_ = attempt_(r);
  } catch (const LoginError& e) {
    erro_->setText(QString::fromUtf8(e.what()));
    erro_->show();
    senha_->clear();
    senha_->setFocus();
    return;
  }
  // The password is not kept once it has served.
  senha_->clear();
  // Drops the text of an earlier refusal, which errorText would otherwise still return.
  erro_->clear();
  accept();
}

}  // namespace desktop
