// Pick lists, record search and the named query component over record sets.

#include "framework/pesquisa.hpp"

#include <gtest/gtest.h>

#include "framework/dialogs/scripted.hpp"
#include "framework/query.hpp"
#include "framework/remote/connection.hpp"
#include "toolkit/core/abort.hpp"
#include "wire/codec.hpp"

namespace {

using namespace framework;
using dialogs::ScriptedDialogs;

// Three companies with the cursor on the first, shared by the pick and search tests. The source
// holds a pointer to the set beside it, so an instance must stay where it was built, and the set
// is declared first so that it is destroyed last.
struct Empresas {
  toolkit::RecordSet set{"qryEmpresa"};
  toolkit::DataSource source{"dtsEmpresa"};
  Empresas() {
    set.addField("CDEMPRESA", wire::Type::Text, 2).setDisplayLabel("Código");
    set.addField("NMEMPRESA", wire::Type::Text, 40).setDisplayLabel("Nome");
    // Hidden, yet each appended row still gives it a value: hiding only keeps it out of the pick
    // list's columns.
    set.addField("IDINTERNO", wire::Type::Text, 1).setVisible(false);
    set.createDataSet();
    set.appendRecord({"01", "Matriz", "X"});
    set.appendRecord({"02", "Filial Sul", "Y"});
    set.appendRecord({"03", "Filial Norte", "Z"});
    // Starts on 01, so that standing on 02 later can only be the pick's doing.
    set.first();
    source.setDataSet(&set);
  }
};

TEST(Pesquisa, PickMakesTheChosenRowCurrentAndCancelLeavesTheCursor) {
  Empresas e;
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  // Scripted answers are used up in order: the first call below picks 02, the second is cancelled.
  ui.pickWhere("CDEMPRESA", "02").pickCancel();

  EXPECT_TRUE(Pesquisa::Pesquisar(e.source, "Empresa", false, true));
  EXPECT_EQ(e.set.fieldByName("NMEMPRESA").asString(), "Filial Sul");
  const auto& t = ui.lastTable();
  EXPECT_EQ(t.title, "Empresa");
  ASSERT_EQ(t.columns.size(), 2u);  // the hidden field is not shown
  EXPECT_EQ(t.columns[0].label, "Código");
  // With no columns passed, label and width come from the field: size 40 gives width 40.
  EXPECT_EQ(t.columns[1].width, 40);
  EXPECT_EQ(t.rows.size(), 3u);

  // The cursor stays on 02, where the first pick left it, and does not go back to 01.
  EXPECT_FALSE(Pesquisa::Pesquisar(e.source, "Empresa", false, true));
  EXPECT_EQ(e.set.fieldByName("CDEMPRESA").asString(), "02");

  // Explicit columns, and an empty set shows nothing at all.
  ui.pickRow(2);
  // Row indexes count from zero, so row 2 is Filial Norte. The columns passed replace those taken
  // from the fields, hence rows of a single cell.
  EXPECT_TRUE(Pesquisa::Pesquisar(e.source, "Empresa", false, true, {{"NMEMPRESA", "Nome", 30}}));
  EXPECT_EQ(ui.lastTable().rows[2], std::vector<std::string>{"Filial Norte"});
  e.set.emptyDataSet();
  EXPECT_FALSE(Pesquisa::Pesquisar(e.source, "Empresa", false, true));
  // Picked, cancelled and explicit columns make three; the call on the emptied set returned false
  // without asking for an answer.
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Pick), 3);
}

