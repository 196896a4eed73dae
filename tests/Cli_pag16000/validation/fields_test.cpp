// The header field checks of a new contract as the operator meets them: a code typed and the
// field left, the name that appears beside it or the refusal with the focus kept on the field,
// the document number proposed and zero-filled, the supplier's defaults, and the names a
// changed code clears.

#include <gtest/gtest.h>

#include <functional>

#include "framework/consiste.hpp"
#include "tests/Cli_pag16000/screen/screen_fixture.hpp"

namespace {

using namespace screentest;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using server::storage::Param;
using toolkit::DataSetState;
using toolkit::Outcome;

wire::Reply proposal(const char* number) {
  wire::Reply r;
  r.result = std::string(number);
  return r;
}

std::string errors(const ScreenEnv& env) {
  return ::testing::PrintToString(env.ui.errors());
}

// A new contract being included for company 01, the focus on the branch field.
struct Including : ScreenEnv {
  Including() {
    EXPECT_EQ(chooseCompany("1"), Outcome::Done) << errors(*this);
    EXPECT_EQ(form().click(form().sbtIncluir), Outcome::Done) << errors(*this);
    ui.clearLog();
  }
  pag16000::TfrmEmprestimo& f() { return form(); }
  // Types into the field and moves the focus to another field of the header, which runs
  // nothing of its own here.
  Outcome enter(toolkit::Control& field, const std::string& text) {
    const Outcome typed = form().type(field, text);
    if (typed != Outcome::Done) return typed;
    return form().focus(form().DtPrimVen);
  }
  // The registration number of a demo supplier, by its trade name.
  std::string supplier(const std::string& trade) {
    auto tx = server.db().begin(server::storage::Mode::Read);
    return tx.query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE NMFANTFORN = ?", {Param(trade)})
        .at(0)
        .text(0);
  }
  // Gives the contract interest, which opens the adjustment type.
  void withInterest() { EXPECT_EQ(enter(form().nedVrTotAjust, "100"), Outcome::Done); }
};

TEST(BranchCheck, FillsTheNameAndTheDocumentLengthOfTheBranch) {
  struct Case {
    const char* typed;
    const char* code;
    const char* name;
    int documentLength;  // NRTAMNUMNFUTDFE 9, 0 and none
  };
  const Case cases[] = {{"2", "0002", "Filial Campinas", 9},
                        {"3", "0003", "Filial Santos", 7},
                        {"1", "0001", "Matriz São Paulo", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Including env;
    auto& f = env.f();
    ASSERT_EQ(env.enter(f.medFilial, c.typed), Outcome::Done) << errors(env);
    EXPECT_EQ(f.medFilial.text(), c.code);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "CDFILIORIGEM"), c.code);
    EXPECT_EQ(f.edtNmfilial.text(), c.name);
    EXPECT_EQ(f.medDocumento.maxLength(), c.documentLength);
    EXPECT_EQ(cur(f.cdsFilial, "CDINSCESTA").empty(), false);
    EXPECT_EQ(env.lastArgs("GetFilial").at(0).value().text().str(), "01");
    // A number as long as the branch allows is taken and kept whole.
    ASSERT_EQ(env.enter(f.medDocumento, "1234567890"), Outcome::Done) << errors(env);
    EXPECT_EQ(f.medDocumento.text(), std::string("1234567890").substr(0, c.documentLength));
  }
}

TEST(BranchCheck, UnknownBranchIsRefusedAndAChangeClearsNameAndDocument) {
  Including env;
  auto& f = env.f();
  ASSERT_EQ(env.enter(f.medFilial, "9"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Filial de origem não cadastrada."});
  EXPECT_EQ(f.activeControl(), &f.medFilial);
  EXPECT_EQ(f.medFilial.text(), "0009");

  // Typed over, the refused code goes.
  ASSERT_EQ(f.paste(f.medFilial, "1"), Outcome::Done);
  ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done) << errors(env);
  ASSERT_EQ(env.enter(f.medDocumento, "55"), Outcome::Done) << errors(env);
  ASSERT_EQ(f.edtNmfilial.text(), "Matriz São Paulo");
  // Typing another branch: the name and the number belonged to the old one.
  ASSERT_EQ(f.type(f.medFilial, "2"), Outcome::Done);
  EXPECT_EQ(f.edtNmfilial.text(), "");
  EXPECT_EQ(f.medDocumento.text(), "");
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NRDOCUMENTOEMP"), "");
}

TEST(DocumentNumber, ProposedByTheServerCutToTheBranchsLengthOrZeroFilled) {
  struct Case {
    const char* branch;
    const char* typed;     // "" leaves the field empty
    const char* proposal;  // GetPrxNFPag's answer
    const char* stored;
  };
  const Case cases[] = {
      {"1", "", "0000004567891", "4567891"},
      {"2", "", "0000004567891", "004567891"},
      {"1", "123", "", "0000123"},
      {"2", "123", "", "000000123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.branch) + "/" + c.typed);
    Including env;
    auto& f = env.f();
    ASSERT_EQ(env.enter(f.medFilial, c.branch), Outcome::Done) << errors(env);
    if (*c.proposal) env.replyNext("GetPrxNFPag", proposal(c.proposal));
    if (*c.typed)
      ASSERT_EQ(env.enter(f.medDocumento, c.typed), Outcome::Done) << errors(env);
    else
      ASSERT_EQ(f.focus(f.medDocumento), Outcome::Done);
    ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done) << errors(env);
    EXPECT_EQ(f.medDocumento.text(), c.stored);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "NRDOCUMENTOEMP"), c.stored);
    EXPECT_EQ(f.NrDocumento(), c.stored);
    EXPECT_EQ(env.calls("GetPrxNFPag"), *c.typed ? 0 : 1);
  }
}

