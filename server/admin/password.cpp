/*
 * Obtains an operator's password from standard input and refuses one that breaks the rules. At a
 * terminal it is asked for twice with the echo off; from a pipe one line is read, and both ways
 * end in the same check. Refused or mismatched passwords are wiped before the Error is thrown.
 */
#include "server/admin/password.hpp"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>

#include "server/admin/error.hpp"

namespace server::admin {
namespace {

// Counts code points, so "ação1234" has 8 characters in 10 bytes and meets the minimum.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One line from the descriptor, without its end; false at the end of the input with nothing.
bool readLine(int fd, std::string& out) {
  out.clear();
  char c;
  bool any = false;
  while (true) {
    // One byte at a time, so nothing after the line end is taken from the descriptor. A read error
    // counts as the end of the input; an empty line still returns true.
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return any;
    any = true;
    if (c == '\n') break;
    out.push_back(c);
  }
  // A line ending in CR LF loses both.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

// Echo off for as long as it lives, and back on also when reading fails.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) throw Error("não foi possível ler a senha do terminal");
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the newline of the Enter key, so the next prompt starts on its own line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~NoEcho() { tcsetattr(fd_, TCSAFLUSH, &saved_); }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
};

// The prompt goes to standard error, which keeps standard output free. The guard restores the
// terminal on return and on throw alike.
std::string ask(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::string line;
  NoEcho quiet(STDIN_FILENO);
  if (!readLine(STDIN_FILENO, line)) throw Error("nenhuma senha informada");
  return line;
}

}  // namespace

void wipe(std::string& secret) {
  // sodium_memzero is not optimised away, as a plain memset before clear() could be.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

// Returns the first reason found, in the order length, operator code, null character.
std::string passwordProblem(std::string_view operatorCode, std::string_view password) {
  if (characters(password) < kMinPasswordLength)
    return "a senha precisa ter pelo menos " + std::to_string(kMinPasswordLength) + " caracteres";
  if (sameIgnoringCase(password, operatorCode)) return "a senha não pode ser o código do operador";
  if (password.find('\0') != std::string_view::npos)
    return "a senha não pode conter caracteres nulos";
  return {};
}

std::string readPassword(std::string_view operatorCode) {
  std::string password;
  if (isatty(STDIN_FILENO)) {
    std::string prompt = "Senha do operador " + std::string(operatorCode) + ": ";
    password = ask(prompt.c_str());
    std::string again = ask("Repita a senha: ");
    bool same = again == password;
    wipe(again);
    if (!same) {
      wipe(password);
      throw Error("as duas senhas digitadas são diferentes");
    }
  } else if (!readLine(STDIN_FILENO, password)) {
    throw Error("nenhuma senha na entrada padrão (uma linha)");
  }
  if (auto problem = passwordProblem(operatorCode, password); !problem.empty()) {
    wipe(password);
    throw Error(problem);
  }
  return password;
}

}  // namespace server::admin
