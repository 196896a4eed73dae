// The server program as an operator or a script runs it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Run {
  int status = -1;
  std::string out;
};

Run run(const std::string& args) {
  Run r;
  std::string cmd = std::string(PAG_SERVER_BIN) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) r.out += buf;
  r.status = p ? pclose(p) : -1;
  return r;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-cli-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string db() const { return "sqlite:" + (dir / "sub" / "pag.db").string(); }
  std::filesystem::path dir;
};

TEST_F(Cli, InitCreatesTheFolderAndRunsAgainHarmlessly) {
  EXPECT_EQ(run("--init --db " + db()).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "pag.db"));
  EXPECT_EQ(run("--init --db " + db()).status, 0);
  EXPECT_NE(run("--init --db sqlite:" + (dir / "x").string() + " --listen nonsense").status, 0);
  EXPECT_NE(run("--no-such-option").status, 0);
}

TEST_F(Cli, ServesAndStopsOnSigterm) {
  ASSERT_EQ(run("--init --db " + db()).status, 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string dbArg = db();
    execl(PAG_SERVER_BIN, PAG_SERVER_BIN, "--db", dbArg.c_str(), "--listen", "127.0.0.1:0",
          "--log-level", "off", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // "pag16000-server listening on 127.0.0.1:PORT"
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  auto colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  int port = std::stoi(line.substr(colon + 1));

  httplib::Client client("127.0.0.1", port);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(out[0]);
}

}  // namespace
