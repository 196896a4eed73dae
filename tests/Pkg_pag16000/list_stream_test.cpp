// The contract list arriving after its first page, over loopback HTTP to the real server: the
// operator works on the first page while the rest comes; a new filter, a refresh or closing the
// screen drops the rest (nothing of it lands afterwards, the server ends its statement); a
// connection cut midway is told and the list keeps what had landed.
//
// The server holds the list after the piece that carries its first page until the test lets it
// go, so that the list is always midway when the operator acts. The test's event loop is the
// queue of what the streams ask to run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Pkg_pag16000/pkg_pag16000.hpp"
#include "filtro_fixture.hpp"
#include "framework/remote/frame_stream.hpp"
#include "server/demo/contracts.hpp"
#include "server/http/http_server.hpp"
#include "toolkit/core/abort.hpp"
#include "wire/frame.hpp"

namespace {

using namespace std::chrono_literals;
using pag16000::frmEmprestimo;
using toolkit::Outcome;
namespace remote = framework::remote;
namespace app = server::app;

// The server's side of GetFiltroEmprestimo: held after its first page while closed, and how
// each list ended there.
class Portao {
 public:
  void fecha() {
    std::lock_guard lock(mu_);
    aberto_ = false;
  }
  void abre() {
    std::lock_guard lock(mu_);
    aberto_ = true;
    cv_.notify_all();
  }
  // Waits (a generous while at most) until `n` lists were dropped by their clients and none is
  // being read.
  bool canceladas(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 30s, [&] { return canceladas_ >= n && emCurso_ == 0; });
  }
  int canceladas() {
    std::lock_guard lock(mu_);
    return canceladas_;
  }
  int terminadas() {
    std::lock_guard lock(mu_);
    return terminadas_;
  }
  std::vector<wire::Node> argumentos() {
    std::lock_guard lock(mu_);
    return args_;
  }

  app::Streamer envolve(const app::Streamer& original) {
    return [this, original](const app::Args& args, const app::Operator& op,
                            server::storage::Transaction& tx, const app::StreamOut& out) {
      {
        std::lock_guard lock(mu_);
        ++emCurso_;
        args_.clear();
        for (const auto& a : args) args_.push_back(a);
      }
      // The pieces are read as the client reads them, to know when the first page has gone.
      bool paginaEnviada = false;
      wire::FrameReader::Handler h;
      h.page = [&] { paginaEnviada = true; };
      wire::FrameReader leitor(h);
      const app::StreamOut segura = [&](std::string_view bytes) {
        if (paginaEnviada) {
          std::unique_lock lock(mu_);
          cv_.wait(lock, [&] { return aberto_; });
        }
        leitor.feed(bytes);
        return out(bytes);
      };
      auto fim = [&](int& contador) {
        std::lock_guard lock(mu_);
        --emCurso_;
        ++contador;
        cv_.notify_all();
      };
      try {
        original(args, op, tx, segura);
      } catch (const app::StreamCancelled&) {
        fim(canceladas_);
        throw;
      }
      fim(terminadas_);
    };
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool aberto_ = true;
  int emCurso_ = 0, canceladas_ = 0, terminadas_ = 0;
  std::vector<wire::Node> args_;
};

app::MethodRegistry metodosCom(Portao& portao) {
  app::MethodRegistry r;
  const app::MethodRegistry& todos = app::methods();
  for (const std::string& nome : todos.names()) {
    app::Method m = *todos.find(nome);
    if (nome == "GetFiltroEmprestimo") m.stream = portao.envolve(m.stream);
    r.add(std::move(m));
  }
  return r;
}

// The event loop: what the streams post runs when the test turns it.
class Laco {
 public:
  Laco() {
    remote::StreamHost host;
    host.post = [this](std::function<void()> f) {
      std::lock_guard lock(mu_);
      fila_.push_back(std::move(f));
    };
    host.wait = [this](const std::function<bool()>& pronto) {
      while (!pronto()) {
        roda();
        if (!pronto()) std::this_thread::sleep_for(1ms);
      }
    };
    remote::SetStreamHost(std::move(host));
  }
  ~Laco() { remote::SetStreamHost({}); }
  void roda() {
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard lock(mu_);
        if (fila_.empty()) return;
        f = std::move(fila_.front());
        fila_.pop_front();
      }
      f();
    }
  }
  // Turns the loop `n` times, a little apart: what could still land has every chance to.
  void turnos(int n) {
    for (int i = 0; i < n; ++i) {
      roda();
      std::this_thread::sleep_for(2ms);
    }
  }
  // Turns the loop until `pronto` holds (a generous while at most).
  bool ate(const std::function<bool()>& pronto) {
    const auto fim = std::chrono::steady_clock::now() + 30s;
    while (!pronto() && std::chrono::steady_clock::now() < fim) {
      roda();
      std::this_thread::sleep_for(1ms);
    }
    return pronto();
  }

 private:
  std::mutex mu_;
  std::deque<std::function<void()>> fila_;
};

