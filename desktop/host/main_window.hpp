#pragma once
// The host's main window: the menu that opens the module's screen as an MDI child, and the
// status bar with the contract list (company, contracts, filter), the operator, the processing
// branch and its date.

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>

#include "desktop/forms/views.hpp"
#include "framework/quivora.hpp"

class QMdiArea;
class QMdiSubWindow;
class QLabel;
class QAction;

namespace pag16000 {
class TfrmEmprestimo;
}

namespace desktop {

class QtDialogs;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QtDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Shows the login context in the status bar.
  void showLogin(const framework::LoginContext& login);
  // Opens "Empréstimos/Leasing" (the module's IniProc); the screen's view, or null when the
  // screen could not be created.
  EmprestimoView* openEmprestimo();
  EmprestimoView* emprestimoView() const { return view_; }
  QMdiSubWindow* emprestimoWindow() const { return sub_; }
  QMdiArea* mdiArea() const { return mdi_; }
  QAction* emprestimoAction() const { return actEmprestimo_; }
  QString statusText() const;
  // The list's part of the status bar: the company, how many contracts the list holds and its
  // filter; an empty list names the filter command.
  void showListStatus();
  QtDialogs& dialogs() const { return dialogs_; }
  // Shows the window where and as the operator left it (maximised the first time); without
  // remembered layout, as it is.
  void showAsLeft();
  // Height of the display the window stands on; another source may be given (tests).
  int screenHeight() const;
  void setScreenHeight(std::function<int()> source) { screenHeight_ = std::move(source); }

 protected:
  // The screen is asked first, as its own window's close asks it.
  void closeEvent(QCloseEvent* event) override;

 private:
  void attachView(pag16000::TfrmEmprestimo& form);

  QtDialogs& dialogs_;
  QMdiArea* mdi_;
  QAction* actEmprestimo_;
  QLabel* lista_;
  QLabel* operador_;
  QLabel* filial_;
  QLabel* data_;
  QPointer<EmprestimoView> view_;
  QPointer<QMdiSubWindow> sub_;
  std::function<int()> screenHeight_;
  bool firstShow_ = true;  // the contract window not shown yet: it opens maximised
};

}  // namespace desktop
