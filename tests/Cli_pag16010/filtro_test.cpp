// The loan filter dialog driven as the operator uses it, against the application server.

#include <gtest/gtest.h>

#include <map>

#include "filtro_fixture.hpp"
#include "framework/consiste.hpp"
#include "framework/dialogs/scripted.hpp"
#include "server/demo/contracts.hpp"
#include "tests/support/edge_values.hpp"

namespace filtrotest {
namespace {

using Kind = framework::dialogs::ScriptedDialogs::Kind;
using pag16000::TfrmFiltroLancContPagar;
using toolkit::Outcome;

// The operator texts of the dialog, as the operators know them.
const std::map<std::string, std::string> kTextos = {
    {"Fornecedor", "Fornecedor"},
    {"Filial_origem", "Filial"},
    {"Filial_lanc", "Filial"},
    {"Tipo_Conta", "Tipo de Conta"},
    {"Fornec_Cad", "Não há fornecedor cadastrado."},
    {"Fili_Cad", "Não há filial cadastrada."},
    {"TipoCt_Cad", "Não há tipo de conta a pagar cadastrado."},
    {"NrNotaFisc_menor", "Número inicial deve ser menor ou igual ao número final."},
    {"NrNotaFiscIni_inf", "Número inicial deve ser informado."},
    {"DtEmissaoIni_inf", "Data de emissão inicial deve ser informada."},
    {"DtEmissaoIni_menor",
     "Data de emissão inicial deve ser menor ou igual a data de emissão final."},
    {"DtEmissaoFin_inf", "Data de emissão final deve ser informada."},
    {"DtEntradaIni_inf", "Data de entrada inicial deve ser informada."},
    {"DtEntradaIni_menor",
     "Data de entrada inicial deve ser menor ou igual a data de entrada final."},
    {"DtEntradaFin_inf", "Data de entrada final deve ser informada."},
    {"VrDocuIni_menor",
     "Valor documento inicial deve ser menor ou igual ao valor documento final."},
    {"VencIni_inf", "Data de vencimento inicial deve ser informada."},
    {"VencIni_menor",
     "Data de vencimento inicial deve ser menor ou igual a data de vencimento final."},
    {"VencFin_inf", "Data de vencimento final deve ser informada."},
    {"VrOrigIni_menor", "Valor original inicial deve ser menor ou igual ao valor original final."},
    {"VrLiquIni_menor", "Valor líquido inicial deve ser menor ou igual ao valor líquido final."},
    {"Forn_inf", "Fornecedor deve ser informado."},
    {"FiliOrig_inf", "Filial origem deve ser informada."},
    {"FiliLanc_inf", "Filial lançamento deve ser informada."},
    {"TipoConta_inf", "Tipo de conta deve ser informada."},
    {"VrEmprIni_menor", "Valor do empréstimo inicial deve ser menor ou igual ao valor final."},
    {"DtContratoIni_inf", "Data de Contrato inicial deve ser informada."},
    {"DtContratoFin_inf", "Data de Contrato final deve ser informada."},
    {"DtContratoIni_menor", "Data de Contrato inicial deve ser menor ou igual a final."},
};

// The text a refusal shows: a message of the table, or the date editor's own text.
std::string msg(TfrmFiltroLancContPagar&, const char* key) {
  // Keys found in the table give their text; anything else is returned as it is. That lets a
  // refusal case carry the date editor's literal message in the same field as a key.
  auto it = kTextos.find(key);
  return it == kTextos.end() ? key : it->second;
}

// Checks Has before Msg so that a missing key is reported as missing and not just as a wrong text.
// The loop runs over kTextos, so a text present only in the dialog is not noticed here.
TEST(FiltroMensagens, TheDialogHoldsEveryTextUnderItsKey) {
  FiltroEnv env;
  for (const auto& [key, text] : kTextos) {
    EXPECT_TRUE(env.dlg().msgPadrao.Has(key)) << key;
    EXPECT_EQ(env.dlg().msgPadrao.Msg(key), text) << key;
  }
  EXPECT_EQ(env.dlg().caption(), "Filtro de Empréstimos/Leasing");
  EXPECT_EQ(env.dlg().tshDocumento.caption(), "Documento");
  EXPECT_EQ(env.dlg().tshDadosRecber.caption(), "Empréstimo/Leasing");
}

// --- criteria and the query -------------------------------------------------------------------

TEST(FiltroConsulta, FirstSilentRunSendsTodayAndTheDefaultsAndLoadsTheScreen) {
  FiltroEnv env;
  EXPECT_EQ(env.silencioso(), Outcome::Done);
  // With no confirmed criteria yet, the dialog must build them itself: both contract dates on
  // today, no lists, and zero for the value bounds.
  EXPECT_EQ(env.ultimos(), argumentosIniciais());
  // Only the contract dated today comes back; the four packets went to the four sets.
  EXPECT_EQ(documentos(env.cdsEmpLeasing), std::vector<std::string>{"0000101"});
  // The credit and the three installments belong to contract 0000101. The debit set is loaded too,
  // but with no rows.
  EXPECT_EQ(env.cdsCredito.recordCount(), 1);
  EXPECT_EQ(env.cdsDebito.recordCount(), 0);
  EXPECT_EQ(env.cdsContasFormulario.recordCount(), 3);
  // The screen's scroll handler runs once for the whole load, not once for each of the four sets.
  EXPECT_EQ(env.afterScrolls, 1);
  // Nothing was shown, and the busy indicator came and went.
  EXPECT_EQ(env.ui.count(Kind::Modal), 0);
  EXPECT_EQ(env.ui.count(Kind::BusyOn), 1);
  EXPECT_EQ(env.ui.busyDepth(), 0);
  EXPECT_TRUE(env.ui.errors().empty());
}

// The list landed frame by frame into the four sets holds, cell for cell, what the whole packets
// load in either form (JSON, binary): the demo's contracts, with nulls, texts as long as their
// columns and amounts of 14 digits among them.
TEST(FiltroConsulta, TheListLandedInFramesHoldsWhatThePacketsLoadInEitherForm) {
  FiltroEnv env;
  {
    // Removes the two contracts the fixture stored, so that the list consists of the demo's
    // contracts. The transaction is committed before the loader works on the same database.
    auto tx = env.server.db().begin(server::storage::Mode::Write);
    tx.exec("DELETE FROM CTBLEMPRESTIMO");
    tx.commit();
  }
  server::demo::loadContracts(env.server.db(), server::app::DemoOptions{});
  testsupport::giveEdgeValues(env.server.db(), "01");
  // Confirming once with a range from 2000 to 2030 makes it the remembered criteria, which the
  // silent runs below then reuse. Without this they would ask for today's contracts only.
  ASSERT_EQ(env.modal([&](TfrmFiltroLancContPagar& d) {
    d.paste(d.depContratoIni, "01/01/2000");
    d.paste(d.depContratoFin, "31/12/2030");
    env.dlg().click(d.sbtConfirma);
  }),
            framework::dialogs::mrOk);
  struct Forma {
    const char* nome;
    bool quadros, binaria;
  };
  std::vector<std::vector<wire::Packet>> carregados;
  for (Forma f : {Forma{"quadros", true, false}, Forma{"JSON", false, false},
                  Forma{"binária", false, true}}) {
    // The dialog queries through this same connection object, so the flags take effect on its next
    // call without creating it again.
    env.net().BinaryLargeReplies = f.quadros;
    env.net().BinaryReplies = f.binaria;
    ASSERT_EQ(env.silencioso(), Outcome::Done) << f.nome;
    // Checked before the sets are copied; after a failed query they would still hold the previous
    // form's rows and the comparison would pass for the wrong reason.
    ASSERT_TRUE(env.ui.errors().empty()) << env.ui.errors().front();
    carregados.push_back({env.cdsEmpLeasing.data(), env.cdsCredito.data(), env.cdsDebito.data(),
                          env.cdsContasFormulario.data()});
  }
  // A list of a few rows would say little about loading in frames, so the size is checked before
  // the comparison.
  ASSERT_GT(carregados[0][0].rows.size(), 20U);
  // Frames are compared with JSON and with binary, which also makes the last two equal to each
  // other. All four sets are covered, not just the contract list.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(carregados[0][i], carregados[1][i]) << "packet " << i << ", frames and JSON";
    EXPECT_EQ(carregados[0][i], carregados[2][i]) << "packet " << i << ", frames and binary";
  }
  const wire::Packet& lista = carregados[0][0];
  const int total = lista.fieldIndex("VRTOTALEMP");
  // Guards the data itself: if the extreme amount were missing from the list, the three forms
  // could agree without having been tried on it.
  EXPECT_TRUE(std::any_of(lista.rows.begin(), lista.rows.end(), [&](const wire::Row& row) {
    return row[total] == wire::Value(9999999999999.99);
  })) << "the edge values are in the list";
}

TEST(FiltroConsulta, TheDialogOpensOnTheInitialCriteria) {
  FiltroEnv env;
  // The callback confirms nothing, so respondeModal closes the dialog after the checks. That is
  // why no query is expected at the end.
  env.modal([&](TfrmFiltroLancContPagar& d) {
    EXPECT_EQ(d.pgcPadrao.activePage(), &d.tshDadosRecber);
    EXPECT_EQ(d.depContratoIni.text(), "01/12/2026");
    EXPECT_EQ(d.depContratoFin.text(), "01/12/2026");
    EXPECT_EQ(d.cbbStatus.text(), "Todas");
    EXPECT_EQ(d.rgpTipo.itemIndex(), 0);
    for (auto* todos :
         {&d.rbtTodosForn, &d.rbtTodasFiliOrig, &d.rbtTodasFiliLanc, &d.rbtTodosTipoCont})
      EXPECT_TRUE(todos->checked()) << todos->name();
    // With "all" selected in the four groups, their pick buttons have nothing to fill and start
    // disabled.
    for (auto* botao : {&d.btnListForn, &d.btnFiliOrig, &d.btnFiliLanc, &d.btnTpConta})
      EXPECT_FALSE(botao->enabled()) << botao->name();
    EXPECT_TRUE(d.depVencIni.empty());
    EXPECT_EQ(d.nedVrEmprIni.value(), 0);
  });
  EXPECT_EQ(env.calls("GetFiltroEmprestimo"), 0);
}

TEST(FiltroConsulta, SituationTextComesFromTheTwoBoxesEvenWhenTheyAreDisabled) {
  struct Case {
    bool aVencer, vencidas, baixada;
    const char* sent;
  };
  // One box alone sends its letter; none or both send a blank, because both together restrict
  // nothing. The last two rows repeat the single boxes under status item 0 and expect the same
  // letters.
  const Case cases[] = {{false, false, false, " "}, {true, false, false, "A"},
                        {false, true, false, "V"},  {true, true, false, " "},
                        {true, false, true, "A"},   {false, true, true, "V"}};
  for (const Case& c : cases) {
    // A new dialog per case: the boxes keep their state from one opening to the next, so clicks
    // would toggle what an earlier case left.
    FiltroEnv env;
    env.modal([&](TfrmFiltroLancContPagar& d) {
      // The boxes are clicked before the status is chosen, since item 0 disables them and a
      // disabled box could not be clicked afterwards.
      if (c.aVencer) d.click(d.chbAVencer);
      if (c.vencidas) d.click(d.chbVencidas);
      if (c.baixada) d.chooseItem(d.cbbStatus, 0);
      d.click(d.sbtConfirma);
    });
    ASSERT_EQ(env.ultimos().size(), 26u);
    EXPECT_EQ(env.ultimos()[16], c.sent) << c.aVencer << c.vencidas << c.baixada;
    // Item 0 goes out as "0"; a status left at its initial "Todas" goes out as "3".
    EXPECT_EQ(env.ultimos()[15], c.baixada ? "0" : "3");
  }
}

TEST(FiltroConsulta, EveryCriterionGoesToItsArgument) {
  FiltroEnv env;
  // Scripted picks are used up in the order the pick buttons are clicked: suppliers, origin
  // branch, entry branch, account type. Moving a click below means moving its keys here.
  env.ui.pickKeys({"000000000000000000001", "000000000000000000002"});
  env.ui.pickKeys({"0002"}).pickKeys({"0001", "0003"}).pickKeys({"000011"});
  int result = env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtListaForn);
    d.click(d.btnListForn);
    // Both ends of a range get different values throughout, so that swapped bounds show up. "101"
    // is typed short on purpose and must arrive filled as "0000101".
    d.type(d.medNrDocuIni, "101");
    d.type(d.medNrDocuFin, "102");
    d.type(d.depDtEmissaoIni, "01112026");
    d.type(d.depDtEmissaoFin, "31122026");
    d.type(d.depDtEntradaIni, "02112026");
    d.type(d.depDtEntradaFin, "30122026");
    d.click(d.rbtListaFiliOrig);
    d.click(d.btnFiliOrig);
    d.click(d.rbtListaFiliLanc);
    d.click(d.btnFiliLanc);
    d.type(d.nedVrDocuIni, "1");
    // Typed with a decimal comma and expected as 5000.5 in argument 11, so the text is read in the
    // local format and sent as a number.
    d.type(d.nedVrDocuFin, "5000,5");
    d.chooseItem(d.rgpTipo, 2);
    d.selectPage(d.tshDadosRecber);
    d.click(d.rbtTipoContLista);
    d.click(d.btnTpConta);
    d.type(d.depVencIni, "01012027");
    d.type(d.depVencFin, "31012027");
    d.type(d.nedVrOriginalIni, "2");
    d.type(d.nedVrOriginalFin, "3");
    d.type(d.nedVrLiquidoIni, "4");
    d.type(d.nedVrLiquidoFin, "5");
    d.chooseItem(d.cbbStatus, 1);
    d.type(d.depContratoIni, "01112026");
    d.type(d.depContratoFin, "31122026");
    d.type(d.nedVrEmprIni, "6");
    d.type(d.nedVrEmprFin, "7");
    d.click(d.sbtConfirma);
  });
  EXPECT_EQ(result, framework::dialogs::mrOk);
  EXPECT_TRUE(env.ui.errors().empty()) << env.ui.errors().front();
  // Compared by position: a criterion that slips by one place fails here even if its value is
  // right. Picked keys travel as one text joined by commas, as in "0001,0003". Index 16 stays
  // blank because no situation box was clicked.
  const std::vector<std::string> expected = {
      "01",         "000000000000000000001,000000000000000000002",
      "0000101",    "0000102",
      "2026-11-01", "2026-12-31",
      "2026-11-02", "2026-12-30",
      "0002",       "0001,0003",
      "1",          "5000.5",
      "2",          "2027-01-01",
      "2027-01-31", "1",
      " ",          "000011",
      "2",          "3",
      "4",          "5",
      "2026-11-01", "2026-12-31",
      "6",          "7"};
  EXPECT_EQ(env.ultimos(), expected);
  EXPECT_FALSE(env.dlg().visible());
}

