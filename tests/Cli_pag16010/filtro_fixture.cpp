#include "filtro_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "framework/query.hpp"
#include "framework/quivora.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "wire/codec.hpp"

namespace filtrotest {

namespace {

constexpr const char* kPassword = "senha-dos-testes-do-filtro";

std::string login(server::app::App& app) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/login";
  r.body = nlohmann::json{{"operator", "DEMO"}, {"password", kPassword}}.dump();
  auto resp = app.handle(r);
  if (resp.status != 200) throw std::runtime_error("login refused: " + resp.body);
  return nlohmann::json::parse(resp.body).at("token").get<std::string>();
}

void save(server::app::App& app, const std::string& token, const server::demo::ContractSpec& spec) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token;
  r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "GeraContas",
                             server::demo::saveArgs(spec, "DEMO", date(2026, 12, 14))});
  auto reply = wire::decodeReply(app.handle(r).body);
  if (reply.fault) throw std::runtime_error("save refused: " + *reply.fault);
}

}  // namespace

wire::Date date(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

std::vector<std::string> textos(const std::vector<wire::Node>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    if (!a.isValue()) {
      out.push_back("?");
      continue;
    }
    const wire::Value& v = a.value();
    switch (v.type()) {
      case wire::Type::Date:
        out.push_back(v.date().iso());
        break;
      case wire::Type::Number: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.number());
        out.push_back(buf);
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
  if (!set.active()) return out;
  for (int r = 0; r < set.recordCount(); ++r)
    out.push_back(set.displayText(r, set.fieldByName("NRDOCUMENTOEMP").index()));
  return out;
}

Servidor::Servidor() : db_(server::storage::Dialect::Sqlite) {
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::warn);
  {
    auto tx = db_.db().begin(server::storage::Mode::Write);
    server::demo::loadReference(tx);
    server::demo::loadOperators(tx);
    server::demo::loadContractSetup(tx);
    tx.commit();
  }
  app_ =
      std::make_unique<server::app::App>(db_.db(), server::app::methods(), server::app::queries());
  std::string token = login(*app_);

  server::demo::ContractSpec a;
  a.document = "0000101";
  a.contractDate = date(2026, 12, 1);
  a.firstDue = date(2027, 1, 10);
  a.credit = server::demo::MovementSpec{};
  save(*app_, token, a);
  server::demo::ContractSpec b;
  b.document = "0000102";
  b.supplier = server::demo::codes::supplier(2);
  b.contractDate = date(2026, 12, 5);
  b.firstDue = date(2027, 1, 5);
  b.total = 250000;
  save(*app_, token, b);

  framework::LoginContext ctx;
  ctx.operador = "DEMO";
  ctx.nomeOperador = "Operador de demonstração";
  ctx.filiProc = "0001";
  ctx.datasProc = {{"0001", date(2026, 12, 14)}};
  ctx.webUrl = "localhost";
  ctx.webPort = 1;
  ctx.token = token;
  framework::Quivora::SetLogin(ctx);

  dialogs_ = std::make_unique<framework::dialogs::ServiceScope>(ui);
  transport_ = std::make_unique<framework::remote::TransportFactoryScope>(
      [this](const std::string&, int) -> std::shared_ptr<framework::remote::Transport> {
        return framework::remote::makeInProcessTransport(
            [this](const framework::remote::HttpRequest& r) { return handle(r); });
      });
  framework::HostConnection().Connect();
}

Servidor::~Servidor() = default;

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
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      framework::dialogs::current().showError(ex.what());
    }
  });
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
  dialogo->SetAlvo(std::move(t));
  dialogo->SetPastaOpcoes(std::filesystem::temp_directory_path() /
                          ("pag16010-opcoes-" + std::to_string(::getpid())));
}

FiltroEnv::~FiltroEnv() {
  std::error_code ec;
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
  int result = framework::dialogs::mrNone;
  tela.run([&] {
    dlg().Executa(pag16000::kBotaoFiltro);
    result = dlg().modalResult();
  });
  return result;
}

void Servidor::responde(const std::string& method, wire::Reply reply) {
  replies_[method].push_back(std::move(reply));
}

int Servidor::chamadas(const std::string& method) const {
  auto it = calls_.find(method);
  return it == calls_.end() ? 0 : it->second;
}

framework::remote::HttpResponse Servidor::handle(const framework::remote::HttpRequest& r) {
  if (r.path == "/rpc") {
    wire::Call call = wire::decodeCall(r.body);
    ++calls_[call.method];
    if (call.method == "GetFiltroEmprestimo") lastArgs_ = call.args;
    if (auto it = replies_.find(call.method); it != replies_.end() && !it->second.empty()) {
      wire::Reply reply = std::move(it->second.front());
      it->second.pop_front();
      return {200, {}, wire::encodeReply(reply)};
    }
  }
  server::app::Request req{"POST", r.path, {}, r.body, "in-process"};
  for (const auto& [k, v] : r.headers) req.headers[k] = v;
  server::app::Response res = app_->handle(req);
  if (r.path == "/query" && res.status == 200 &&
      emptyQueries_.count(wire::decodeQuery(r.body).name)) {
    wire::Packet p = wire::decodePacket(res.body);
    p.rows.clear();
    res.body = wire::encodePacket(p);
  }
  framework::remote::HttpResponse out{res.status, {}, res.body};
  for (const auto& [k, v] : res.headers) out.headers.emplace_back(k, v);
  return out;
}

}  // namespace filtrotest