TEST(DocumentNumber, TakesDigitsOnlyAndOnlyOnceABranchIsGiven) {
  Including env;
  auto& f = env.f();
  // No branch yet: the digit is not taken and the operator is told why; typing goes on.
  EXPECT_EQ(f.type(f.medDocumento, "5"), Outcome::Done);
  EXPECT_EQ(f.medDocumento.text(), "");
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Filial de origem deve ser informada."});
  // Leaving it empty without a branch asks for no number.
  ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done);
  EXPECT_EQ(env.calls("GetPrxNFPag"), 0);

  ASSERT_EQ(env.enter(f.medFilial, "1"), Outcome::Done);
  env.ui.clearLog();
  EXPECT_EQ(f.type(f.medDocumento, "1a-2 3"), Outcome::Done);
  EXPECT_EQ(f.medDocumento.editText(), "123");
  EXPECT_EQ(f.pressKey(f.medDocumento, toolkit::keys::Back), Outcome::Done);
  EXPECT_EQ(f.medDocumento.editText(), "12");
  EXPECT_TRUE(env.ui.errors().empty()) << errors(env);
}

TEST(SupplierCheck, ShowsTheSupplierAndTakesItsDefaults) {
  struct Case {
    const char* trade;
    const char* chosenWriteOff;  // typed before the supplier; "" none
    const char* writeOff;        // the contract's afterwards
    const char* writeOffName;
    const char* accountType;  // current row of the account-type query, for the save
    const char* kind;
  };
  const Case cases[] = {
      {"Banco Horizonte", "", "03", "Pagamento de boleto bancário", "000010", "J"},
      {"Banco Horizonte", "01", "01", "Pagamento em dinheiro", "000010", "J"},
      {"Caixa Regional", "", "", "", "000013", "J"},
      // No usual account type: not checked here.
      {"Marcos Ribeiro", "", "01", "Pagamento em dinheiro", nullptr, "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.trade) + " " + c.chosenWriteOff);
    Including env;
    auto& f = env.f();
    if (*c.chosenWriteOff) {
      ASSERT_EQ(env.enter(f.dbeTpBaixa, c.chosenWriteOff), Outcome::Done);
    }
    const std::string numero = env.supplier(c.trade);
    // Entering shows the bare number, up to 20 characters.
    ASSERT_EQ(f.focus(f.medInscForn), Outcome::Done);
    EXPECT_EQ(f.medInscForn.editMask(), "");
    EXPECT_EQ(f.medInscForn.maxLength(), 20);
    ASSERT_EQ(env.enter(f.medInscForn, numero), Outcome::Done) << errors(env);
    EXPECT_EQ(f.edtNmFornecedor.text(), cur(f.qryFornecedor, "NMRAZSOCFORN"));
    EXPECT_EQ(cur(f.qryFornecedor, "NMFANTFORN"), c.trade);
    EXPECT_EQ(f.TpPessoaForn(), c.kind);
    EXPECT_EQ(f.medInscForn.editMask(), framework::Consiste::PictPess(c.kind));
    EXPECT_EQ(f.medInscForn.text(), numero);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "CDTPBAIXAPAG"), c.writeOff);
    EXPECT_EQ(f.dbeDsBaixa.text(), c.writeOffName);
    if (c.accountType) {
      EXPECT_EQ(cur(f.qryNmTipoCont, "CDTPCTPAGAR"), c.accountType);
    }
    // Nothing is written into the account-type field.
    EXPECT_EQ(f.medTipoConta.text(), "");
  }
}