TEST(FiltroConsulta, ConfirmedCriteriaSurviveACancelledDialog) {
  FiltroEnv env;
  env.ui.pickKeys({"000000000000000000002"});
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtListaForn);
    d.click(d.btnListForn);
    d.type(d.depContratoIni, "01112026");
    d.type(d.depContratoFin, "31122026");
    d.click(d.sbtConfirma);
  });
  // Kept as a whole, so the final comparison covers the criteria the cancelled dialog did not
  // touch as well.
  std::vector<std::string> confirmed = env.ultimos();
  EXPECT_EQ(confirmed[1], "000000000000000000002");
  // Both contracts fall between 1 November and 31 December; the supplier list is what leaves only
  // 0000102.
  EXPECT_EQ(documentos(env.cdsEmpLeasing), std::vector<std::string>{"0000102"});

  // Changed and then closed without confirming.
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtTodosForn);
    d.type(d.depContratoIni, "02122026");
    d.type(d.nedVrEmprFin, "10");
  });
  // Still the single query from the confirmation: closing without confirming neither asks the
  // server nor stores the changes.
  EXPECT_EQ(env.calls("GetFiltroEmprestimo"), 1);

  // Reopening shows the confirmed criteria, the picked list included...
  env.modal([&](TfrmFiltroLancContPagar& d) {
    EXPECT_TRUE(d.rbtListaForn.checked());
    EXPECT_TRUE(d.btnListForn.enabled());
    EXPECT_EQ(d.ListaFornecedor(), "000000000000000000002");
    EXPECT_EQ(d.depContratoIni.text(), "01/11/2026");
    // The 10 typed in the cancelled dialog is gone, so reopening refills the controls from the
    // remembered criteria and does not reuse what they last showed.
    EXPECT_EQ(d.nedVrEmprFin.value(), 0);
  });
  // ...and the silent re-run sends them.
  EXPECT_EQ(env.silencioso(), Outcome::Done);
  EXPECT_EQ(env.ultimos(), confirmed);
}

