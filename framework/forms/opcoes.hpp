#pragma once
// Named option sets of a filter form, saved as files in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config, then pag16000/<form>/). The name is the operator's: it is
// checked and encoded into a file name that can only ever name a file of that folder.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// Name–value pairs, in the order they were added.
class OptionList {
 public:
  using Pair = std::pair<std::string, std::string>;
  void Set(std::string name, std::string value);  // replaces a pair of the same name
  bool Has(std::string_view name) const;
  // The value, "" when absent.
  std::string Get(std::string_view name) const;
  const std::vector<Pair>& Pairs() const { return pairs_; }
  void Clear() { pairs_.clear(); }
  bool Empty() const { return pairs_.empty(); }

 private:
  std::vector<Pair> pairs_;
};

// A saved option set could not be written or read; the message is the operator's.
class OpcaoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OpcoesSalvas {
 public:
  // `folder` empty: the form's folder under ConfigDir().
  explicit OpcoesSalvas(const std::string& formName, std::filesystem::path folder = {});

  // $XDG_CONFIG_HOME/pag16000 (when it is an absolute path), else $HOME/.config/pag16000.
  static std::filesystem::path ConfigDir();

  const std::filesystem::path& Pasta() const { return folder_; }
  // Saved names, sorted.
  std::vector<std::string> Nomes() const;
  bool Existe(std::string_view nome) const;
  void Salva(std::string_view nome, const OptionList& opcoes) const;
  OptionList Carrega(std::string_view nome) const;

  // The name as it is kept (blanks around it removed); OpcaoError when it cannot be a name.
  static std::string NomeValido(std::string_view nome);
  // The file of a name, always directly inside Pasta().
  std::filesystem::path Arquivo(std::string_view nome) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace framework
