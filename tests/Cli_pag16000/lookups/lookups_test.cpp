// The lookup buttons of the contract screen as the operator uses them: what each list offers,
// what a pick writes back, the record a header pick opens, the movement a type pick fills, the
// two lists the screen shows itself, and the display texts of the lists.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "Cli_pag16000/screen/unit_vars.hpp"
#include "Cli_pag16000/services/clock.hpp"
#include "tests/Cli_pag16000/screen/screen_fixture.hpp"

namespace {

using namespace screentest;
using framework::dialogs::ScriptedDialogs;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using toolkit::DataSetState;
using toolkit::Outcome;

// The texts of one column of the last list shown.
std::vector<std::string> column(const ScriptedDialogs& ui, std::string_view field) {
  // Reads the list that was shown last, so call it after the press whose list is meant. An unknown
  // column gives one text naming it, and the comparison then fails with that name in its message
  // instead of reading a row at index -1.
  const auto& t = ui.lastTable();
  std::vector<std::string> out;
  const int c = t.columnIndex(field);
  if (c < 0) return {"<no column " + std::string(field) + ">"};
  for (const auto& row : t.rows) out.push_back(row[static_cast<std::size_t>(c)]);
  return out;
}

// Presses a lookup button as the operator does, whether or not the screen has it enabled at
// that moment: what is tested is the button's work, not the enabling rules.
Outcome press(pag16000::TfrmEmprestimo& f, framework::TBtnPesquisa& b) {
  // A handler assigned to the button takes precedence over its own Pesquisar, so a button with
  // special work is tested with that work. Running inside f.run turns the result into the Outcome
  // the tests compare, Done or Aborted.
  return f.run([&] {
    if (b.OnClick)
      b.OnClick(b);
    else
      b.Pesquisar();
  });
}

// A screen with a new contract being included for company 01.
struct Including : ScreenEnv {
  // Google Test's fatal ASSERT macros cannot be used in a constructor, so the setup uses EXPECT: a
  // failure here is reported, but the body of the test still runs. The company has to be chosen
  // before the include button is clicked.
  Including() {
    EXPECT_EQ(chooseCompany("1"), Outcome::Done);
    EXPECT_EQ(form().click(form().sbtIncluir), Outcome::Done)
        << ::testing::PrintToString(ui.errors());
  }
  // The movements are filled once the header was left and its accounts generated; the focus
  // then leaves the header without generating them again.
  void accountsGenerated() { form().contasGeradas = 1; }
};

TEST(HeaderLookups, ListEveryRowAndCopyThePickBack) {
  // One row per button. The keys are compared as a whole, so a missing, extra or reordered list
  // row fails the case.
  struct Case {
    const char* button;
    const char* title;
    const char* keyField;           // first column of the list
    std::vector<std::string> keys;  // its rows, in order
    const char* pickText;           // picked by this key
    std::function<std::string(pag16000::TfrmEmprestimo&)> copied;
    const char* expected;
  };
  // Builds a reader for the cases whose pick lands in a contract field. The inner lambda copies
  // the pointer, which stays valid because the names passed in are string literals.
  auto field = [](const char* name) {
    return [name](pag16000::TfrmEmprestimo& f) {
      return f.cdsEmpLeasing.fieldByName(name).asString();
    };
  };
  const std::vector<Case> cases = {
      {"btpFilial",
       "Filial",
       "CDFILIAL",
       {"0001", "0002", "0003"},
       "0002",
       [](auto& f) {
         // The list calls its column CDFILIAL, but the contract receives the code in CDFILIORIGEM.
         // Joining code and name checks both copies with one text, here "0002" and "Filial
         // Campinas".
         return f.cdsEmpLeasing.fieldByName("CDFILIORIGEM").asString() + " " +
                f.cdsEmpLeasing.fieldByName("NMFILIAL").asString();
       },
       "0002 Filial Campinas"},
      // Only operations of entry.
      {"btpTipoOper",
       "Tipo de Operação",
       "CDTIPOOPER",
       {"01", "02", "03"},
       "02",
       field("CDTIPOOPER"),
       "02"},
      {"btpSerie",
       "Série de Documentos de Entrada",
       "CDSERIEENTR",
       {"1", "A", "E", "LEAS", "U"},
       "LEAS",
       field("CDSERIEENTR"),
       "LEAS"},
      // Only loan account types.
      {"btnTipoConta",
       "Tipo de Conta a Pagar",
       "CDTPCTPAGAR",
       {"000010", "000011", "000012", "000013", "000014"},
       "000011",
       field("CDTPCTPAGAR"),
       "000011"},
      {"btnTpBaixa",
       "Tipo de Baixa",
       "CDTPBAIXAPAG",
       {"01", "02", "03", "04", "05"},
       "03",
       [](auto& f) {
         // The name is read from the screen control and not from a contract field, so the case
         // also proves that the description is displayed after the pick.
         return f.cdsEmpLeasing.fieldByName("CDTPBAIXAPAG").asString() + " " + f.dbeDsBaixa.text();
       },
       "03 Pagamento de boleto bancário"},
  };
  // A fresh screen per case keeps one button's pick from filling fields or leaving errors that the
  // next case would read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Including env;
    auto& f = env.form();
    // The name must be that of a lookup button on the screen: the result of find is dereferenced
    // at once, and the cast to a reference throws for a component of another type.
    auto& b = dynamic_cast<framework::TBtnPesquisa&>(*f.find(c.button));
    // The answer is queued before the press, because the list opens and is answered while the
    // press is still running.
    env.ui.pickWhere(c.keyField, c.pickText);
    ASSERT_EQ(press(f, b), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
    EXPECT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
    EXPECT_EQ(env.ui.lastTable().title, c.title);
    EXPECT_EQ(column(env.ui, c.keyField), c.keys);
    EXPECT_EQ(c.copied(f), c.expected);
    // The contract must still be in insert: a pick fills the record but does not post it.
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  }
}

TEST(HeaderLookups, AListOpenedForOneCodeIsOpenedWholeAgain) {
  ScreenEnv env;
  auto& f = env.form();
  // The company check leaves the company query holding its one company.
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  env.ui.pickWhere("CDEMPRESA", "02");
  ASSERT_EQ(press(f, f.btpEmpresa), Outcome::Done);
  // Three rows prove that the button dropped the restriction to company 01. With the query left as
  // the check had it, the list would hold one row and company 02 could not be picked.
  EXPECT_EQ(column(env.ui, "CDEMPRESA"), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(f.medCdEmpresa.text(), "02");
}

TEST(HeaderLookups, EmptyListShowsTheButtonsTextAndChangesNothing) {
  // The first two buttons belong to the contract and the third to the debit movement, which is why
  // the states of both data sets are checked after the press.
  struct Case {
    const char* button;
    const char* query;
    const char* error;
  };
  const Case cases[] = {
      {"btpTipoOper", "qryTipoOper", "Não há tipo de operação cadastrado."},
      {"btnTipoConta", "qryNmTipoCont",
       "Não há tipo de conta a pagar do tipo empréstimo cadastrado."},
      {"btpPesqTipoDeb", "qryLancDeb", "Não há Tipo de Débito cadastrado."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    ScreenEnv env;
    auto& f = env.form();
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
    // Emptied after the company was chosen and just before the press, so the lookup itself is what
    // meets the empty query.
    env.emptyQuery(c.query);
    press(f, dynamic_cast<framework::TBtnPesquisa&>(*f.find(c.button)));
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(env.ui.count(Kind::Pick), 0);
    // Browse in both sets shows that the refusal came without leaving a record in edit or insert,
    // which the operator would otherwise have to cancel.
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
    EXPECT_EQ(f.cdsDebito.state(), DataSetState::Browse);
  }
}

TEST(HeaderLookups, PickWhileBrowsingEditsTheContractOrStartsOneOnAnEmptyList) {
  for (bool seed : {true, false}) {
    SCOPED_TRACE(seed ? "stored contracts" : "empty list");
    // The seed decides whether contracts are stored. With them the pick must edit the current one,
    // without them it must start a new one.
    ScreenEnv env(seed);
    auto& f = env.form();
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
    ASSERT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
    env.ui.pickWhere("CDTIPOOPER", "03");
    ASSERT_EQ(press(f, f.btpTipoOper), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
    EXPECT_EQ(f.cdsEmpLeasing.state(), seed ? DataSetState::Edit : DataSetState::Insert);
    // The count stays as it was in both runs. The edit adds no row to the 3 stored ones, and the
    // inserted contract is not counted before it is posted, hence 0.
    EXPECT_EQ(f.cdsEmpLeasing.recordCount(), seed ? 3 : 0);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "CDTIPOOPER"), "03");
  }
}

TEST(SupplierLookup, ListShowsFormattedNumbersAndCopiesNumberAndName) {
  Including env;
  auto& f = env.form();
  // The pick goes by the trade name, while the assertion on NMRAZSOCFORN expects the longer
  // registered name. Copying the wrong name column would therefore be noticed.
  env.ui.pickWhere("NMFANTFORN", "Marcos Ribeiro");
  ASSERT_EQ(press(f, f.btpFornecedor), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  const auto& t = env.ui.lastTable();
  EXPECT_EQ(t.title, "Fornecedor");
  ASSERT_FALSE(t.rows.empty());
  // The first picture holds 11 digits (3+3+3+2), that of a person, the second 14 (2+3+3+4+2), that
  // of a company. regex_match needs the whole text to fit, so leftover blanks or bare digits fail.
  const std::regex cpf(R"(\d{3}\.\d{3}\.\d{3}-\d{2})"), cnpj(R"(\d{2}\.\d{3}\.\d{3}/\d{4}-\d{2})");
  const auto numbers = column(env.ui, "NRINSJURFORN");
  const auto trades = column(env.ui, "NMFANTFORN");
  // The two columns are read by the same index below, so their sizes are checked first.
  ASSERT_EQ(numbers.size(), trades.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The persons among the test suppliers are named here, and a row with another name must show
    // the company picture. A new person in the test data has to be added to this condition.
    const bool person = trades[i] == "Marcos Ribeiro" || trades[i] == "Helena Campos" ||
                        trades[i] == "Ricardo Lobo" || trades[i] == "Beatriz Arantes";
    EXPECT_TRUE(std::regex_match(numbers[i], person ? cpf : cnpj)) << trades[i] << numbers[i];
  }
  // The field holds the digits; the mask of the person kind shows them.
  EXPECT_EQ(f.medInscForn.text().size(), 11u);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NMRAZSOCFORN"), "Marcos Antônio Ribeiro");
}

TEST(SupplierLookup, InactiveSupplierIsRefusedAndThePreviousStays) {
  Including env;
  auto& f = env.form();
  // An accepted supplier is picked first, so that the refusal has a previous value to preserve.
  // With an empty field, "unchanged" and "cleared" would look the same.
  env.ui.pickWhere("NMFANTFORN", "Banco Horizonte");
  ASSERT_EQ(press(f, f.btpFornecedor), Outcome::Done);
  const std::string before = f.medInscForn.text();
  env.ui.pickWhere("NMFANTFORN", "Banco Vale do Ocaso");
  // The refusal ends the command as Aborted, after the list was answered. Number and name must
  // both still be those of the first pick, and the focus returns to the number field for another
  // try.
  EXPECT_EQ(press(f, f.btpFornecedor), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Conta não pode ser lançada para fornecedor inativo."});
  EXPECT_EQ(f.medInscForn.text(), before);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NMRAZSOCFORN"), "Banco Horizonte S.A.");
  EXPECT_EQ(f.activeControl(), &f.medInscForn);
}

TEST(BranchLookup, ServerFaultIsShownOnceAndNoListOpens) {
  Including env;
  auto& f = env.form();
  // The fault is set for the next GetRateioFilial call, so it has to be armed after the setup and
  // directly before the press.
  env.failNext("GetRateioFilial", "Servidor de aplicação ocupado.");
  EXPECT_EQ(press(f, f.btpFilial), Outcome::Aborted);
  // Comparing the whole vector, and not just its last text, is what catches a fault that is
  // reported twice.
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor de aplicação ocupado."});
  EXPECT_EQ(env.ui.count(Kind::Pick), 0);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "CDFILIORIGEM"), "");
}

TEST(BankAccountLookup, ListsTheTypedCompanysAccountsInOrderWithTheBanksPictures) {
  struct Case {
    const char* company;
    std::vector<std::string> codes, accounts, agencies;
    // The mask takes four characters, a dash and one more. "00789" is thus listed as "0078-9", and
    // "0456" leaves the last place blank and becomes "0456- ".
    std::vector<std::string> listed;  // the agency column: the raw number under one mask
  };
  const Case cases[] = {
      {"1",
       {"001", "002", "003"},
       {"45678-9", "123456-7", "12.345.678-9"},
       {"1234-5", "0456", "00789"},
       {"1234-5", "0456- ", "0078-9"}},
      {"2", {"004", "005"}, {"98765-4", "5551234-0"}, {"5432-1", "3333-8"}, {"5432-1", "3333-8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company);
    ScreenEnv env;
    auto& f = env.form();
    ASSERT_EQ(env.chooseCompany(c.company), Outcome::Done)
        << ::testing::PrintToString(env.ui.errors());
    // The list is cancelled because its contents are the subject here, and no movement is being
    // edited that could receive an account.
    env.ui.pickCancel();
    press(f, f.btpCCor);
    EXPECT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
    EXPECT_EQ(env.ui.lastTable().title, "Conta Corrente");
    EXPECT_EQ(column(env.ui, "CDREDUCONT"), c.codes);
    EXPECT_EQ(column(env.ui, "CDMASKCONTA"), c.accounts);
    EXPECT_EQ(column(env.ui, "CDAGENCIA"), c.listed);
    std::vector<std::string> agencies;
    // Reads the agencies from the query itself after the list has closed. CDMASKAGEN still holds
    // the bank's own picture, such as "00789", beside the common mask of the list.
    for (f.qryConta.first(); !f.qryConta.eof(); f.qryConta.next())
      agencies.push_back(f.qryConta.fieldByName("CDMASKAGEN").asString());
    EXPECT_EQ(agencies, c.agencies);
  }
}

TEST(BankAccountLookup, PickWritesTheAccountOfTheMovementBeingEdited) {
  Including env;
  auto& f = env.form();
  // Puts the debit in edit before the press, which makes it the movement that receives the
  // account. The credit is checked afterwards to prove that the code went to one side.
  f.cdsDebito.edit();
  env.ui.pickWhere("CDREDUCONT", "002");
  ASSERT_EQ(press(f, f.btpCCor), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(cur(f.cdsDebito, "CDREDUCONT"), "002");
  EXPECT_EQ(cur(f.cdsCredito, "CDREDUCONT"), "");
}

TEST(MovementTypeLookup, FillsTheNewContractsMovementOnceWithoutASecondRow) {
  Including env;
  auto& f = env.form();
  env.accountsGenerated();
  // The include leaves its new movement in insert, so that the confirmation sends it.
  ASSERT_EQ(f.cdsDebito.state(), toolkit::DataSetState::Insert);
  // The unposted row already counts as a displayed one. This is the row the pick must reuse
  // instead of adding another.
  ASSERT_EQ(f.cdsDebito.displayRowCount(), 1);
  // An account already chosen for the debit must stay with the type picked after it.
  f.cdsDebito.edit();
  f.cdsDebito.fieldByName("CDREDUCONT").setAsString("001");
  f.cdsDebito.post();
  // Raised by hand so that the check further down proves that the pick itself lowers it.
  pag16000::boAltDescDeb = true;

  env.ui.pickWhere("CDTPDEBIBANC", "0002");
  ASSERT_EQ(press(f, f.btpPesqTipoDeb), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.ui.lastTable().title, "Tipo de Débito Bancário");
  // The row was posted above, so the pick has to put it back in edit. Insert here would mean a
  // second movement.
  EXPECT_EQ(f.cdsDebito.state(), DataSetState::Edit);
  f.cdsDebito.post();
  EXPECT_EQ(f.cdsDebito.recordCount(), 1);
  EXPECT_EQ(cur(f.cdsDebito, "CDREDUCONT"), "001");
  EXPECT_EQ(f.cdsDebito.fieldByName("DTMOVIDEBI").asDateTime(), pag16000::Hoje());
  EXPECT_EQ(cur(f.cdsDebito, "CDTPDEBIBANC"), "0002");
  EXPECT_EQ(cur(f.cdsDebito, "DSTPDEBIBANC"), "Tarifa bancária");
  // The type's name is copied twice: as the name of the type and as the proposed description of
  // the movement, where the focus then goes.
  EXPECT_EQ(cur(f.cdsDebito, "DSMOVIDEBI"), "Tarifa bancária");
  EXPECT_FALSE(pag16000::boAltDescDeb);
  EXPECT_EQ(f.activeControl(), &f.dbeDsLancDeb);

  // A second pick only edits the same movement.
  env.ui.pickWhere("CDTPDEBIBANC", "0001");
  ASSERT_EQ(press(f, f.btpPesqTipoDeb), Outcome::Done);
  EXPECT_EQ(f.cdsDebito.state(), DataSetState::Edit);
  // The description follows the new type: "Tarifa bancária" from the first pick is replaced by
  // "Débito de IOF". The row count after the post confirms that it is still the same movement.
  EXPECT_EQ(cur(f.cdsDebito, "DSMOVIDEBI"), "Débito de IOF");
  f.cdsDebito.post();
  EXPECT_EQ(f.cdsDebito.recordCount(), 1);
}

TEST(MovementTypeLookup, NewContractWithoutAMovementRowGetsOneDatedToday) {
  Including env;
  auto& f = env.form();
  env.accountsGenerated();
  // Removes the row that the include made. Both flags are then lowered, so finding them raised at
  // the end shows that the pick set them while inserting the new movement.
  f.cdsCredito.emptyDataSet();
  pag16000::boInsert = false;
  pag16000::boIncEmprestimo = false;
  env.ui.pickWhere("CDTPCREDBANC", "0002");
  ASSERT_EQ(press(f, f.btnPesqTipoCre), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(f.cdsCredito.state(), DataSetState::Insert);
  EXPECT_EQ(f.cdsCredito.fieldByName("DTMOVICRED").asDateTime(), pag16000::Hoje());
  EXPECT_EQ(cur(f.cdsCredito, "CDTPCREDBANC"), "0002");
  EXPECT_EQ(cur(f.cdsCredito, "DSMOVICRED"), "Crédito de leasing");
  EXPECT_TRUE(pag16000::boInsert);
  EXPECT_TRUE(pag16000::boIncEmprestimo);
}

TEST(MovementTypeLookup, StoredContractsMovementIsEdited) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  // Moving to the stored contract brings its own movement into cdsCredito, and the count of one
  // confirms this before the pick relies on it.
  ASSERT_TRUE(f.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {env.c1.sequence}));
  ASSERT_EQ(f.cdsCredito.recordCount(), 1);
  // Kept before the pick, since a stored movement must retain its date. Only a new contract's
  // movement is dated today.
  const wire::Date stored = f.cdsCredito.fieldByName("DTMOVICRED").asDateTime();
  env.ui.pickWhere("CDTPCREDBANC", "0003");
  ASSERT_EQ(press(f, f.btnPesqTipoCre), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(f.cdsCredito.state(), DataSetState::Edit);
  EXPECT_EQ(f.cdsCredito.fieldByName("DTMOVICRED").asDateTime(), stored);
  EXPECT_EQ(cur(f.cdsCredito, "DSMOVICRED"), "Transferência recebida");
}

TEST(AdjustmentTypeLookup, ListsAdditionsAndCopiesCodeAndName) {
  Including env;
  auto& f = env.form();
  env.ui.pickWhere("CDAJUCTPAG", "0002");
  ASSERT_EQ(press(f, f.btpTpAjuste), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.ui.lastTable().title, "Tipo de Ajuste de Conta a Pagar");
  EXPECT_EQ(column(env.ui, "CDAJUCTPAG"), (std::vector<std::string>{"0001", "0002", "0003"}));
  // The column shows the text made from the kind code, not the stored letter. Three times
  // "Acréscimo" also shows that no discount type is offered.
  EXPECT_EQ(column(env.ui, "IDAJUCTPAG"),
            (std::vector<std::string>{"Acréscimo", "Acréscimo", "Acréscimo"}));
  EXPECT_EQ(cur(f.cdsEmpLeasing, "CDAJUCTPAG"), "0002");
  EXPECT_EQ(cur(f.cdsEmpLeasing, "DSAJUCTPAG"), "Juros de arrendamento");

  // Cancelling the list copies nothing.
  env.ui.pickCancel();
  // A cancelled list is a normal end, so the outcome is Done, unlike the Aborted of a refusal. The
  // code "0002" from the first pick must survive it.
  ASSERT_EQ(press(f, f.btpTpAjuste), Outcome::Done);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "CDAJUCTPAG"), "0002");
}

TEST(AdjustmentTypeLookup, NoTypeRefusesWithoutAList) {
  Including env;
  auto& f = env.form();
  env.emptyQuery("qryTipoAjPagar");
  // With no types the command is refused as Aborted, and the pick count of zero shows that no
  // empty list was put before the operator.
  EXPECT_EQ(press(f, f.btpTpAjuste), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Não há tipo de ajuste de conta a pagar cadastrado."});
  EXPECT_EQ(env.ui.count(Kind::Pick), 0);
}

TEST(AdjustmentTypeLookup, KindTextOfTheList) {
  ScreenEnv env(false, false);
  auto& f = env.form();
  // A separate one-column set stands behind the field, so the display handler can be called
  // directly with values that the list itself would not offer, such as "D", an unknown letter or
  // null.
  toolkit::RecordSet set;
  toolkit::Field& kind = set.addField("IDAJUCTPAG", wire::Type::Text, 1);
  set.createDataSet();
  std::string text = "x";
  f.qryTipoAjPagarIDAJUCTPAGGetText(kind, text);  // no rows
  EXPECT_EQ(text, "");
  const std::pair<wire::Value, const char*> cases[] = {
      {wire::Value("A"), "Acréscimo"},
      {wire::Value("D"), "Desconto"},
      {wire::Value("X"), ""},
      {wire::Value(), ""},
  };
  for (const auto& [value, shown] : cases) {
    set.appendRecord({value});
    // The text is preset before each call, so an expected empty result proves that the handler
    // cleared it and did not just leave it alone.
    text = "x";
    f.qryTipoAjPagarIDAJUCTPAGGetText(kind, text);
    EXPECT_EQ(text, shown) << ::testing::PrintToString(value.isNull() ? "null" : kind.asString());
  }
}

TEST(GuaranteeTypeLookup, PickWhileBrowsingEditsTheContract) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  env.ui.pickWhere("CDTPGARANTIAEMP", "03");
  ASSERT_EQ(press(f, f.btnTipoGarantia), Outcome::Done)
      << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.ui.lastTable().title, "Tipo de Garantia de Empréstimo");
  EXPECT_EQ(column(env.ui, "CDTPGARANTIAEMP").size(), 6u);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Edit);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "CDTPGARANTIAEMP"), "03");
  // The code and the name are also read from the controls, which proves that the screen shows what
  // the pick wrote into the contract.
  EXPECT_EQ(f.medTipoGarantia.text(), "03");
  EXPECT_EQ(f.edtDsTipoGarantia.text(), "Hipoteca de imóvel");
}

TEST(GuaranteeTypeLookup, ServerFaultOrNoTypeShowsOneErrorAndNoList) {
  struct Case {
    bool fault;
    const char* error;
  };
  const Case cases[] = {{true, "Servidor de aplicação ocupado."},
                        {false, "Não há tipo de garantia cadastrado."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Including env;
    auto& f = env.form();
    if (c.fault) {
      env.failNext("GetTipoGarantia", c.error);
    } else {
      // A successful reply that has the two columns but no rows. It stands for a server without
      // guarantee types, as opposed to a call that fails.
      wire::Packet empty;
      empty.fields = {{"CDTPGARANTIAEMP", wire::Type::Text, 2},
                      {"DSTPGARANTIAEMP", wire::Type::Text, 40}};
      env.replyNext("GetTipoGarantia", wire::Reply{wire::Node(std::move(empty)), {}, {}});
    }
    // Both cases must end alike: Aborted, one error, no list and an empty code. Just the text
    // differs, the server's own for the fault and the screen's for the empty reply.
    EXPECT_EQ(press(f, f.btnTipoGarantia), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(env.ui.count(Kind::Pick), 0);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "CDTPGARANTIAEMP"), "");
  }
}

}  // namespace