TEST(FiltroConsulta, ListsTheServerRewritesAreKeptAndRemembered) {
  FiltroEnv env;
  // This first load gives the sets real packets, which the prepared reply below hands back as its
  // four results. Without it, data() would have nothing valid to offer.
  ASSERT_EQ(env.silencioso(), Outcome::Done);
  wire::Reply reescrita;
  reescrita.result = wire::Node::Array{env.cdsEmpLeasing.data(), env.cdsCredito.data(),
                                       env.cdsDebito.data(), env.cdsContasFormulario.data()};
  // The keys are argument positions: 1 is the supplier list and 17 the account type list. They
  // differ from what is picked, so the test can tell the server's lists from the operator's.
  reescrita.byref[1] = wire::Node("000000000000000000005");
  reescrita.byref[17] = wire::Node("000013");
  env.replyNext("GetFiltroEmprestimo", reescrita);
  env.ui.pickKeys({"000000000000000000001"});
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtListaForn);
    d.click(d.btnListForn);
    d.click(d.sbtConfirma);
  });
  EXPECT_TRUE(env.ui.errors().empty());
  // The request still carries the operator's pick; the rewritten list replaces it only after the
  // reply. Controls and remembered criteria must both take it, and the next silent run then sends
  // 5 and not 1.
  EXPECT_EQ(env.ultimos()[1], "000000000000000000001");
  EXPECT_EQ(env.dlg().ListaFornecedor(), "000000000000000000005");
  EXPECT_EQ(env.dlg().Filtro().Fornecedor.stLista, "000000000000000000005");
  EXPECT_EQ(env.dlg().Filtro().TipoConta.stLista, "000013");
  env.silencioso();
  EXPECT_EQ(env.ultimos()[1], "000000000000000000005");
}

