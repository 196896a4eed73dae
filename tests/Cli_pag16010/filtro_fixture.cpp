#include "filtro_fixture.hpp"

#include <cstdio>
#include <filesystem>
#include <utility>

#include <unistd.h>

#include "framework/dialogs/dialogs.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "wire/codec.hpp"

namespace filtrotest {

std::vector<std::string> textos(const std::vector<wire::Node>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    if (!a.isValue()) {
      out.emplace_back("?");
      continue;
    }
    const wire::Value& v = a.value();
    switch (v.type()) {
      case wire::Type::Date:
        out.push_back(v.date().iso());
        break;
      case wire::Type::Number: {
        char buf[64];
        // %g keeps six significant digits and drops trailing zeros: 5000.5 stays "5000.5" and
        // 12.50 becomes "12.5". Larger amounts would be rounded, so expected values should stay
        // short.
        std::snprintf(buf, sizeof buf, "%g", v.number());
        out.emplace_back(buf);
        break;
      }
      default:
        out.push_back(wire::debugString(v));
    }
  }
  return out;
}

std::vector<std::string> argumentosIniciais() {
  return {"01", "", "",  "",  "", "",  "",  "",  "",  "",           "0",          "0", "0",
          "",   "", "3", " ", "", "0", "0", "0", "0", "2026-12-01", "2026-12-01", "0", "0"};
}

std::vector<std::string> documentos(toolkit::RecordSet& set) {
  std::vector<std::string> out;
  // A set that was never loaded gives an empty list, the same as a loaded set without rows.
  if (!set.active()) return out;
  for (int r = 0; r < set.recordCount(); ++r)
    out.push_back(set.displayText(r, set.fieldByName("NRDOCUMENTOEMP").index()));
  return out;
}

// Only the first contract is dated on the fixture's today, and only it is given a credit movement,
// so the default criteria find one contract with one credit row.
Servidor::Servidor() {
  server::demo::ContractSpec a;
  a.document = "0000101";
  a.contractDate = date(2026, 12, 1);
  a.firstDue = date(2027, 1, 10);
  a.credit = server::demo::MovementSpec{};
  server.save(a);
  server::demo::ContractSpec b;
  b.document = "0000102";
  b.supplier = server::demo::codes::supplier(2);
  b.contractDate = date(2026, 12, 5);
  b.firstDue = date(2027, 1, 5);
  b.total = 250000;
  server.save(b);
}

FiltroEnv::FiltroEnv(double tamanhoDocumento) {
  net_.Connect();

  cdsGeralPag.addField("NRTAMNUMNFUTDFE", wire::Type::Number);
  cdsGeralPag.createDataSet();
  if (tamanhoDocumento >= 0)
    cdsGeralPag.appendRecord({wire::Value(tamanhoDocumento)});
  else
    cdsGeralPag.appendRecord({wire::Value()});

  tela.setErrorSink([](std::exception_ptr e) {
    try {
      std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
      framework::dialogs::current().showError(ex.what());
    }
  });
  // Set before the dialog is created, as the company is a global and not a parameter.
  pag16000::stEmpresa = "01";
  dialogo = std::make_unique<pag16000::TfrmFiltroLancContPagar>([] { return kHoje; });
  dialogo->cdsGeralPag = &cdsGeralPag;
  dialogo->FormCreate();
  pag16000::FilterTarget t;
  t.cdsEmpLeasing = &cdsEmpLeasing;
  t.cdsCredito = &cdsCredito;
  t.cdsDebito = &cdsDebito;
  t.cdsContasFormulario = &cdsContasFormulario;
  t.netEmprestimoLeas = &net_;
  t.cdsEmpLeasingAfterScroll = [this] { ++afterScrolls; };
  // The target holds plain pointers to members of this object, so the dialog must not outlive
  // them.
  dialogo->SetAlvo(std::move(t));
  dialogo->SetPastaOpcoes(std::filesystem::temp_directory_path() /
                          ("pag16010-opcoes-" + std::to_string(::getpid())));
}

FiltroEnv::~FiltroEnv() {
  std::error_code ec;
  // Asks the dialog for the folder, hence before the reset. The error code version does not throw
  // from a destructor when the folder was never created.
  std::filesystem::remove_all(dialogo->ArquivoOpcoes().Pasta(), ec);
  dialogo.reset();
  pag16000::stEmpresa.clear();
}

toolkit::Outcome FiltroEnv::silencioso() {
  // The screen's command runs the entry inside its own entry point.
  return tela.run([&] { dlg().Executa(pag16000::kEscondeFiltro); });
}

void respondeModal(framework::dialogs::ScriptedDialogs& ui,
                   const std::function<void(pag16000::TfrmFiltroLancContPagar&)>& operador) {
  // Copies the callback, because the script runs later, when the dialog is opened.
  ui.modal([operador](toolkit::Form& f) {
    f.show();
    f.activate();
    operador(dynamic_cast<pag16000::TfrmFiltroLancContPagar&>(f));
    if (f.visible()) f.close();
    return f.modalResult() == framework::dialogs::mrNone ? int(framework::dialogs::mrCancel)
                                                         : f.modalResult();
  });
}

int FiltroEnv::modal(const std::function<void(pag16000::TfrmFiltroLancContPagar&)>& operador) {
  respondeModal(ui, operador);
  // Keeps mrNone if Executa leaves by an exception, since run() absorbs it before the result is
  // read.
  int result = framework::dialogs::mrNone;
  tela.run([&] {
    dlg().Executa(pag16000::kBotaoFiltro);
    result = dlg().modalResult();
  });
  return result;
}

}  // namespace filtrotest