TEST(Pesqlista, ListTextInAndOut) {
  Empresas e;
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  // Goes in as the keys already marked and comes out as the keys chosen.
  std::string lista = "03";
  // Chosen out of order and with a key that is not in the list: the text follows the rows.
  ui.pickKeys({"03", "99", "01"}).pickManyCancel().pickKeys({});
  EXPECT_TRUE(Pesqlista::PesquisaLista(e.source, "CDEMPRESA", "Empresas", false, lista));
  EXPECT_EQ(ui.lastMultiPick().selected, std::vector<std::string>{"03"});
  EXPECT_EQ(ui.lastMultiPick().keys, (std::vector<std::string>{"01", "02", "03"}));
  // The rows are 01, 02, 03: 99 matches none and is dropped, and 03 falls behind 01.
  EXPECT_EQ(lista, "01,03");

  EXPECT_FALSE(Pesqlista::PesquisaLista(e.source, "CDEMPRESA", "Empresas", false, lista));
  EXPECT_EQ(lista, "01,03");  // cancelled: unchanged
  // Accepting with nothing marked is not a cancel: it returns true and empties the text.
  EXPECT_TRUE(Pesqlista::PesquisaLista(e.source, "CDEMPRESA", "Empresas", false, lista));
  EXPECT_EQ(lista, "");

  // Pieces are trimmed and blank ones dropped, so the lone space and the trailing comma give no
  // key.
  EXPECT_EQ(Pesqlista::Chaves(" 01, ,02,"), (std::vector<std::string>{"01", "02"}));
}

TEST(Procurar, SearchMovesToTheAcceptedRecord) {
  Empresas e;
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  ui.searchRow(2).searchCancel();
  EXPECT_TRUE(Procurar::Procura(e.set));
  // The script counts rows from zero and recNo from one: row 2 is record 3.
  EXPECT_EQ(e.set.recNo(), 3);
  EXPECT_FALSE(Procurar::Procura(e.set));
  EXPECT_EQ(e.set.recNo(), 3);
}

TEST(TQuery, SendsNameAndParametersAndLoadsTheRows) {
  std::vector<wire::Query> seen;
  remote::Connection net;
  net.UseTransport(remote::makeInProcessTransport([&](const remote::HttpRequest& r) {
    seen.push_back(wire::decodeQuery(r.body));
    // The parameter's presence alone selects the refusal, so a null one counts too.
    if (seen.back().params.count("P_CDREDUCONT")) {
      wire::Reply f;
      f.fault = "Operador sem acesso à empresa 09.";
      return remote::HttpResponse{403, {}, wire::encodeReply(f)};
    }
    wire::Packet p{{{"CDSERIEENTR", wire::Type::Text, 5}, {"DSSERIEENTR", wire::Type::Text, 20}},
                   {{"1", "Série única"}, {"U", "Série U"}},
                   {},
                   {}};
    return remote::HttpResponse{200, {}, wire::encodePacket(p)};
  }));
  TQuery qrySerie("qrySerie");
  qrySerie.SetConnection(&net);
  qrySerie.ParamByName("CDSERIE").AsString("");
  qrySerie.ParamByName("TCDSERIE").AsString("T");
  qrySerie.Open();
  EXPECT_EQ(seen[0].name, "qrySerie");
  EXPECT_EQ(seen[0].params.at("TCDSERIE"), wire::Value("T"));
  EXPECT_EQ(qrySerie.recordCount(), 2);
  EXPECT_EQ(qrySerie.fieldByName("DSSERIEENTR").asString(), "Série única");

  // Re-opened with other parameters: the rows are replaced, not added.
  qrySerie.ParamByName("CDSERIE").AsString("U");
  qrySerie.Open();
  // Two rows again, not four, with no close between the two opens.
  EXPECT_EQ(qrySerie.recordCount(), 2);

  // A fault is shown once and ends the event; the set keeps what it had.
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  // The second argument is the name sent to the server; with one argument, as for qrySerie, the
  // component's own name is sent.
  TQuery qryConta("qryContaFiltro", "qryConta");
  qryConta.SetConnection(&net);
  qryConta.ParamByName("P_CDREDUCONT").Clear();
  EXPECT_THROW(qryConta.Open(), toolkit::AbortException);
  EXPECT_EQ(seen.back().name, "qryConta");
  // A cleared parameter still travels, as an explicit null.
  EXPECT_TRUE(seen.back().params.at("P_CDREDUCONT").isNull());
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Operador sem acesso à empresa 09."});
  EXPECT_FALSE(qryConta.active());
}

}  // namespace
