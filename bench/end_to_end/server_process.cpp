/*
 * Starts a server binary as a child process, learns its port from the first line it prints, and
 * ends it with the object. The constructor builds the arguments and environment, spawns the child
 * with its stdout on a pipe, and blocks until that line or end of file arrives. A child that
 * prints anything else is stopped and reaped before the constructor throws.
 */
#include "bench/end_to_end/server_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace e2e {

namespace {

// A libpq URI's password goes to the child in PGPASSWORD rather than on its command line,
// where every local user could read it.
std::pair<std::string, std::string> splitPassword(const std::string& url) {
  static const std::regex userinfo(R"(^(postgres(?:ql)?://[^:/@]*):([^@]*)@)");
  std::smatch m;
  if (!std::regex_search(url, m, userinfo)) return {url, ""};
  // After the scheme, "app:pw@db/x" becomes "app@db/x" and "pw"; the match consumed the "@", so it
  // is put back.
  return {m[1].str() + "@" + m.suffix().str(), m[2].str()};
}

}  // namespace

ServerProcess::ServerProcess(const std::string& binary, const std::string& dbUrl,
                             const std::vector<std::string>& extra) {
  auto [url, password] = splitPassword(dbUrl);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // E2E_SERVER_LOG=info shows the server's own time of every call beside the benchmark's.
  const char* level = std::getenv("E2E_SERVER_LOG");
  std::vector<std::string> args{binary, "--listen",    "127.0.0.1:0",         "--db",
                                url,    "--log-level", level ? level : "warn"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // These pointers refer into args, which must not change until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // An inherited PGPASSWORD is dropped, so the child sees just the one from the URL, if any.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PGPASSWORD=", 11) != 0) env.emplace_back(*e);
  if (!password.empty()) env.push_back("PGPASSWORD=" + password);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, a child that died early would never give the read below
  // an end of file.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + binary);
  }
  // "pag16000-server listening on HOST:PORT" once it is ready.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the server did not start: " + line);
  }
  // Port 0 was requested, so the system's choice is known only from here.
  port_ = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace e2e