TEST(SupplierCheck, UnknownAndInactiveSuppliersAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string(Including&)> number;
    const char* error;
  };
  const Case cases[] = {
      {"unknown", [](Including&) { return std::string("11111111111111"); },
       "Fornecedor não cadastrado."},
      {"inactive", [](Including& e) { return e.supplier("Banco Vale do Ocaso"); },
       "Conta não pode ser lançada para fornecedor inativo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Including env;
    auto& f = env.f();
    const std::string numero = c.number(env);
    EXPECT_EQ(env.enter(f.medInscForn, numero), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.activeControl(), &f.medInscForn);
    EXPECT_EQ(f.medInscForn.text(), numero);
    EXPECT_EQ(f.edtNmFornecedor.text(), "");
  }
}

// A stored contract is shown: leaving the supplier field checks nothing and shows the stored
// supplier again through its picture.
TEST(SupplierCheck, BrowsingShowsTheStoredSupplierAgain) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  const std::string stored = cur(f.cdsEmpLeasing, "NRINSJURFORN");
  ASSERT_EQ(f.run([&] {
    f.medInscFornEnter();
    f.medInscForn.setText("123");
    f.medInscFornExit();
  }),
            Outcome::Done);
  EXPECT_EQ(f.medInscForn.text(), stored);
  EXPECT_EQ(f.medInscForn.editMask(), "99.999.999/9999-99;0; ");
  EXPECT_EQ(f.TpPessoaForn(), "J");
  EXPECT_EQ(env.calls("qryFornecedor"), 0);
}

TEST(CodeChecks, EachCodeIsPaddedLookedUpAndNamed) {
  struct Case {
    const char* field;
    const char* typed;
    const char* code;       // the field's text afterwards
    const char* nameField;  // the control showing the name
    const char* name;
  };
  const Case cases[] = {
      {"medTipoOper", "1", "01", "edtNmTipoOper", "Entrada de empréstimo"},
      {"medTipoConta", "10", "000010", "edtDsTipoConta", "Empréstimo bancário"},
      {"medTipoGarantia", "2", "02", "edtDsTipoGarantia", "Alienação fiduciária"},
      {"dbeCdTpAjuste", "1", "0001", "dbeDsTpAjuste", "Juros de empréstimo"},
      {"dbeTpBaixa", "3", "03", "dbeDsBaixa", "Pagamento de boleto bancário"},
      {"edtSerie", "leas", "LEAS", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Including env;
    auto& f = env.f();
    env.withInterest();
    auto& field = *f.find(c.field);
    ASSERT_EQ(env.enter(field, c.typed), Outcome::Done) << errors(env);
    EXPECT_EQ(field.text(), c.code);
    auto* edit = dynamic_cast<toolkit::DBEdit*>(&field);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(cur(f.cdsEmpLeasing, edit->dataField().c_str()), c.code);
    if (c.nameField) {
      EXPECT_EQ(f.find(c.nameField)->text(), c.name);
    }
  }
}

TEST(CodeChecks, UnusableCodesAreRefusedWithTheFocusKept) {
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;  // the field's text after the refusal
    const char* error;
    Outcome outcome = Outcome::Aborted;
  };
  const Case cases[] = {
      // An operation of exit, an account type that is no loan type, an adjustment that is a
      // discount.
      {"medTipoOper", "51", "51", "Operação não cadastrada."},
      {"medTipoConta", "1", "000001", "Tipo de conta do tipo empréstimo não cadastrado."},
      {"medTipoGarantia", "9", "09", "Tipo de garantia não cadastrado."},
      {"dbeCdTpAjuste", "4", "0004", "Tipo de ajuste de conta a pagar informado não cadastrado."},
      {"dbeTpBaixa", "9", "09", "Tipo de Baixa não cadastrado."},
      {"edtSerie", "Z", "Z", "Série não cadastrada."},
      // The date edit refuses it itself.
      {"depDtContrato", "31022026", "31/02/2026", "'31/02/2026' não é uma data válida.",
       Outcome::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Including env;
    auto& f = env.f();
    env.withInterest();
    auto& field = *f.find(c.field);
    EXPECT_EQ(env.enter(field, c.typed), c.outcome);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.activeControl(), &field);
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  }
}

TEST(CodeChecks, EmptySeriesAndAdjustmentPassOnLeavingAndAreRefusedWhenRequired) {
  Including env;
  auto& f = env.f();
  env.withInterest();
  ASSERT_EQ(f.focus(f.edtSerie), Outcome::Done);
  ASSERT_EQ(f.focus(f.dbeCdTpAjuste), Outcome::Done);
  ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done);
  EXPECT_TRUE(env.ui.errors().empty()) << errors(env);
  struct Case {
    std::function<void()> check;
    toolkit::Control* focus;
    const char* error;
  };
  const Case cases[] = {
      {[&] { f.Vd_Serie(true); }, &f.edtSerie, "Série deve ser informada."},
      {[&] { f.Vd_CdAjuctPag(true); }, &f.dbeCdTpAjuste,
       "Tipo de ajuste de conta a pagar deve ser informado."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    env.ui.clearLog();
    EXPECT_EQ(f.run(c.check), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.activeControl(), c.focus);
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  }
}

