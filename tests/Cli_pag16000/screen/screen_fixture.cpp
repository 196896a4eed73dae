/*
 * Builds a complete contract screen for a test and condenses its state into short strings that can
 * be compared. The constructor starts the client session, stores the contracts, hooks the list
 * loading and error display into the screen, then creates and shows it. Tests drive that screen
 * through the session, and the letter functions read back which commands and tabs are open.
 */
#include "screen_fixture.hpp"

#include <utility>

#include "framework/showavi.hpp"
#include "tests/Cli_pag16000/screen/open_list.hpp"

namespace screentest {

// Letters come out in table order, not in the order commands were enabled, so a browsing list with
// contracts gives "IAEPVFB".
std::string commandLetters(const pag16000::TfrmEmprestimo& f) {
  struct Command {
    char letter;
    const toolkit::MenuItem& item;
    const toolkit::SpeedButton& button;
  };
  const Command commands[] = {
      {'I', f.mnuIncluir, f.sbtIncluir},     {'A', f.mnuAlterar, f.sbtAlterar},
      {'E', f.mnuExcluir, f.sbtExcluir},     {'P', f.mnuProcurar, f.sbtProcurar},
      {'V', f.mnuVerificar, f.sbtVerificar}, {'O', f.mnuConfirmar, f.sbtConfirmar},
      {'C', f.mnuCancelar, f.sbtCancelar},   {'F', f.mnuFiltrar, f.sbtFiltro},
      {'B', f.mnuContab, f.sbtContab}};
  std::string out;
  for (const auto& c : commands) {
    // The mark precedes the letter and is added even when the menu item is off, so a button
    // enabled alone still breaks the comparison.
    if (c.item.enabled() != c.button.enabled()) out += '!';
    if (c.item.enabled()) out += c.letter;
  }
  return out;
}

std::string tabLetters(const pag16000::TfrmEmprestimo& f) {
  std::string out;
  if (f.tshFolhaDados.enabled()) out += 'L';
  if (f.tshFormulario.enabled()) out += 'D';
  if (f.tshCredito.enabled()) out += 'C';
  if (f.tshDadosEmpLeasing.enabled()) out += 'H';
  if (f.tshParcelas.enabled()) out += 'P';
  if (f.tshAjustes.enabled()) out += 'J';
  // The page menu follows the outer pages.
  if (f.mnuFolhaDados.enabled() != f.tshFolhaDados.enabled() ||
      f.mnuFormulario.enabled() != f.tshFormulario.enabled() ||
      f.mnuCredito.enabled() != f.tshCredito.enabled())
    out += '!';
  return out;
}

std::string cur(const toolkit::RecordSet& s, const char* field) {
  return s.fieldByName(field).asString();
}

ScreenEnv::ScreenEnv(const Options& options)
    : ClientSession({.operador = options.operador,
                     .dataProc = options.dataProc,
                     .dialect = options.dialect,
                     .setup = options.setup}) {
  // Contracts are saved before the screen exists, so the first company choice already finds them.
  if (options.seed) {
    server::demo::ContractSpec a;
    a.document = "0000101";
    a.contractDate = date(2026, 11, 1);
    a.firstDue = date(2026, 11, 14);  // due 14/11 (overdue), 14/12 (today), 14/01/2027
    a.total = 100000;
    a.interest = 10000;
    a.credit = server::demo::MovementSpec{};
    a.debit = server::demo::MovementSpec{};
    a.debit->cents = 1234;
    c1 = server.save(a);

    server::demo::ContractSpec b;
    b.document = "0000102";
    b.schedule = 'S';
    b.installments = 2;
    b.rate = 1;
    b.total = 120000;
    b.contractDate = date(2026, 11, 2);
    b.firstDue = date(2026, 12, 20);
    b.credit = server::demo::MovementSpec{};
    c2 = server.save(b);

    server::demo::ContractSpec c;
    c.document = "0000103";
    c.schedule = 'P';
    c.installments = 3;
    c.rate = 1;
    c.contractDate = date(2026, 11, 3);
    c.firstDue = date(2026, 12, 3);
    c3 = server.save(c);
  }

  screen = std::make_unique<pag16000::TfrmEmprestimo>();
  // What the filter dialog does on a silent re-run, with every criterion open.
  screen->SetFilterEntry([this](const std::string& empresa, const std::string&) {
    // Counted before the load, so a run whose server call fails is counted too.
    ++filterRuns;
    pag16000::FilterTarget t = screen->filterTarget();
    // Scoped, so the busy animation also ends when the load throws.
    framework::Showavi::Guard busy;
    loadOpenList(t, empresa);
  });
  screen->setErrorSink([this](std::exception_ptr e) {
    // An exception_ptr gives no access to its message; rethrowing it here does.
    try {
      std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
      ui.showError(ex.what());
    }
  });
  screen->FormCreate();
  screen->show();
  if (options.activate) screen->activate();
}

// The hooks capture this environment, so the screen goes first, while every member and the session
// still exist.
ScreenEnv::~ScreenEnv() {
  screen.reset();
}

// Moving the focus to the grid triggers the panel's company check and list load, so the result
// returned is that of leaving, not of typing.
toolkit::Outcome ScreenEnv::chooseCompany(const std::string& code) {
  form().type(form().medCdEmpresa, code);
  return form().focus(form().dbgPadrao);
}

toolkit::Outcome ScreenEnv::selectTab(toolkit::TabSheet& tab) {
  return form().selectPage(tab);
}

}  // namespace screentest