// --- refusals ---------------------------------------------------------------------------------

struct Refusal {
  // One way of entering invalid criteria and what must follow. input starts from the initial
  // criteria, key goes through msg(), documentTab names the tab that must come to the front, and
  // focus is the name of the control that must end up active.
  const char* name;
  std::function<void(TfrmFiltroLancContPagar&)> input;
  const char* key;
  bool documentTab;
  const char* focus;
};

TEST(FiltroValidacao, EachRefusalShowsItsTextOnItsTabWithTheFocusOnItsControl) {
  // Cases that fill one bound rely on the initial value of the other. A loan value from 1 is
  // refused against an upper bound of 0, and a contract date to 30/11/2026 is refused because the
  // lower bound starts at 01/12/2026.
  const Refusal cases[] = {
      {"supplier list empty", [](auto& d) { d.click(d.rbtListaForn); }, "Forn_inf", true,
       "rbtListaForn"},
      {"origin branch list empty", [](auto& d) { d.click(d.rbtListaFiliOrig); }, "FiliOrig_inf",
       true, "rbtListaFiliOrig"},
      {"entry branch list empty", [](auto& d) { d.click(d.rbtListaFiliLanc); }, "FiliLanc_inf",
       true, "rbtListaFiliLanc"},
      {"account type list empty", [](auto& d) { d.click(d.rbtTipoContLista); }, "TipoConta_inf",
       false, "rbtTipoContLista"},
      {"document numbers reversed",
       [](auto& d) {
         d.paste(d.medNrDocuIni, "0000200");
         d.paste(d.medNrDocuFin, "0000100");
       },
       "NrNotaFisc_menor", true, "medNrDocuIni"},
      {"document number to without from", [](auto& d) { d.paste(d.medNrDocuFin, "5"); },
       "NrNotaFiscIni_inf", true, "medNrDocuIni"},
      {"installment value from 100 to empty",
       [](auto& d) {
         // An emptied value counts as zero and not as "no limit", so 100 to empty is 100 to 0 and
         // is refused as reversed.
         d.paste(d.nedVrOriginalIni, "100,00");
         d.paste(d.nedVrOriginalFin, "");
       },
       "VrOrigIni_menor", false, "nedVrOriginalIni"},
      {"net value reversed",
       [](auto& d) {
         // A difference of one cent is enough, so the bounds are compared as amounts: as texts,
         // "10" would sort before "9,99" and pass.
         d.paste(d.nedVrLiquidoIni, "10");
         d.paste(d.nedVrLiquidoFin, "9,99");
       },
       "VrLiquIni_menor", false, "nedVrLiquidoIni"},
      {"loan value reversed", [](auto& d) { d.paste(d.nedVrEmprIni, "1"); }, "VrEmprIni_menor",
       false, "nedVrEmprIni"},
      {"document value reversed", [](auto& d) { d.paste(d.nedVrDocuIni, "0,01"); },
       "VrDocuIni_menor", true, "nedVrDocuIni"},
      {"contract date to empty", [](auto& d) { d.paste(d.depContratoFin, ""); },
       "DtContratoFin_inf", false, "depContratoIni"},
      {"contract date from empty", [](auto& d) { d.paste(d.depContratoIni, ""); },
       "DtContratoIni_inf", false, "depContratoIni"},
      {"contract dates reversed", [](auto& d) { d.paste(d.depContratoFin, "30/11/2026"); },
       "DtContratoIni_menor", false, "depContratoIni"},
      {"due date from empty", [](auto& d) { d.paste(d.depVencFin, "10/01/2027"); }, "VencIni_inf",
       false, "depVencIni"},
      {"due date to empty", [](auto& d) { d.paste(d.depVencIni, "10/01/2027"); }, "VencFin_inf",
       false, "depVencFin"},
      {"due dates reversed",
       [](auto& d) {
         d.paste(d.depVencIni, "10/01/2027");
         d.paste(d.depVencFin, "09/01/2027");
       },
       "VencIni_menor", false, "depVencIni"},
      {"issue date to empty", [](auto& d) { d.paste(d.depDtEmissaoIni, "10/01/2026"); },
       "DtEmissaoFin_inf", true, "depDtEmissaoFin"},
      {"issue dates reversed",
       [](auto& d) {
         d.paste(d.depDtEmissaoIni, "10/01/2026");
         d.paste(d.depDtEmissaoFin, "09/01/2026");
       },
       "DtEmissaoIni_menor", true, "depDtEmissaoIni"},
      {"entry date from empty", [](auto& d) { d.paste(d.depDtEntradaFin, "10/01/2026"); },
       "DtEntradaIni_inf", true, "depDtEntradaIni"},
      {"entry dates reversed",
       [](auto& d) {
         d.paste(d.depDtEntradaIni, "10/01/2026");
         d.paste(d.depDtEntradaFin, "09/01/2026");
       },
       "DtEntradaIni_menor", true, "depDtEntradaIni"},
      {"contract date that is no date", [](auto& d) { d.depContratoFin.setText("31/02/2026"); },
       "Data inválida: 31/02/2026.", false, "depContratoFin"},
      // The first check in the order wins: an empty supplier list and reversed contract dates.
      {"order of the checks",
       [](auto& d) {
         // Both inputs are wrong at once. Only the contract date text may appear, which fixes that
         // check ahead of the supplier list and shows that checking stops at the first refusal.
         d.click(d.rbtListaForn);
         d.paste(d.depContratoFin, "30/11/2026");
       },
       "DtContratoIni_menor", false, "depContratoIni"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh initial criteria, so that one faulty input cannot trigger the
    // refusal expected of the next.
    FiltroEnv env;
    int result = env.modal([&](TfrmFiltroLancContPagar& d) {
      c.input(d);
      // Away from the field, so that the refusal has to bring the focus back.
      d.selectPage(c.documentTab ? d.tshDadosRecber : d.tshDocumento);
      // The cast gives both branches of the conditional a common type, as the two controls are of
      // different classes.
      d.focus(c.documentTab ? static_cast<toolkit::Control&>(d.cbbStatus) : d.rgpTipo);
      EXPECT_EQ(d.click(d.sbtConfirma), Outcome::Aborted);
      EXPECT_EQ(d.pgcPadrao.activePage(), c.documentTab ? &d.tshDocumento : &d.tshDadosRecber);
      ASSERT_NE(d.activeControl(), nullptr);
      EXPECT_EQ(d.activeControl()->name(), c.focus);
      EXPECT_TRUE(d.visible());
    });
    // Exactly one message, no query and a result other than mrOk: the refusal happens entirely on
    // the client, and the dialog stays open until the helper closes it.
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{msg(env.dlg(), c.key)});
    EXPECT_EQ(env.calls("GetFiltroEmprestimo"), 0);
    EXPECT_NE(result, framework::dialogs::mrOk);
  }
}