TEST(CodeChecks, ChangingACodeClearsTheNamesItNoLongerMatches) {
  Including env;
  auto& f = env.f();
  env.withInterest();
  struct Case {
    toolkit::CustomEdit* field;
    const char* code;
    toolkit::CustomEdit* name;
  };
  const Case cases[] = {{&f.medTipoOper, "1", &f.edtNmTipoOper},
                        {&f.medTipoGarantia, "2", &f.edtDsTipoGarantia},
                        {&f.dbeCdTpAjuste, "1", &f.dbeDsTpAjuste},
                        {&f.dbeTpBaixa, "3", &f.dbeDsBaixa}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field->name());
    ASSERT_EQ(env.enter(*c.field, c.code), Outcome::Done) << errors(env);
    const std::string name = c.name->text();
    ASSERT_FALSE(name.empty());
    // Typed again: the name goes while the code is being typed and comes back on leaving.
    ASSERT_EQ(f.type(*c.field, c.code), Outcome::Done);
    EXPECT_EQ(c.name->text(), "");
    ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done) << errors(env);
    EXPECT_EQ(c.name->text(), name);
  }
  // The account type and the guarantee share one handler, which clears only the guarantee's
  // name; the account-type check fills its own again.
  ASSERT_EQ(env.enter(f.medTipoConta, "10"), Outcome::Done) << errors(env);
  ASSERT_EQ(f.type(f.medTipoConta, "11"), Outcome::Done);
  EXPECT_EQ(f.edtDsTipoGarantia.text(), "");
  EXPECT_EQ(f.edtDsTipoConta.text(), "Empréstimo bancário");
  ASSERT_EQ(f.focus(f.medTipoGarantia), Outcome::Done) << errors(env);
  EXPECT_EQ(f.edtDsTipoConta.text(), "Leasing financeiro");
  ASSERT_EQ(f.focus(f.DtPrimVen), Outcome::Done) << errors(env);
  EXPECT_EQ(f.edtDsTipoGarantia.text(), "Alienação fiduciária");
}

TEST(ServerFaults, AFailingCallInACheckIsShownOnceAndLeavesTheValue) {
  struct Case {
    const char* method;
    const char* field;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"GetFilial", "medFilial", "2", "0002"},
      {"GetPrxNFPag", "medDocumento", "", ""},
      {"GetTipoGarantia", "medTipoGarantia", "3", "03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Including env;
    auto& f = env.f();
    if (std::string(c.field) != "medFilial") {
      ASSERT_EQ(env.enter(f.medFilial, "1"), Outcome::Done);
    }
    auto& field = *f.find(c.field);
    env.failNext(c.method, "Servidor ocupado.");
    env.ui.clearLog();
    if (*c.typed)
      ASSERT_EQ(f.type(field, c.typed), Outcome::Done);
    else
      ASSERT_EQ(f.focus(field), Outcome::Done);
    EXPECT_EQ(f.focus(f.DtPrimVen), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor ocupado."});
    EXPECT_EQ(env.ui.busyDepth(), 0);
    EXPECT_EQ(env.ui.count(Kind::BusyOff), 1);
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(f.activeControl(), &field);
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  }
}

// The generated accounts are described by the account type's name; without one the description
// starts with the number.
TEST(GeneratedAccounts, DescribedByTheCheckedAccountTypesName) {
  for (bool tipo : {true, false}) {
    SCOPED_TRACE(tipo ? "with type" : "without");
    Including env;
    auto& f = env.f();
    if (tipo) {
      ASSERT_EQ(env.enter(f.medTipoConta, "10"), Outcome::Done) << errors(env);
    }
    ASSERT_EQ(env.enter(f.dbeQuant, "3"), Outcome::Done) << errors(env);
    ASSERT_EQ(env.enter(f.nedVrTotal, "900"), Outcome::Done) << errors(env);
    ASSERT_EQ(f.focus(f.dbgContas), Outcome::Done) << errors(env);
    ASSERT_EQ(f.cdsContasFormulario.recordCount(), 3);
    f.cdsContasFormulario.first();
    EXPECT_EQ(cur(f.cdsContasFormulario, "DSCONTAPAG"),
              tipo ? "Empréstimo bancário 001/003" : "001/003");
  }
}

}  // namespace
