#pragma once
// The login dialog: operator, password and processing branch against the server shown. A
// refused login keeps the dialog open with the reason in plain words under the fields.

#include <QDialog>
#include <functional>

#include "desktop/host/session.hpp"

class QLineEdit;
class QLabel;

namespace desktop {

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  // `attempt` logs in with the request or throws LoginError.
  using Attempt = std::function<framework::LoginContext(const LoginRequest&)>;
  LoginDialog(ServerAddress server, Attempt attempt, QWidget* parent = nullptr);

  void setOperator(const QString& op);
  void setBranch(const QString& branch);
  // The context of the login that went through.
  const framework::LoginContext& context() const { return context_; }
  QString errorText() const;

  QLineEdit* operatorEdit() const { return operador_; }
  QLineEdit* passwordEdit() const { return senha_; }
  QLineEdit* branchEdit() const { return filial_; }

 public slots:
  void tryLogin();

 private:
  ServerAddress server_;
  Attempt attempt_;
  QLineEdit* operador_;
  QLineEdit* senha_;
  QLineEdit* filial_;
  QLabel* erro_;
  framework::LoginContext context_;
};

}  // namespace desktop