TEST(FiltroValidacao, EqualBoundsPassAndEmptyValuesGoAsZero) {
  FiltroEnv env;
  env.modal([&](TfrmFiltroLancContPagar& d) {
    // Emptied values on both sides are read as 0 and 0, which are equal bounds and so pass. "12,5"
    // and "12,50" differ as text but are the same amount, sent as 12.5.
    d.paste(d.nedVrDocuIni, "");
    d.paste(d.nedVrDocuFin, "");
    d.paste(d.nedVrOriginalIni, "12,5");
    d.paste(d.nedVrOriginalFin, "12,50");
    d.paste(d.depVencIni, "10/01/2027");
    d.paste(d.depVencFin, "10/01/2027");
    d.click(d.sbtConfirma);
  });
  EXPECT_TRUE(env.ui.errors().empty());
  auto sent = env.ultimos();
  EXPECT_EQ(sent[10], "0");
  EXPECT_EQ(sent[11], "0");
  EXPECT_EQ(sent[18], "12.5");
  EXPECT_EQ(sent[13], "2027-01-10");
  // The emptied editor itself also shows the zero that was sent.
  EXPECT_EQ(env.dlg().nedVrDocuIni.text(), "0");
}

TEST(FiltroValidacao, AnInvalidDateIsRefusedWhenLeftAndTheFocusStays) {
  FiltroEnv env;
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.type(d.depVencIni, "31022027");
    // Leaving the field reports Failed, not the Aborted of a refused confirmation, and the focus
    // does not move on.
    EXPECT_EQ(d.focus(d.nedVrOriginalIni), Outcome::Failed);
    EXPECT_EQ(d.activeControl(), &d.depVencIni);
    EXPECT_EQ(d.pgcPadrao.activePage(), &d.tshDadosRecber);
  });
  // The eight typed digits come back as a formatted date in the message. It appears once, so
  // closing the dialog with the bad date still in the field does not repeat it.
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Data inválida: 31/02/2027."});
}

// --- inputs -----------------------------------------------------------------------------------

TEST(FiltroEntradas, DocumentNumbersAreZeroFilledToTheParameterLength) {
  struct Case {
    double parametro;  // negative: empty
    const char* typed;
    const char* filled;
  };
  // An empty parameter and a zero both fall back to length 7, while 9 is used as given: "123"
  // becomes "0000123" or "000000123".
  const Case cases[] = {{-1, "123", "0000123"}, {9, "123", "000000123"}, {0, "123", "0000123"}};
  for (const Case& c : cases) {
    // The length is read from the parameters the dialog is created with, so each case needs its
    // own environment.
    FiltroEnv env(c.parametro);
    env.modal([&](TfrmFiltroLancContPagar& d) {
      EXPECT_EQ(d.medNrDocuIni.maxLength(), std::string(c.filled).size());
      d.type(d.medNrDocuIni, c.typed);
      // Moving the focus is what triggers the fill: leaving the first number pads it and copies it
      // into the empty second one.
      d.focus(d.medNrDocuFin);
      EXPECT_EQ(d.medNrDocuIni.text(), c.filled);
      // "até" was empty: it takes "de".
      EXPECT_EQ(d.medNrDocuFin.text(), c.filled);
      // Replaces the copied number, so that the second exit from the first field has a different
      // value it could wrongly overwrite.
      d.paste(d.medNrDocuFin, "45678");
      d.focus(d.nedVrDocuIni);
      EXPECT_EQ(d.medNrDocuFin.text().size(), std::string(c.filled).size());
      // "de" left again does not overwrite a filled "até".
      d.focus(d.medNrDocuIni);
      d.focus(d.nedVrDocuIni);
      // The expected text comes from the same helper with the editor's own length, so the line
      // holds for the seven and the nine character cases alike.
      EXPECT_EQ(d.medNrDocuFin.text(),
                framework::Consiste::Ajusta("45678", d.medNrDocuFin.maxLength()));
    });
  }
}

