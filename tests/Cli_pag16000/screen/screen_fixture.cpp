#include "screen_fixture.hpp"

#include <cstdlib>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "framework/consiste.hpp"
#include "framework/query.hpp"
#include "framework/quivora.hpp"
#include "framework/showavi.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/demo.hpp"
#include "wire/codec.hpp"

namespace screentest {

namespace {
constexpr const char* kPassword = "senha-dos-testes-da-tela";
}

wire::Date date(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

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

Server::Server() : db_(server::storage::Dialect::Sqlite) {
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::warn);
  auto tx = db_.db().begin(server::storage::Mode::Write);
  server::demo::loadReference(tx);
  server::demo::loadOperators(tx);
  server::demo::loadContractSetup(tx);
  tx.commit();
  app_ =
      std::make_unique<server::app::App>(db_.db(), server::app::methods(), server::app::queries());
}

std::string Server::token(const std::string& op) {
  if (auto it = tokens_.find(op); it != tokens_.end()) return it->second;
  server::app::Request r;
  r.method = "POST";
  r.path = "/login";
  r.body = nlohmann::json{{"operator", op}, {"password", kPassword}}.dump();
  auto resp = app_->handle(r);
  if (resp.status != 200) throw std::runtime_error("login refused: " + resp.body);
  return tokens_[op] = nlohmann::json::parse(resp.body).at("token").get<std::string>();
}

Stored Server::save(const server::demo::ContractSpec& spec) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token("DEMO");
  r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "GeraContas",
                             server::demo::saveArgs(spec, "DEMO", date(2026, 12, 14))});
  auto reply = wire::decodeReply(app_->handle(r).body);
  if (reply.fault) throw std::runtime_error("save refused: " + *reply.fault);
  auto tx = db_.db().begin(server::storage::Mode::Read);
  auto row = tx.query(
      "SELECT E.CDFILIPROC, E.NRSEQUENCIALEMP, E.NRLANCTONF FROM EMPRESTIMO E "
      "WHERE E.NRDOCUMENTOEMP = ?",
      {server::storage::Param(spec.document)});
  if (row.empty()) throw std::runtime_error("contract " + spec.document + " not stored");
  return {row.at(0).text(0), row.at(0).text(1), row.at(0).text(2)};
}

void Server::exec(const std::string& sql, const server::storage::Params& params) {
  auto tx = db_.db().begin(server::storage::Mode::Write);
  tx.exec(sql, params);
  tx.commit();
}

ScreenEnv::ScreenEnv(const Options& options) {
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

  framework::LoginContext login;
  login.operador = options.operador;
  login.nomeOperador = "Operador de demonstração";
  login.filiProc = "0001";
  login.datasProc = {{"0001", options.dataProc}};
  login.webUrl = "localhost";
  login.webPort = 1;
  login.token = server.token(options.operador);
  framework::Quivora::SetLogin(login);

  dialogs = std::make_unique<framework::dialogs::ServiceScope>(ui);
  transport = std::make_unique<framework::remote::TransportFactoryScope>(
      [this](const std::string&, int) -> std::shared_ptr<framework::remote::Transport> {
        return framework::remote::makeInProcessTransport(
            [this](const framework::remote::HttpRequest& r) { return handle(r); });
      });

  screen = std::make_unique<pag16000::TfrmEmprestimo>();
  // What the filter dialog does on a silent re-run, with every criterion open: the company's
  // contracts, their movements and accounts, loaded into the screen in that order.
  screen->SetFilterEntry([this](const std::string& empresa, const std::string&) {
    ++filterRuns;
    pag16000::FilterTarget t = screen->filterTarget();
    framework::Showavi::Guard busy;
    std::vector<framework::remote::Arg> args{empresa.substr(0, 2),
                                             "",
                                             "",
                                             "",
                                             wire::Date(),
                                             wire::Date(),
                                             wire::Date(),
                                             wire::Date(),
                                             "",
                                             "",
                                             0.0,
                                             0.0,
                                             "0",
                                             wire::Date(),
                                             wire::Date(),
                                             "3",
                                             " ",
                                             "",
                                             0.0,
                                             0.0,
                                             0.0,
                                             0.0,
                                             wire::Date(),
                                             wire::Date(),
                                             0.0,
                                             0.0};
    auto result = framework::Consiste::CheckResultServ(
        t.netEmprestimoLeas->call("GetFiltroEmprestimo", std::move(args)));
    t.cdsEmpLeasing->setData(result.array().at(0).packet());
    t.cdsCredito->setData(result.array().at(1).packet());
    t.cdsDebito->setData(result.array().at(2).packet());
    t.cdsContasFormulario->setData(result.array().at(3).packet());
    t.cdsEmpLeasingAfterScroll();
  });
  screen->setErrorSink([this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      ui.showError(ex.what());
    }
  });
  screen->FormCreate();
  screen->show();
  if (options.activate) screen->activate();
}

ScreenEnv::~ScreenEnv() {
  screen.reset();
  framework::HostConnection().Disconnect();
  framework::Quivora::ClearLogin();
}

void ScreenEnv::failNext(const std::string& method, std::string fault, int times) {
  faults_[method] = {std::move(fault), times};
}

int ScreenEnv::calls(const std::string& method) const {
  auto it = calls_.find(method);
  return it == calls_.end() ? 0 : it->second;
}

framework::remote::HttpResponse ScreenEnv::handle(const framework::remote::HttpRequest& request) {
  if (request.path == "/rpc") {
    std::string method = wire::decodeCall(request.body).method;
    ++calls_[method];
    auto f = faults_.find(method);
    if (f != faults_.end() && f->second.second > 0) {
      --f->second.second;
      wire::Reply reply;
      reply.fault = f->second.first;
      return {200, {{"Content-Type", "application/json"}}, wire::encodeReply(reply)};
    }
  }
  server::app::Request r;
  r.method = "POST";
  r.path = request.path;
  for (const auto& [k, v] : request.headers) r.headers[k] = v;
  r.body = request.body;
  auto resp = server.app().handle(r);
  framework::remote::HttpResponse out;
  out.status = resp.status;
  for (const auto& [k, v] : resp.headers) out.headers.emplace_back(k, v);
  out.body = resp.body;
  return out;
}

toolkit::Outcome ScreenEnv::chooseCompany(const std::string& code) {
  form().type(form().medCdEmpresa, code);
  return form().focus(form().dbgPadrao);
}

toolkit::Outcome ScreenEnv::selectTab(toolkit::TabSheet& tab) {
  return form().selectPage(tab);
}

}  // namespace screentest
