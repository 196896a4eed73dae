// Saved option sets of the standard filter dialog: the round trip through the files and the
// names the operator types, hostile ones included.

#include "framework/forms/opcoes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "framework/dialogs/scripted.hpp"
#include "framework/forms/filtro_padrao.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using namespace framework;
namespace fs = std::filesystem;
using dialogs::ScriptedDialogs;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pag16000-opcoes-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Every regular file under `root`, to see that nothing landed outside the options folder.
std::vector<fs::path> filesUnder(const fs::path& root) {
  std::vector<fs::path> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

TEST(OpcoesSalvas, RoundTripKeepsOrderAndValues) {
  TempDir tmp;
  OpcoesSalvas store("frmFiltro", tmp.path() / "frmFiltro");
  OptionList list;
  list.Set("medNrDocuIni", "0000123");
  list.Set("stFornecedor", "0001,0003");
  list.Set("obs", "aspas \" e barra \\ e acentuação");
  list.Set("medNrDocuIni", "0000124");  // replaces, keeps its place
  store.Salva("Minha opção", list);

  EXPECT_EQ(store.Nomes(), std::vector<std::string>{"Minha opção"});
  OptionList back = store.Carrega("  Minha opção ");
  EXPECT_EQ(back.Pairs(), list.Pairs());
  EXPECT_EQ(back.Get("medNrDocuIni"), "0000124");
  EXPECT_EQ(back.Get("absent"), "");

  std::ofstream(store.Arquivo("Quebrada")) << "{not json";
  EXPECT_THROW(store.Carrega("Quebrada"), OpcaoError);
  EXPECT_THROW(store.Carrega("Inexistente"), OpcaoError);
}

TEST(OpcoesSalvas, HostileNamesNeverLeaveTheFolder) {
  TempDir tmp;
  fs::path folder = tmp.path() / "cfg" / "frmFiltro";
  OpcoesSalvas store("frmFiltro", folder);
  const char* names[] = {"../../escape", "..",      ".",          "/etc/passwd", "a/b",
                         "a\\b",         ".oculta", "%2E%2E%2Fx", "nome.opc",    "~root"};
  OptionList list;
  list.Set("x", "1");
  for (const char* n : names) {
    store.Salva(n, list);
    fs::path file = store.Arquivo(n);
    EXPECT_EQ(file.parent_path(), folder) << n;
    EXPECT_NE(file.filename().string().front(), '.') << n;
    EXPECT_EQ(store.Carrega(n).Get("x"), "1") << n;
  }
  // Each name comes back as typed, and no file was written anywhere else.
  auto saved = store.Nomes();
  EXPECT_EQ(saved.size(), std::size(names));
  for (const char* n : names) EXPECT_NE(std::find(saved.begin(), saved.end(), n), saved.end()) << n;
  for (const auto& f : filesUnder(tmp.path())) EXPECT_EQ(f.parent_path(), folder) << f;

  // Names that cannot be names at all.
  for (const std::string& bad : {std::string(""), std::string("   "), std::string("tab\there"),
                                 std::string("nul\0x", 5), std::string(61, 'a')})
    EXPECT_THROW(store.Salva(bad, list), OpcaoError) << bad;
}

TEST(OpcoesSalvas, ConfigFolderFollowsXdgThenHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  std::string keep = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(OpcoesSalvas::ConfigDir(), fs::path("/tmp/xdg-test/pag16000"));
  setenv("XDG_CONFIG_HOME", "relativo", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(OpcoesSalvas::ConfigDir(), fs::path(std::getenv("HOME")) / ".config" / "pag16000");
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// The dialog's handlers: control values plus the pairs a derived dialog adds.
class FiltroTeste : public TfrmFiltroPadrao {
 public:
  FiltroTeste() : TfrmFiltroPadrao("frmFiltroTeste", "Filtro") {
    auto& tab = pgcPadrao.add<toolkit::TabSheet>("tshDocumento");
    medNrDocuIni = &tab.add<toolkit::MaskEdit>("medNrDocuIni");
    chbAVencer = &tab.add<toolkit::CheckBox>("chbAVencer");
    rbtTodos = &tab.add<toolkit::RadioButton>("rbtTodosForn");
    rbtLista = &tab.add<toolkit::RadioButton>("rbtListaForn");
    cbbStatus = &tab.add<toolkit::ComboBox>("cbbStatus");
    cbbStatus->setItems({"Baixada", "Em Aberto", "Planejada", "Todas"});
  }
  void btfSaveOpcClick() override {
    Opcoes().Set("stFornecedor", lista);
    TfrmFiltroPadrao::btfSaveOpcClick();
  }
  void btfLoadOpcClick() override {
    TfrmFiltroPadrao::btfLoadOpcClick();
    lista = Opcoes().Get("stFornecedor");
  }
  toolkit::MaskEdit* medNrDocuIni;
  toolkit::CheckBox* chbAVencer;
  toolkit::RadioButton *rbtTodos, *rbtLista;
  toolkit::ComboBox* cbbStatus;
  std::string lista;
};

TEST(TfrmFiltroPadrao, SavesAndLoadsControlsAndExtraPairs) {
  TempDir tmp;
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  FiltroTeste f;
  f.SetPastaOpcoes(tmp.path());
  f.medNrDocuIni->setText("0000123");
  f.chbAVencer->setChecked(true);
  f.rbtLista->setChecked(true);
  f.cbbStatus->setItemIndex(1);
  f.lista = "0001,0002";

  ui.answerText("Fornecedores do mês");
  EXPECT_EQ(f.run([&] { f.btfSaveOpcClick(); }), toolkit::Outcome::Done);

  f.medNrDocuIni->setText("");
  f.chbAVencer->setChecked(false);
  f.rbtTodos->setChecked(true);
  f.cbbStatus->setItemIndex(3);
  f.lista = "";

  ui.pickWhere("NOME", "Fornecedores do mês");
  EXPECT_EQ(f.run([&] { f.btfLoadOpcClick(); }), toolkit::Outcome::Done);
  EXPECT_EQ(f.medNrDocuIni->text(), "0000123");
  EXPECT_TRUE(f.chbAVencer->checked());
  EXPECT_TRUE(f.rbtLista->checked());
  EXPECT_FALSE(f.rbtTodos->checked());
  EXPECT_EQ(f.cbbStatus->itemIndex(), 1);
  EXPECT_EQ(f.lista, "0001,0002");

  // Cancelling the pick ends the event: the derived handler reads nothing.
  f.lista = "kept";
  ui.pickCancel();
  EXPECT_EQ(f.run([&] { f.btfLoadOpcClick(); }), toolkit::Outcome::Aborted);
  EXPECT_EQ(f.lista, "kept");

  // Saving over an existing name asks first; No keeps the file as it was.
  f.lista = "9999";
  ui.answerText("Fornecedores do mês").answerNo();
  EXPECT_EQ(f.run([&] { f.btfSaveOpcClick(); }), toolkit::Outcome::Aborted);
  EXPECT_EQ(f.ArquivoOpcoes().Carrega("Fornecedores do mês").Get("stFornecedor"), "0001,0002");

  // A name that escapes the folder is stored inside it all the same; an empty one is refused.
  ui.answerText("../../../tmp/x");
  EXPECT_EQ(f.run([&] { f.btfSaveOpcClick(); }), toolkit::Outcome::Done);
  for (const auto& file : filesUnder(tmp.path())) EXPECT_EQ(file.parent_path(), tmp.path());
  ui.answerText("   ");
  EXPECT_EQ(f.run([&] { f.btfSaveOpcClick(); }), toolkit::Outcome::Aborted);
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Error, "Informe o nome da opção."), 1);
  EXPECT_TRUE(ui.unanswered().empty());
}

}  // namespace