TEST(FiltroEntradas, ConfirmationZeroFillsNumbersTypedWithoutLeavingTheField) {
  FiltroEnv env;
  env.modal([&](TfrmFiltroLancContPagar& d) {
    // Only the first number is given and no focus change is requested before confirming. Filling
    // and copying must still take place, so "101" reaches arguments 2 and 3 as "0000101".
    d.paste(d.medNrDocuIni, "101");
    d.click(d.sbtConfirma);
  });
  EXPECT_EQ(env.ultimos()[2], "0000101");
  EXPECT_EQ(env.ultimos()[3], "0000101");
}

TEST(FiltroEntradas, ValueKeysDropTheMinusAndKeepTenDigitsAndTwoDecimals) {
  FiltroEnv env;
  env.modal([&](TfrmFiltroLancContPagar& d) {
    // Typed key by key, unlike paste, because the filter works on keys. The minus is ignored and
    // the third decimal is dropped, not rounded: -12,345 leaves 12,34.
    d.type(d.nedVrDocuIni, "-12,345");
    EXPECT_EQ(d.nedVrDocuIni.text(), "12,34");
    d.type(d.nedVrEmprFin, "123456789012");
    // The eleventh and twelfth digits are refused, which keeps the first ten and not the last ten.
    EXPECT_EQ(d.nedVrEmprFin.text(), "1234567890");
  });
}

TEST(FiltroEntradas, BaixadaDisablesTheSituationOnlyWhenTheOperatorPicksIt) {
  FiltroEnv env;
  env.modal([&](TfrmFiltroLancContPagar& d) {
    // Checked first, to show that disabling the group leaves the mark in place; the query still
    // sends it.
    d.click(d.chbAVencer);
    d.chooseItem(d.cbbStatus, 0);
    EXPECT_FALSE(d.grbSituacao.enabled());
    EXPECT_FALSE(d.chbAVencer.enabled());
    EXPECT_FALSE(d.chbVencidas.enabled());
    EXPECT_TRUE(d.chbAVencer.checked());
    // Any change by the operator away from item 0 is meant to open the group again; item 1 stands
    // for that here.
    d.chooseItem(d.cbbStatus, 1);
    EXPECT_TRUE(d.grbSituacao.enabled());
    EXPECT_TRUE(d.chbVencidas.enabled());
    // Disables the group once more, so that the state after clearing can be told apart from an
    // enabled one.
    d.chooseItem(d.cbbStatus, 0);
    // Clearing sets the status from the program: the boxes stay as they were.
    d.click(d.sbtLimpa);
    EXPECT_EQ(d.cbbStatus.text(), "Todas");
    EXPECT_FALSE(d.chbAVencer.enabled());
  });
}

// --- list picks -------------------------------------------------------------------------------

TEST(FiltroListas, SupplierPickShowsTheRegistryNumbersThroughTheirMasks) {
  FiltroEnv env;
  // Given in the order 3, 1 while the list comes out as 1, 3: the text follows the rows of the
  // table and not the order of picking.
  env.ui.pickKeys({"000000000000000000003", "000000000000000000001"});
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtListaForn);
    EXPECT_TRUE(d.btnListForn.enabled());
    EXPECT_EQ(d.click(d.btnListForn), Outcome::Done);
    // In the order of the rows.
    EXPECT_EQ(d.ListaFornecedor(), "000000000000000000001,000000000000000000003");
    // The window coming back from the pick list does not refill the controls.
    d.activate();
    EXPECT_EQ(d.ListaFornecedor(), "000000000000000000001,000000000000000000003");
    EXPECT_TRUE(d.qryFornecedor.active());
    // Clicking "Lista" again empties the list.
    d.click(d.rbtListaForn);
    EXPECT_EQ(d.ListaFornecedor(), "");
  });
  // Closing the dialog closed its queries.
  EXPECT_FALSE(env.dlg().qryFornecedor.active());
  // The last pick list is recorded by the scripted dialogs, so what the operator was shown can be
  // examined after the dialog has closed.
  const auto& pick = env.ui.lastMultiPick();
  EXPECT_EQ(pick.table.title, "Fornecedor");
  EXPECT_EQ(pick.keyField, "CDFORNECED");
  ASSERT_EQ(pick.table.columns.size(), 3u);
  EXPECT_EQ(pick.table.columns[0].label, "Inscrição Jurídica");
  EXPECT_EQ(pick.table.columns[1].label, "Razão Social");
  EXPECT_EQ(pick.table.columns[2].label, "Nome Fantasia");
  ASSERT_EQ(pick.table.rows.size(), 30u);
  // Companies show a CNPJ picture, persons (suppliers 26 to 29) a CPF one.
  EXPECT_EQ(pick.table.rows[0][0].size(), std::string("99.999.999/9999-99").size());
  EXPECT_EQ(pick.table.rows[0][0][2], '.');
  // Rows count from zero, so index 25 is supplier 26, the first person. The CPF picture has 14
  // characters with the dash at index 11; the CNPJ one has 18 with a dot at index 2.
  EXPECT_EQ(pick.table.rows[25][0].size(), std::string("999.999.999-99").size());
  EXPECT_EQ(pick.table.rows[25][0][11], '-');
}

