#pragma once
// A pag16000-server of this build as a separate process on a loopback port, over a database
// that is already there; stopped (SIGTERM, then waited for) when the object goes.

#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e {

class ServerProcess {
 public:
  // `extra`: more options (the certificate and key of an HTTPS server).
  ServerProcess(const std::string& binary, const std::string& dbUrl,
                const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace e2e
