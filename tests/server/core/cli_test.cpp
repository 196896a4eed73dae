// The server program as an operator or a script runs it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// `status` is the raw wait status that pclose gives, not the exit code: exit code 1 shows up as
// 256 on Linux. Compare it with 0 only, or decode it with the W* macros first. It is -1 when the
// program could not be started through popen.
struct Run {
  int status = -1;
  std::string out;
};

// `withErrors`: what the program writes on standard error comes in `out` too.
Run run(const std::string& args, bool withErrors = false) {
  Run r;
  // The line goes through the shell, which makes the redirections work but also splits `args` at
  // spaces, so the paths put into it must hold no spaces or shell characters.
  std::string cmd =
      std::string(PAG_SERVER_BIN) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  // Reads up to end of file before pclose, so a program with much to say can't block on a full
  // pipe. A line longer than 255 characters arrives in pieces and is joined again in `out`.
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) r.out += buf;
  r.status = p ? pclose(p) : -1;
  return r;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's in place, so it needs a writable buffer, and `dir`
    // can be set only after it returns.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-cli-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Nothing here makes `sub`, so a run with --init has to create the folder as well as the
  // database.
  std::string db() const { return "sqlite:" + (dir / "sub" / "pag.db").string(); }
  std::filesystem::path dir;
};

TEST_F(Cli, InitCreatesTheFolderAndRunsAgainHarmlessly) {
  EXPECT_EQ(run("--init --db " + db()).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "pag.db"));
  EXPECT_EQ(run("--init --db " + db()).status, 0);
  // A bad --listen value fails the run even though --init alone would not need to listen.
  EXPECT_NE(run("--init --db sqlite:" + (dir / "x").string() + " --listen nonsense").status, 0);
  EXPECT_NE(run("--no-such-option").status, 0);
}

TEST_F(Cli, ServesAndStopsOnSigterm) {
  ASSERT_EQ(run("--init --db " + db()).status, 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // Forks by hand because `run` waits for the program to end, while this one has to stay up during
  // the requests.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string dbArg = db();
    execl(PAG_SERVER_BIN, PAG_SERVER_BIN, "--db", dbArg.c_str(), "--listen", "127.0.0.1:0",
          "--log-level", "off", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves at once, so the child doesn't carry on as a
    // second copy of the test run.
    _exit(127);
  }
  // The parent's copy of the write end has to go: with it open, the read below would never see end
  // of file if the program died before printing its line.
  close(out[1]);
  // "pag16000-server listening on 127.0.0.1:PORT"
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  // The last colon is the one before the port. Port 0 in --listen lets the system choose, so this
  // line is how the test learns the number.
  auto colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  int port = std::stoi(line.substr(colon + 1));

  httplib::Client client("127.0.0.1", port);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // A program that left SIGTERM to its default action would be killed by it and WIFEXITED would be
  // false; exit code 0 shows that it shut down by itself.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(out[0]);
}

// Starts the program with `args` and reads the port from its "listening on" line; the pid, or
// -1 when it did not start.
struct Served {
  pid_t pid = -1;
  int port = 0;
  int out = -1;
};
Served serve(std::vector<std::string> args) {
  Served s;
  int out[2];
  if (pipe(out) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(PAG_SERVER_BIN)};
    // The pointers lead into the strings of `args`, this function's own copy, which must stay
    // unchanged until execv has taken them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(PAG_SERVER_BIN, argv.data());
    _exit(127);
  }
  close(out[1]);
  s.out = out[0];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  auto colon = line.rfind(':');
  // Without a colon, as when execv failed and the output just ended, `port` stays 0 while `pid`
  // and `out` are set. Check the port before using it.
  if (colon == std::string::npos) return s;
  s.port = std::stoi(line.substr(colon + 1));
  return s;
}
// Waits until the program ends and returns its exit code, or -1 if a signal ended it. Needs a real
// pid, since kill takes -1 as every process it may signal. The pipe is closed last, so output
// written during shutdown still has a reader.
int stop(Served& s) {
  kill(s.pid, SIGTERM);
  int status = 0;
  waitpid(s.pid, &status, 0);
  close(s.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream is flushed and closed at the end of the statement, so the next `run` sees
  // the whole text. An existing file is replaced.
  std::ofstream(file) << text;
}

TEST_F(Cli, TheConfigurationFileHoldsEveryOptionAndTheCommandLineWins) {
  const auto conf = dir / "server.conf";
  write(conf,
        "# the department's server\n"
        "db = sqlite:" +
            (dir / "conf.db").string() +
            "\n"
            "listen = \"127.0.0.1:0\"\n"
            "workers = 3\n"
            "plain-http = false\n"
            "log-level = warn\n");
  EXPECT_EQ(run("--config " + conf.string() + " --init").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "conf.db"));
  // The file still names conf.db, so cli.db can exist only if the command line overrode it. This
  // run also covers the `--config=` spelling.
  EXPECT_EQ(
      run("--config=" + conf.string() + " --init --db sqlite:" + (dir / "cli.db").string()).status,
      0);
  EXPECT_TRUE(std::filesystem::exists(dir / "cli.db"));

  // A setting the server does not know, or a bad value, stops it naming the line.
  write(dir / "bad.conf", "workers = 3\nlisten-on = 1.2.3.4:1\n");
  ::Run bad = run("--config " + (dir / "bad.conf").string() + " --init", true);
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.out.find("bad.conf:2: not a setting: listen-on"), std::string::npos) << bad.out;
  write(dir / "bad.conf", "workers = many\n");
  bad = run("--config " + (dir / "bad.conf").string() + " --init", true);
  EXPECT_NE(bad.out.find("bad.conf:1: bad value for workers"), std::string::npos) << bad.out;
  EXPECT_NE(run("--config " + (dir / "none.conf").string() + " --init").status, 0);
}