// The documents of the list as landed, in its order.
std::vector<std::string> documentos(toolkit::RecordSet& set) {
  return filtrotest::documentos(set);
}

class ListaEmFluxo : public ::testing::Test {
 protected:
  ListaEmFluxo() {
    // Company 01 with some 500 contracts more than the demo's: the rest of the list is well
    // beyond its first page.
    {
      // The demo contracts bring their companies' loan settings along.
      auto tx = sessao.server.db().begin(server::storage::Mode::Write);
      tx.exec("DELETE FROM CTBLEMPRESTIMO");
      tx.commit();
    }
    server::app::DemoOptions o;
    o.scaleContracts = 500;
    server::demo::loadContracts(sessao.server.db(), o);
    server::http::HttpOptions h;
    h.port = 0;
    h.workers = 4;
    http = std::make_unique<server::http::HttpServer>(sessao.server.app(), h);
    EXPECT_TRUE(http->bind());
    servindo = std::thread([this] { http->run(); });
    transportes = std::make_unique<remote::TransportFactoryScope>(
        [this](const std::string&, int) -> std::shared_ptr<remote::Transport> {
          std::shared_ptr<remote::Transport> t =
              remote::makeHttpTransport("127.0.0.1", http->port());
          feitos.push_back(t);
          return t;
        });
    pag16000::CarregaModulo();
    pag16000::IniProc();
    // Today's contracts first: none.
    auto& tela = *frmEmprestimo;
    tela.focus(tela.medCdEmpresa);
    tela.type(tela.medCdEmpresa, "01");
    EXPECT_EQ(tela.focus(tela.dbgPadrao), Outcome::Done);
    portao.fecha();
  }
  ~ListaEmFluxo() override {
    portao.abre();
    pag16000::DescarregaModulo();
    transportes.reset();
    http->stop();
    servindo.join();
  }

  // The filter dialog confirmed with every contract date of the demo: the long list.
  Outcome filtraTudo() {
    filtrotest::respondeModal(sessao.ui, [](pag16000::TfrmFiltroLancContPagar& d) {
      d.paste(d.depContratoIni, "01/01/2000");
      d.paste(d.depContratoFin, "31/12/2030");
      d.click(d.sbtConfirma);
    });
    auto& tela = *frmEmprestimo;
    return tela.click(tela.sbtFiltro);
  }

  // The packet path's list for the criteria the server was last given.
  wire::Packet pacote() {
    wire::Reply r = sessao.server.call("GetFiltroEmprestimo", portao.argumentos());
    return r.result.array().at(0).packet();
  }

  Laco laco;
  Portao portao;
  app::MethodRegistry metodos = metodosCom(portao);
  testsupport::ClientSession sessao{{.methods = &metodos}};
  std::unique_ptr<server::http::HttpServer> http;
  std::thread servindo;
  std::unique_ptr<remote::TransportFactoryScope> transportes;
  // Every connection the screens opened (the list's own and the one for calls meanwhile).
  std::vector<std::weak_ptr<remote::Transport>> feitos;
};

