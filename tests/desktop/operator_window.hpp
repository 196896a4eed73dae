#pragma once
// The real program on a fresh demo database of its own (the embedded server in a temporary
// folder), shared by the tests of one test program, and the operator's gestures on its
// widgets: clicks on tabs, cells and buttons, keys typed into fields.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "qt_env.hpp"

class QTableView;
class QWidget;

namespace desktop {
class Application;
class EmprestimoView;
}  // namespace desktop
namespace pag16000 {
class TfrmEmprestimo;
}

namespace desktoptest {

class OperatorWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static desktop::Application& application() { return *app_; }
  // The contract screen, opened (or shown again) and active.
  static desktop::EmprestimoView& open();
  // The widget of that name under `view` (a test failure when there is none).
  template <class T>
  static T* w(QWidget& view, const char* name) {
    T* found = view.template findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static void clickTab(desktop::EmprestimoView& v, const char* tabs, const char* page);
  static void clickCell(QTableView* t, int row, int column);
  static void doubleClickCell(QTableView* t, int row, int column);
  // Model column of a field's column in a grid view.
  static int column(QTableView* t, const pag16000::TfrmEmprestimo& f, const char* grid,
                    const char* field);
  // The company typed into the company panel and left for the list (the list's contracts of
  // the processing date come up).
  static void chooseCompany(desktop::EmprestimoView& v, const char* code = "1");
  // The list widened to every contract of 2020 to 2030, through the filter dialog (Ctrl+L).
  static void listAll(desktop::EmprestimoView& v, ModalAnswers& answers);
  // Include, then a loan typed into the header, then a click in the accounts grid, which
  // generates them: 3.000,00 in 3 with 300,00 of interest.
  static void includeWithAccounts(desktop::EmprestimoView& v, const char* branch = "0001");
  // A whole contract typed field by field (a click, Ctrl+A, the text, Tab) after Include: the
  // header of branch 0001, operation 01, series 1 and adjustment type 0001, the accounts
  // generated with a click in their grid, then on "Crédito" the IOF debit of 10,00 from bank
  // account 001 and the credit type 0001. No date given: the field keeps what the screen
  // proposes.
  struct TypedContract {
    std::string supplier;  // CNPJ, digits alone
    const char* document;
    const char* installments;
    const char* accountType;
    const char* total;
    const char* interest;
    const char* contractDate = nullptr;  // ddmmyyyy
    const char* firstDue = nullptr;
  };
  static void typeContract(desktop::EmprestimoView& v, const TypedContract& c);
  // Cancel, answered Yes when it asks.
  static void cancelEdit(desktop::EmprestimoView& v, ModalAnswers& answers);

 private:
  static TempDir* dir_;
  static desktop::Application* app_;
};

}  // namespace desktoptest