TEST(FiltroListas, AnEmptyTableRefusesThePickAndLeavesTheGroupOnAll) {
  // Controls are reached through functions because each case creates its own dialog later. The
  // lambdas declare a reference as their result; a plain auto would return the control by value.
  struct Case {
    const char* query;
    std::function<toolkit::RadioButton&(TfrmFiltroLancContPagar&)> lista, todos;
    std::function<toolkit::Button&(TfrmFiltroLancContPagar&)> botao;
    const char* key;
    bool documentTab;
  };
  const Case cases[] = {{"PAG16010.qryFornecedor", [](auto& d) -> auto& {return d.rbtListaForn;
}
, [](auto& d) -> auto& {
  return d.rbtTodosForn;
}
, [](auto& d) -> auto& {
  return d.btnListForn;
}
, "Fornec_Cad", true
}  // namespace
, {"PAG16010.qryFilial", [](auto& d) -> auto& {return d.rbtListaFiliLanc;
}  // namespace filtrotest
, [](auto& d) -> auto& {
  return d.rbtTodasFiliLanc;
}
, [](auto& d) -> auto& {
  return d.btnFiliLanc;
}
, "Fili_Cad", true
}
, {"PAG16010.qryTipoCtPagar", [](auto& d) -> auto& {return d.rbtTipoContLista;
}
, [](auto& d) -> auto& {
  return d.rbtTodosTipoCont;
}
, [](auto& d) -> auto& {
  return d.btnTpConta;
}
, "TipoCt_Cad", false
}
,
}
;
for (const Case& c : cases) {
  SCOPED_TRACE(c.query);
  FiltroEnv env;
  // Makes the named query return no rows, so the refusal is caused by the table and not by the
  // operator picking nothing.
  env.emptyQuery(c.query);
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.selectPage(c.documentTab ? d.tshDocumento : d.tshDadosRecber);
    // Selects "Lista" first, as the pick button is disabled while the group stands on "all".
    d.click(c.lista(d));
    EXPECT_EQ(d.click(c.botao(d)), Outcome::Aborted);
    // The refusal undoes that choice: focus and mark go back to "all" and the button is disabled
    // again, so no group is left asking for a list that cannot be filled.
    EXPECT_EQ(d.activeControl(), &c.todos(d));
    EXPECT_TRUE(c.todos(d).checked());
    EXPECT_FALSE(c.botao(d).enabled());
  });
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{msg(env.dlg(), c.key)});
  // The empty table is noticed before the list window opens, so the operator sees the message and
  // no empty list.
  EXPECT_EQ(env.ui.count(Kind::MultiPick), 0);
}
}

// --- clearing and saved options ---------------------------------------------------------------

TEST(FiltroLimpar, ClearingResetsTheControlsButNotTheRememberedCriteria) {
  // The button and the shortcut must have the same effect, so the same steps and checks run for
  // both.
  for (bool atalho : {false, true}) {
    SCOPED_TRACE(atalho ? "Ctrl+D" : "sbtLimpa");
    FiltroEnv env;
    env.ui.pickKeys({"0001"});
    env.modal([&](TfrmFiltroLancContPagar& d) {
      d.click(d.rbtListaFiliOrig);
      d.click(d.btnFiliOrig);
      d.paste(d.medNrDocuIni, "0000007");
      // Both entry dates are filled because a range with one end missing would be refused and
      // nothing would be remembered.
      d.paste(d.depDtEntradaIni, "01/11/2026");
      d.paste(d.depDtEntradaFin, "01/12/2026");
      d.paste(d.depContratoIni, "01/11/2026");
      d.paste(d.nedVrLiquidoFin, "99");
      d.chooseItem(d.rgpTipo, 1);
      d.chooseItem(d.cbbStatus, 2);
      d.click(d.chbVencidas);
      d.click(d.sbtConfirma);
    });
    // Taken from the confirmed query, before clearing, as the reference for what must survive it.
    auto confirmed = env.ultimos();
    env.modal([&](TfrmFiltroLancContPagar& d) {
      // The shortcut is pressed while in a date field, so it has to work from inside an editor and
      // not only from the form itself.
      if (atalho)
        EXPECT_EQ(d.pressKey(d.depVencIni, 'D', toolkit::kCtrl), Outcome::Done);
      else
        d.click(d.sbtLimpa);
      EXPECT_TRUE(d.rbtTodasFiliOrig.checked());
      EXPECT_FALSE(d.btnFiliOrig.enabled());
      EXPECT_EQ(d.ListaFiliOrig(), "");
      EXPECT_EQ(d.medNrDocuIni.text(), "");
      EXPECT_TRUE(d.depDtEntradaIni.empty());
      EXPECT_TRUE(d.depDtEntradaFin.empty());
      // Cleared contract dates go back to today and not to empty, since an empty contract date
      // would be refused at confirmation.
      EXPECT_EQ(d.depContratoIni.text(), "01/12/2026");
      EXPECT_EQ(d.depContratoFin.text(), "01/12/2026");
      EXPECT_EQ(d.nedVrLiquidoFin.value(), 0);
      EXPECT_EQ(d.rgpTipo.itemIndex(), 0);
      EXPECT_EQ(d.cbbStatus.text(), "Todas");
      EXPECT_FALSE(d.chbVencidas.checked());
    });
    // Clearing followed by closing is not a confirmation, so the remembered branch list is still
    // there while the control's own list is empty.
    EXPECT_EQ(env.dlg().Filtro().FiliOrig.stLista, "0001");
    env.silencioso();
    // The situation boxes are not remembered: they keep the state clearing gave them.
    confirmed[16] = " ";
    EXPECT_EQ(env.ultimos(), confirmed);
  }
}