TEST_F(ListaEmFluxo, ANewFilterARefreshOrClosingTheScreenDropsTheRestOfTheList) {
  enum class Acao { NovoFiltro, Atualizar, Fechar };
  for (Acao acao : {Acao::NovoFiltro, Acao::Atualizar, Acao::Fechar}) {
    SCOPED_TRACE(static_cast<int>(acao));
    auto& tela = *frmEmprestimo;
    portao.fecha();
    const int antes = portao.canceladas();
    ASSERT_EQ(filtraTudo(), Outcome::Done);
    ASSERT_TRUE(sessao.ui.errors().empty()) << sessao.ui.errors().front();
    // The first page is there to work on while the rest is held at the server.
    std::shared_ptr<remote::FrameStream> resto = tela.ListaCarregando();
    ASSERT_TRUE(resto);
    const int pagina = tela.cdsEmpLeasing.recordCount();
    EXPECT_EQ(pagina, 200);
    EXPECT_EQ(tela.cdsEmpLeasing.recNo(), 1);
    EXPECT_GT(tela.cdsContasFormulario.recordCount(), 0);

    switch (acao) {
      case Acao::NovoFiltro:
        ASSERT_EQ(filtraTudo(), Outcome::Done);
        break;
      case Acao::Atualizar:
        ASSERT_EQ(tela.click(tela.sbtVerificar), Outcome::Done);
        break;
      case Acao::Fechar:
        tela.close();
        break;
    }
    EXPECT_TRUE(resto->cancelled());
    portao.abre();
    // The server's statement for the dropped list has ended, cancelled by the client's going.
    EXPECT_TRUE(portao.canceladas(antes + 1));
    if (acao == Acao::Fechar) {
      laco.turnos(50);
      EXPECT_EQ(tela.cdsEmpLeasing.recordCount(), pagina);
      continue;
    }
    tela.EsperaLista();
    EXPECT_FALSE(tela.ListaCarregando());
    // Exactly the new list: nothing of the dropped one landed in it.
    const wire::Packet whole = pacote();
    EXPECT_EQ(tela.cdsEmpLeasing.recordCount(), static_cast<int>(whole.rows.size()));
    EXPECT_GT(whole.rows.size(), 500U);
    toolkit::RecordSet packetPath;
    packetPath.setData(whole);
    EXPECT_EQ(documentos(tela.cdsEmpLeasing), documentos(packetPath));
    EXPECT_TRUE(sessao.ui.errors().empty()) << sessao.ui.errors().front();
  }
}

TEST_F(ListaEmFluxo, AConnectionCutMidwayIsToldAndTheListKeepsWhatHadLanded) {
  auto& tela = *frmEmprestimo;
  ASSERT_EQ(filtraTudo(), Outcome::Done);
  std::shared_ptr<remote::FrameStream> resto = tela.ListaCarregando();
  ASSERT_TRUE(resto);
  const std::vector<std::string> pagina = documentos(tela.cdsEmpLeasing);
  ASSERT_EQ(pagina.size(), 200U);
  // The connection that carries the list fails, not the operator's doing.
  for (auto& w : feitos)
    if (auto t = w.lock()) t->abort();
  ASSERT_TRUE(laco.ate([&] { return resto->ended(); }));
  EXPECT_FALSE(resto->cancelled());
  ASSERT_EQ(sessao.ui.errors().size(), 1U);
  EXPECT_NE(sessao.ui.errors().front().find("servidor"), std::string::npos)
      << sessao.ui.errors().front();
  EXPECT_EQ(documentos(tela.cdsEmpLeasing), pagina);
  EXPECT_FALSE(tela.ListaCarregando());
  portao.abre();
  EXPECT_TRUE(portao.canceladas(1));
  // The list is usable and loads again.
  EXPECT_EQ(tela.click(tela.sbtVerificar), Outcome::Done);
  tela.EsperaLista();
  EXPECT_GT(tela.cdsEmpLeasing.recordCount(), 500);
}

}  // namespace