TEST_F(Cli, PlainHttpBeyondLoopbackIsRefusedAtStart) {
  ASSERT_EQ(run("--init --db " + db()).status, 0);
  ::Run r = run("--db " + db() + " --listen 0.0.0.0:0", true);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("--tls-cert"), std::string::npos) << r.out;
  // Had the server started, `run` would not have come back, as it waits for the output to end.
  EXPECT_EQ(r.out.find("listening on"), std::string::npos) << r.out;
}

TEST_F(Cli, MakesACertificateItThenServesHttpsWith) {
  ASSERT_EQ(run("--init --db " + db()).status, 0);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  const std::string make =
      "--make-certificate localhost,127.0.0.1 --tls-cert " + cert + " --tls-key " + key;
  ASSERT_EQ(run(make).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode carries besides the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(cert.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Never over a key that exists.
  ::Run again = run(make, true);
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.out.find("exists already"), std::string::npos) << again.out;

  Served s = serve({"--db", db(), "--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key,
                    "--log-level", "off"});
  ASSERT_GT(s.port, 0);
  // The certificate file is what the desktops are given to trust.
  httplib::SSLClient client("127.0.0.1", s.port);
  client.set_ca_cert_path(cert);
  client.enable_server_certificate_verification(true);
  auto health = client.Get("/health");
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  httplib::SSLClient byName("localhost", s.port);
  byName.set_ca_cert_path(cert);
  byName.enable_server_certificate_verification(true);
  EXPECT_TRUE(byName.Get("/health"));
  EXPECT_EQ(stop(s), 0);

  // A key others may read keeps the server from starting, naming the file.
  ::chmod(key.c_str(), 0640);
  ::Run wide =
      run("--db " + db() + " --listen 127.0.0.1:0 --tls-cert " + cert + " --tls-key " + key, true);
  EXPECT_NE(wide.status, 0);
  EXPECT_NE(wide.out.find(key), std::string::npos) << wide.out;
}

}  // namespace
