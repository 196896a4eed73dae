// Edits as the operator types into them: length, case, masks, numbers and dates.

#include <gtest/gtest.h>

#include "toolkit/ui/ui.hpp"

namespace toolkit {
namespace {

struct EditForm : ::testing::Test {
  Form form{"frmTeste"};
  Edit& edtSerie = form.add<Edit>("edtSerie");
  MaskEdit& medCdEmpresa = form.add<MaskEdit>("medCdEmpresa");
  MaskEdit& medInscForn = form.add<MaskEdit>("medInscForn");
  NumberEdit& nedValorDeb = form.add<NumberEdit>("nedValorDeb");
  DateEdit& depDtContrato = form.add<DateEdit>("depDtContrato");
  Edit& edtOutro = form.add<Edit>("edtOutro");
};

TEST_F(EditForm, TypingReplacesTheTextAndObeysLengthAndCase) {
  edtSerie.setMaxLength(3);
  edtSerie.setCharCase(CharCase::Upper);
  edtSerie.setText("XY");
  int changes = 0;
  edtSerie.OnChange = [&](Control&) { ++changes; };
  form.type(edtSerie, "ação!");  // entering selects all: the old text goes
  EXPECT_EQ(edtSerie.text(), "AÇÃ");
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(edtSerie.modified());
  form.pressKey(edtSerie, keys::Back);
  EXPECT_EQ(edtSerie.text(), "AÇ");
  // The program's text is not cut to the length, and runs OnChange too.
  edtSerie.setText("abcd");
  EXPECT_EQ(edtSerie.text(), "ABCD");
  EXPECT_EQ(changes, 5);
  edtSerie.setReadOnly(true);
  form.type(edtSerie, "Z");
  EXPECT_EQ(edtSerie.text(), "ABCD");

  auto& memo = form.add<Memo>("memObs");
  form.type(memo, "linha 1\rlinha 2");
  EXPECT_EQ(memo.lines(), (std::vector<std::string>{"linha 1", "linha 2"}));
}

TEST_F(EditForm, MaskedEditStoresTheValueAndKeepsItAcrossMaskChanges) {
  medCdEmpresa.setEditMask("99;0; ");
  form.type(medCdEmpresa, "1");
  EXPECT_EQ(medCdEmpresa.editText(), "1 ");
  EXPECT_EQ(medCdEmpresa.text(), "1");

  // The supplier field: shown through the CPF picture, typed without punctuation (entering
  // removes the mask), and what is typed replaces the number.
  medInscForn.setEditMask("999.999.999-99;0;_");
  medInscForn.setText("12345678901");
  EXPECT_EQ(medInscForn.editText(), "123.456.789-01");
  EXPECT_EQ(medInscForn.text(), "12345678901");
  // Required positions: typing and leaving them empty is refused, passing through is not.
  auto& medCodigo = form.add<MaskEdit>("medCodigo");
  medCodigo.setEditMask("000;0;_");
  EXPECT_EQ(form.focus(medCodigo), Outcome::Done);
  EXPECT_EQ(form.focus(edtOutro), Outcome::Done);
  form.type(medCodigo, "12");
  EXPECT_EQ(form.focus(edtOutro), Outcome::Failed);
  EXPECT_EQ(form.activeControl(), &medCodigo);
  form.type(medCodigo, "3");
  EXPECT_EQ(form.focus(edtOutro), Outcome::Done);

  medInscForn.OnEnter = [&](Control&) { medInscForn.setEditMask(""); };
  form.type(medInscForn, "98765432100");
  EXPECT_EQ(medInscForn.editText(), "98765432100");
}

TEST_F(EditForm, NumberEditTakesBrazilianNumbersAndReformatsOnExit) {
  form.type(nedValorDeb, "-1234.567x");  // keypad "." types the comma; 2 decimals at most
  EXPECT_EQ(nedValorDeb.text(), "-1234,56");
  EXPECT_DOUBLE_EQ(nedValorDeb.value(), -1234.56);
  form.focus(edtOutro);
  EXPECT_EQ(nedValorDeb.text(), "-1.234,56");
  form.type(nedValorDeb, "5-,,3");
  EXPECT_EQ(nedValorDeb.text(), "5,3");

  nedValorDeb.setText("");
  EXPECT_EQ(nedValorDeb.value(), 0);
  nedValorDeb.setValue(1234.5);
  EXPECT_EQ(nedValorDeb.text(), "1.234,50");
  nedValorDeb.setDisplayFormat("#,##0.00");
  nedValorDeb.setValue(0.005);
  EXPECT_EQ(nedValorDeb.text(), "0,01");
  nedValorDeb.setText("12.34");  // set by the program, not a number
  EXPECT_THROW(nedValorDeb.value(), ControlError);
}

TEST_F(EditForm, DateEditRefusesToBeLeftWithAnInvalidDate) {
  EXPECT_TRUE(depDtContrato.empty());
  EXPECT_EQ(depDtContrato.date(), wire::Date());  // empty gives 0
  form.type(depDtContrato, "31022024");
  EXPECT_EQ(depDtContrato.text(), "31/02/2024");
  EXPECT_EQ(form.focus(edtOutro), Outcome::Failed);
  EXPECT_EQ(form.activeControl(), &depDtContrato);
  EXPECT_EQ(form.reportedErrors(), std::vector<std::string>{"Data inválida: 31/02/2024."});

  depDtContrato.selectAll();  // the operator corrects the date
  form.type(depDtContrato, "29022024");
  EXPECT_EQ(form.focus(edtOutro), Outcome::Done);
  EXPECT_EQ(depDtContrato.date(), wire::Date::fromCivil(2024, 2, 29));
  depDtContrato.setDate(wire::Date());
  EXPECT_EQ(depDtContrato.editText(), "  /  /    ");
  depDtContrato.setDate(wire::Date::fromCivil(2024, 1, 31));
  EXPECT_EQ(depDtContrato.text(), "31/01/2024");
  depDtContrato.setText("3/1/2024");  // partial: no date
  EXPECT_THROW(depDtContrato.validate(), ControlError);
}

}  // namespace
}  // namespace toolkit