TEST(FiltroOpcoes, SavedOptionSetsCarryThePickedLists) {
  FiltroEnv env;
  // The answers are queued in the order they are needed: two multiple picks, the name for the
  // saved set, then the row to load. The options folder is the fixture's own, so row 0 is the set
  // saved in this test.
  env.ui.pickKeys({"000000000000000000002"}).pickKeys({"000012"});
  env.ui.answerText("Fornecedor dois");
  env.ui.pickRow(0);
  env.modal([&](TfrmFiltroLancContPagar& d) {
    d.click(d.rbtListaForn);
    d.click(d.btnListForn);
    d.click(d.rbtTipoContLista);
    d.click(d.btnTpConta);
    d.paste(d.medNrDocuIni, "0000102");
    EXPECT_EQ(d.click(d.btfSaveOpc), Outcome::Done);
    // Empties the controls between saving and loading, so the values found afterwards can only
    // come from the saved set.
    d.click(d.sbtLimpa);
    EXPECT_EQ(d.click(d.btfLoadOpc), Outcome::Done);
    EXPECT_TRUE(d.rbtListaForn.checked());
    EXPECT_TRUE(d.btnListForn.enabled());
    EXPECT_EQ(d.ListaFornecedor(), "000000000000000000002");
    EXPECT_EQ(d.ListaTpConta(), "000012");
    EXPECT_EQ(d.medNrDocuIni.text(), "0000102");
    // Confirms right after loading, to show that the loaded lists reach the query and not just the
    // controls.
    d.click(d.sbtConfirma);
  });
  EXPECT_TRUE(env.ui.errors().empty()) << env.ui.errors().front();
  EXPECT_EQ(env.ultimos()[1], "000000000000000000002");
  EXPECT_EQ(env.ultimos()[17], "000012");
}

// --- failures ---------------------------------------------------------------------------------

TEST(FiltroFalhas, AFailedQueryKeepsTheSetsAndTheRememberedCriteriaAndHidesTheBusyIndicator) {
  FiltroEnv env;
  // Loads contract 0000101 and fixes the remembered criteria, so there is a known state the
  // failures must leave untouched.
  ASSERT_EQ(env.silencioso(), Outcome::Done);
  auto antes = env.ultimos();

  // Replies are used in the order they are queued: the first pass of the loop gets the server's
  // fault, the second the short reply.
  wire::Reply fault;
  fault.fault = "Banco de dados indisponível.";
  env.replyNext("GetFiltroEmprestimo", fault);
  // Three packets where four belong: nothing of it may reach the screen.
  wire::Reply curta;
  curta.result =
      wire::Node::Array{env.cdsEmpLeasing.data(), env.cdsCredito.data(), env.cdsDebito.data()};
  env.replyNext("GetFiltroEmprestimo", curta);

  for (int i = 0; i < 2; ++i) {
    // The message and indicator counts below are per pass.
    env.ui.clearLog();
    env.modal([&](TfrmFiltroLancContPagar& d) {
      // The wider range would bring in 0000102 as well, so a list that still shows only 0000101
      // proves the sets were not replaced.
      d.paste(d.depContratoFin, "31/12/2026");
      EXPECT_EQ(d.click(d.sbtConfirma), Outcome::Aborted);
      EXPECT_TRUE(d.visible());
    });
    EXPECT_EQ(env.ui.errors().size(), 1u);
    EXPECT_EQ(env.ui.busyDepth(), 0);
    EXPECT_EQ(env.ui.count(Kind::BusyOn), 1);
    EXPECT_EQ(documentos(env.cdsEmpLeasing), std::vector<std::string>{"0000101"});
    EXPECT_EQ(env.cdsCredito.recordCount(), 1);
    // Still 1 from the first load: a failed query must not run the screen's scroll handler.
    EXPECT_EQ(env.afterScrolls, 1);
  }
  // The log was cleared at the start of each pass, so this is the text for the reply with three
  // packets, which the dialog words itself.
  EXPECT_EQ(env.ui.errors().front(), "Resposta inválida do servidor à consulta de empréstimos.");
  // The dialog showed 31/12/2026 when it failed, yet the remembered date is still today: criteria
  // are stored only after a good reply.
  EXPECT_EQ(env.dlg().Filtro().dtContratoFin, kHoje);
  env.silencioso();
  EXPECT_EQ(env.ultimos(), antes);
}

TEST(FiltroFalhas, ASilentRunPassesItsRefusalToTheCaller) {
  FiltroEnv env;
  wire::Reply fault;
  fault.fault = "Operador sem acesso à empresa.";
  env.replyNext("GetFiltroEmprestimo", fault);
  // With no dialog open to stay in, the refusal has to end the calling command, and its text is
  // shown once.
  EXPECT_EQ(env.silencioso(), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Operador sem acesso à empresa."});
  // Nothing had been loaded before, so an inactive set shows that the failure did not open it even
  // with zero rows.
  EXPECT_FALSE(env.cdsEmpLeasing.active());
  EXPECT_EQ(env.ui.busyDepth(), 0);
}

TEST(FiltroFalhas, UnknownModesDoNothing) {
  FiltroEnv env;
  // A mode other than the two known ones returns normally: the caller gets Done, with no dialog,
  // no message and no query.
  EXPECT_EQ(env.tela.run([&] { env.dlg().Executa("MOSTRA"); }), Outcome::Done);
  EXPECT_EQ(env.ui.log().size(), 0u);
  EXPECT_EQ(env.calls("GetFiltroEmprestimo"), 0);
}

}  // namespace
}  // namespace filtrotest
