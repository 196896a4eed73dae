/*
 * Stores named option sets, one JSON file per name, in a folder per form. A name is trimmed and
 * checked by NomeValido, then encoded into a file name; Nomes decodes the file names back into the
 * names offered for loading. Salva and Carrega turn an ordered list of name and value pairs into
 * the file and back. Refused names and the failures detected here are thrown as OpcaoError, with a
 * text meant for the operator.
 */
#include "framework/forms/opcoes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace framework {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameChars = 60;
constexpr std::string_view kExtension = ".opc";

// Counts characters, not bytes, by leaving out UTF-8 continuation bytes (10xxxxxx): "ção" has 5
// bytes and counts 3.
std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Letters, digits, blank, '-' and '_' stay; bytes of non-ASCII characters stay (no byte of a
// multi-byte UTF-8 character is '/' or NUL); everything else, '.' and '%' included, becomes
// %XX. So the file name has no separator, never starts with a dot and decodes back exactly.
std::string encode(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == ' ' || c == '-' || c == '_' || c >= 0x80;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first: '.' is 0x2E and becomes "%2E", so "a.b" is stored
      // as "a%2Eb".
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Takes upper-case digits only, the form encode writes; a lower-case one gives -1 and makes decode
// fail.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decode(std::string_view file, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '%') {
      out += file[i];
      continue;
    }
    // Both digits must be there: "%2E" passes, "%2" is refused. On success the index moves past
    // the digits and the loop steps on from there.
    if (i + 2 >= file.size()) return false;
    int hi = hexValue(file[i + 1]), lo = hexValue(file[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

// Names stay unique: a known name gets the new value in its old place, a new one goes to the end.
void OptionList::Set(std::string name, std::string value) {
  for (auto& p : pairs_)
    if (p.first == name) {
      p.second = std::move(value);
      return;
    }
  pairs_.emplace_back(std::move(name), std::move(value));
}

bool OptionList::Has(std::string_view name) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.first == name; });
}

// An absent name and an empty value both give an empty text; Has tells them apart.
std::string OptionList::Get(std::string_view name) const {
  for (const auto& p : pairs_)
    if (p.first == name) return p.second;
  return {};
}

// A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME; with neither usable it throws.
fs::path OpcoesSalvas::ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "pag16000";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".config" / "pag16000";
  throw OpcaoError("Pasta de configuração do usuário não encontrada.");
}

// A folder that is given is used as it stands, without a subfolder for the form, and the
// environment is then not consulted.
OpcoesSalvas::OpcoesSalvas(const std::string& formName, fs::path folder)
    : folder_(folder.empty() ? ConfigDir() / encode(formName) : std::move(folder)) {}

// Trims blanks at both ends, so "  Folha " becomes "Folha". Applying it again changes nothing, so
// callers may pass the typed or the trimmed name and reach the same file.
std::string OpcoesSalvas::NomeValido(std::string_view nome) {
  while (!nome.empty() && nome.front() == ' ') nome.remove_prefix(1);
  while (!nome.empty() && nome.back() == ' ') nome.remove_suffix(1);
  if (nome.empty()) throw OpcaoError("Informe o nome da opção.");
  if (utf8Length(nome) > kMaxNameChars)
    throw OpcaoError("O nome da opção deve ter no máximo " + std::to_string(kMaxNameChars) +
                     " caracteres.");
  for (unsigned char c : nome)
    if (c < 0x20 || c == 0x7F) throw OpcaoError("O nome da opção contém caracteres inválidos.");
  return std::string(nome);
}

fs::path OpcoesSalvas::Arquivo(std::string_view nome) const {
  fs::path file = folder_ / (encode(NomeValido(nome)) + std::string(kExtension));
  // The encoding already rules it out; the check keeps it so whatever the encoding becomes.
  if (file.parent_path() != folder_ || file.filename().string().front() == '.')
    throw OpcaoError("O nome da opção contém caracteres inválidos.");
  return file;
}

// A missing folder means nothing was saved yet and gives an empty list. Temporary files end in
// ".tmp" and so are not listed.
std::vector<std::string> OpcoesSalvas::Nomes() const {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return out;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string file = entry.path().filename().string();
    if (!file.ends_with(kExtension)) continue;
    std::string name;
    std::string_view stem = std::string_view(file).substr(0, file.size() - kExtension.size());
    // Only files this class could have written: a name listed must load from its own file.
    if (!decode(stem, name) || encode(name) != stem) continue;
    try {
      // A name with blanks at its ends is left out, since Arquivo would trim it and look for a
      // different file.
      if (NomeValido(name) == name) out.push_back(name);
    } catch (const OpcaoError&) {
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An invalid name throws; a file that cannot be examined counts as absent.
bool OpcoesSalvas::Existe(std::string_view nome) const {
  std::error_code ec;
  return fs::is_regular_file(Arquivo(nome), ec);
}

void OpcoesSalvas::Salva(std::string_view nome, const OptionList& opcoes) const {
  fs::path file = Arquivo(nome);
  nlohmann::json pairs = nlohmann::json::array();
  // Each pair becomes an array of two strings, not an object member, which keeps the order of the
  // list.
  for (const auto& [k, v] : opcoes.Pairs()) pairs.push_back({k, v});
  nlohmann::json doc = {{"nome", NomeValido(nome)}, {"opcoes", pairs}};

  std::error_code ec;
  // A failure here is not reported at once: the temporary file then cannot be opened, and that
  // raises the error below.
  fs::create_directories(folder_, ec);
  // Written beside and renamed over, so a crash never leaves half a file under the name.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    // The inner block closes the stream before the rename, so the buffered text has been handed
    // over by then.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    if (!out) {
      fs::remove(tmp, ec);
      throw OpcaoError("Não foi possível gravar a opção \"" + NomeValido(nome) + "\" em " +
                       folder_.string() + ".");
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw OpcaoError("Não foi possível gravar a opção \"" + NomeValido(nome) + "\" em " +
                     folder_.string() + ".");
  }
}

OptionList OpcoesSalvas::Carrega(std::string_view nome) const {
  fs::path file = Arquivo(nome);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw OpcaoError("A opção \"" + NomeValido(nome) + "\" não foi encontrada.");
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // and ends in the "danificado" error.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  OptionList out;
  bool ok = doc.is_object() && doc.contains("opcoes") && doc["opcoes"].is_array();
  if (ok) {
    for (const auto& p : doc["opcoes"]) {
      // One malformed pair refuses the whole file, so the caller never gets part of a set.
      if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) {
        ok = false;
        break;
      }
      // If a name is repeated in the file, the last value wins.
      out.Set(p[0].get<std::string>(), p[1].get<std::string>());
    }
  }
  if (!ok) throw OpcaoError("O arquivo da opção \"" + NomeValido(nome) + "\" está danificado.");
  return out;
}

}  // namespace framework
