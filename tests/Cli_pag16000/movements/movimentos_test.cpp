// The "Crédito" page of a new contract: which fields open, the account and type checks, the
// description marks, and the full check the confirmation runs.

#include <gtest/gtest.h>

#include "Cli_pag16000/screen/unit_vars.hpp"
#include "calc_fixture.hpp"

namespace {

using calctest::errors;
using calctest::Inclusion;
using toolkit::Outcome;

// An inclusion with its header typed (contract date 01/01/2024, loan 1.000,00), on the
// "Crédito" page.
struct Credito : Inclusion {
  Credito() {
    start();
    EXPECT_EQ(form().chooseMenu(form().mnuCredito), Outcome::Done) << errors(*this);
  }
  // Types into a field of the page and leaves it for `next`.
  Outcome typeAndLeave(toolkit::Control& c, const std::string& text, toolkit::Control& next) {
    Outcome o = form().type(c, text);
    if (o != Outcome::Done) return o;
    return form().focus(next);
  }
  // Every field of both movements filled as the operator fills them.
  void fillAll() {
    auto& f = form();
    ASSERT_EQ(typeAndLeave(f.dbeCdCCor, "1", f.depDataMovDeb), Outcome::Done) << errors(*this);
    ASSERT_EQ(typeAndLeave(f.depDataMovDeb, "01012024", f.medTpLancDeb), Outcome::Done)
        << errors(*this);
    ASSERT_EQ(typeAndLeave(f.medTpLancDeb, "1", f.dbeDocDeb), Outcome::Done) << errors(*this);
    ASSERT_EQ(typeAndLeave(f.nedValorDeb, "12,34", f.depDataMov), Outcome::Done) << errors(*this);
    ASSERT_EQ(typeAndLeave(f.depDataMov, "02012024", f.medTpLanc), Outcome::Done) << errors(*this);
    ASSERT_EQ(typeAndLeave(f.medTpLanc, "1", f.edtDocumento), Outcome::Done) << errors(*this);
    ASSERT_TRUE(env.ui.errors().empty()) << errors(*this);
  }
  Outcome fullCheck() {
    return form().run([this] { form().Vd_CreditoDebito(true); });
  }
};

TEST(Movimentos, TheIofAccountIsTheCreditsWhileBothAreTicked) {
  Credito c;
  auto& f = c.form();
  EXPECT_FALSE(f.medCdRedu.enabled());  // the debit box is ticked on a new contract
  EXPECT_EQ(f.medCdRedu.color(), toolkit::Color::ButtonFace);
  EXPECT_TRUE(f.dbeCdCCor.enabled());
  EXPECT_EQ(f.dbeCdCCor.color(), toolkit::kRequiredFieldColor);
  EXPECT_EQ(f.dbeDocDeb.color(), toolkit::Color::Window);  // the document may stay empty

  ASSERT_EQ(c.typeAndLeave(f.dbeCdCCor, "1", f.depDataMovDeb), Outcome::Done) << errors(c);
  EXPECT_EQ(f.dbeCdCCor.text(), "001");
  EXPECT_EQ(f.cdsDebito.fieldByName("CDREDUCONT").asString(), "001");
  // Bank 701, agency and account through the bank's pictures, the account's name.
  EXPECT_EQ(f.dbeCdBanc.text(), "701");
  EXPECT_EQ(f.dbeCdAgen.editText(), "1234-5");
  EXPECT_EQ(f.cdsDebito.fieldByName("CDAGENCIA").asString(), "12345");
  EXPECT_EQ(f.dbeCCor.editText(), "45678-9");
  EXPECT_EQ(f.dbeNmCCor.text(), "Horizonte movimento");
  for (auto [credit, debit] : {std::pair{&f.medCdRedu, &f.dbeCdCCor},
                               {&f.edtCdBanco, &f.dbeCdBanc},
                               {&f.medCdAgencia, &f.dbeCdAgen},
                               {&f.edtConta, &f.dbeCCor},
                               {&f.edtNmConta, &f.dbeNmCCor}})
    EXPECT_EQ(credit->editText(), debit->editText()) << credit->name();

  EXPECT_EQ(f.cdsCredito.fieldByName("CDREDUCONT").asString(), "001");
  EXPECT_EQ(f.cdsCredito.fieldByName("CDBANCO").asString(), "701");

  // Without the IOF debit the credit chooses its own account. The box goes through grey,
  // which still counts as ticked.
  ASSERT_EQ(f.click(f.chbDebitoIOF), Outcome::Done) << errors(c);
  EXPECT_FALSE(f.medCdRedu.enabled());
  ASSERT_EQ(f.click(f.chbDebitoIOF), Outcome::Done) << errors(c);
  EXPECT_FALSE(f.chbDebitoIOF.checked());
  EXPECT_TRUE(f.medCdRedu.enabled());
  EXPECT_EQ(f.medCdRedu.color(), toolkit::kRequiredFieldColor);
  EXPECT_FALSE(f.dbeCdCCor.enabled());
  EXPECT_FALSE(f.itDebito.enabled());
  EXPECT_TRUE(f.itCredito.enabled());
  ASSERT_EQ(c.typeAndLeave(f.medCdRedu, "4", f.depDataMov), Outcome::Aborted);
  EXPECT_EQ(c.env.ui.errors(), std::vector<std::string>{"Conta corrente não cadastrada."});
  EXPECT_EQ(f.activeControl(), &f.medCdRedu);  // account 004 is company 02's
}

// The IOF must stay below the loan on every run of the full check, required or not.
TEST(Movimentos, IofEqualToTheLoanIsRefusedAndOneCentLessAccepted) {
  Credito c;
  auto& f = c.form();
  c.fillAll();
  struct Case {
    const char* typed;
    bool required;
    bool refused;
  };
  for (const Case& k : {Case{"1000", false, true}, Case{"999,99", false, false},
                        Case{"1000", true, true}, Case{"999,99", true, false}}) {
    SCOPED_TRACE(std::string(k.typed) + (k.required ? " required" : " on leaving"));
    c.env.ui.clearLog();
    ASSERT_EQ(f.paste(f.nedValorDeb, k.typed), Outcome::Done);
    Outcome o = k.required ? c.fullCheck() : f.focus(f.dbeDocDeb);
    EXPECT_EQ(o, k.refused ? Outcome::Aborted : Outcome::Done) << errors(c);
    if (k.refused) {
      EXPECT_EQ(
          c.env.ui.errors(),
          std::vector<std::string>{"Valor do débito deve ser menor que o valor do empréstimo."});
      EXPECT_EQ(f.activeControl(), &f.nedValorDeb);
    }
  }
  EXPECT_EQ(f.nedValorCre.text(), "1.000,00");  // the credit is the loan
}

// The confirmation's check: each empty or wrong field refuses in turn, on the "Crédito" page
// with the focus on it.
TEST(Movimentos, FullCheckRefusesEachMissingFieldOnItsField) {
  struct Case {
    const char* what;
    const char* field;
    const char* typed;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"debit account", "dbeCdCCor", "", "Conta Corrente deve ser informada."},
      {"debit date", "depDataMovDeb", "", "Data deve ser informada."},
      {"debit before the contract", "depDataMovDeb", "31122023",
       "Data do lançamento deve ser maior ou igual à data de contrato."},
      {"debit type", "medTpLancDeb", "", "Tipo de lançamento deve ser informado."},
      {"debit description", "dbeDsLancDeb", "", "Descrição do lançamento deve ser informada."},
      {"credit date", "depDataMov", "", "Data deve ser informada."},
      {"credit before the contract", "depDataMov", "31122023",
       "Data do lançamento deve ser maior ou igual à data de contrato."},
      {"credit type", "medTpLanc", "", "Tipo de lançamento deve ser informado."},
      {"credit description", "edtDsLancamento", "", "Descrição do lançamento deve ser informada."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Credito c;
    auto& f = c.form();
    c.fillAll();
    auto& field = f.get<toolkit::DBEdit>(k.field);
    if (std::string(k.field).find("DsLanc") != std::string::npos) {
      // The type's name fills an untouched description again: only a description the
      // operator typed and wiped out stays empty.
      ASSERT_EQ(f.type(field, "x"), Outcome::Done);
      ASSERT_EQ(f.paste(field, ""), Outcome::Done);
    } else {
      ASSERT_EQ(f.run([&] { field.setText(k.typed); }), Outcome::Done);
    }
    ASSERT_EQ(f.focus(f.edtDocumento), Outcome::Done) << errors(c);
    c.env.ui.clearLog();
    ASSERT_EQ(f.chooseMenu(f.mnuFormulario), Outcome::Done);
    EXPECT_EQ(c.fullCheck(), Outcome::Aborted);
    EXPECT_EQ(c.env.ui.errors(), std::vector<std::string>{k.error});
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
    EXPECT_EQ(f.activeControl(), &field);
  }

  // The same dates as the contract's, and everything filled, pass; so does a zero IOF once
  // its box is unticked.
  Credito c;
  auto& f = c.form();
  c.fillAll();
  ASSERT_EQ(f.run([&] { f.depDataMov.setText("01/01/2024"); }), Outcome::Done);
  EXPECT_EQ(c.fullCheck(), Outcome::Done) << errors(c);
  ASSERT_EQ(f.paste(f.nedValorDeb, "0"), Outcome::Done);
  ASSERT_EQ(f.focus(f.dbeDocDeb), Outcome::Done);
  EXPECT_EQ(c.fullCheck(), Outcome::Aborted);
  EXPECT_EQ(c.env.ui.errors().back(), "Valor do lançamento deve ser informado.");
  for (int i = 0; i < 2; ++i) ASSERT_EQ(f.click(f.chbDebitoIOF), Outcome::Done) << errors(c);
  ASSERT_FALSE(f.chbDebitoIOF.checked());
  c.env.ui.clearLog();
  EXPECT_EQ(c.fullCheck(), Outcome::Done) << errors(c);
}

TEST(Movimentos, TypedDescriptionStaysThroughTheSameTypeAndGoesWithAnother) {
  Credito c;
  auto& f = c.form();
  ASSERT_EQ(c.typeAndLeave(f.medTpLanc, "1", f.edtDocumento), Outcome::Done) << errors(c);
  EXPECT_EQ(f.medTpLanc.text(), "0001");
  EXPECT_EQ(f.edtDsTipoLanc.text(), "Crédito de empréstimo");
  EXPECT_EQ(f.edtDsLancamento.text(), "Crédito de empréstimo");

  ASSERT_EQ(f.paste(f.edtDsLancamento, ""), Outcome::Done);
  ASSERT_EQ(f.type(f.edtDsLancamento, "Liberação do contrato"), Outcome::Done);
  EXPECT_TRUE(pag16000::boAltDescCred);
  ASSERT_EQ(f.focus(f.medTpLanc), Outcome::Done);
  ASSERT_EQ(f.focus(f.edtDocumento), Outcome::Done) << errors(c);
  EXPECT_EQ(f.cdsCredito.fieldByName("DSMOVICRED").asString(), "Liberação do contrato");

  ASSERT_EQ(c.typeAndLeave(f.medTpLanc, "2", f.edtDocumento), Outcome::Done) << errors(c);
  EXPECT_FALSE(pag16000::boAltDescCred);
  EXPECT_EQ(f.cdsCredito.fieldByName("CDTPCREDBANC").asString(), "0002");
  EXPECT_EQ(f.cdsCredito.fieldByName("DSMOVICRED").asString(), "Crédito de leasing");

  // A description typed and wiped out again is filled with the type's name on leaving it.
  ASSERT_EQ(f.type(f.edtDsLancamento, "x"), Outcome::Done);
  ASSERT_EQ(f.paste(f.edtDsLancamento, ""), Outcome::Done);
  ASSERT_EQ(f.focus(f.medTpLanc), Outcome::Done);
  ASSERT_EQ(f.focus(f.edtDocumento), Outcome::Done) << errors(c);
  EXPECT_EQ(f.edtDsLancamento.text(), "Crédito de leasing");

  // An unknown type refuses on its field; so does the debit's.
  c.env.ui.clearLog();
  EXPECT_EQ(c.typeAndLeave(f.medTpLanc, "9", f.edtDocumento), Outcome::Aborted);
  EXPECT_EQ(f.activeControl(), &f.medTpLanc);
  ASSERT_EQ(f.paste(f.medTpLanc, "0002"), Outcome::Done);
  EXPECT_EQ(c.typeAndLeave(f.medTpLancDeb, "9", f.dbeDocDeb), Outcome::Aborted);
  EXPECT_EQ(f.activeControl(), &f.medTpLancDeb);
  EXPECT_EQ(c.env.ui.errors(),
            (std::vector<std::string>{"Tipo de crédito bancário não cadastrado.",
                                      "Tipo de débito bancário não cadastrado."}));
}

TEST(Movimentos, DocumentsAreZeroFilledAndTheIofTakesNoSign) {
  Credito c;
  auto& f = c.form();
  ASSERT_EQ(c.typeAndLeave(f.edtDocumento, "123", f.edtDsLancamento), Outcome::Done);
  EXPECT_EQ(f.edtDocumento.text(), "0000000123");
  ASSERT_EQ(c.typeAndLeave(f.dbeDocDeb, "45", f.dbeDsLancDeb), Outcome::Done);
  EXPECT_EQ(f.dbeDocDeb.text(), "0000000045");
  ASSERT_EQ(f.paste(f.nedValorDeb, ""), Outcome::Done);
  ASSERT_EQ(f.type(f.nedValorDeb, "-1234567890,123"), Outcome::Done);
  EXPECT_EQ(f.nedValorDeb.text(), "123456789,12");
}

}  // namespace
