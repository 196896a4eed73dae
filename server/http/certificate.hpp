#pragma once
// A key and a self-signed certificate for a server, for a department without a certificate
// authority of its own: the certificate file is what the desktops are given (--ca), the key
// stays with the server.

#include <string>
#include <vector>

namespace server::http {

// Writes a new P-256 key into `keyFile` (mode 0600) and a certificate for `names` (host names
// and IP addresses; the first is also its common name) into `certFile` (mode 0644), valid for
// `days` from now. Refuses (std::runtime_error naming the file) to replace a file that
// exists, and names nothing it cannot use.
void makeSelfSignedCertificate(const std::vector<std::string>& names, const std::string& certFile,
                               const std::string& keyFile, int days = 825);

}  // namespace server::http
