/*
 * Makes a P-256 key and a certificate signed with it, and writes both as PEM files. The names are
 * checked first, and the certificate is completed and signed in memory before a file is touched,
 * so a failure until then leaves nothing on disk. The key file is created before the certificate
 * file, and neither replaces an existing one.
 */
#include "server/http/certificate.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <boost/asio/ip/address.hpp>

namespace server::http {

namespace {

// With CertFree, lets unique_ptr release the OpenSSL objects when a failed check throws midway.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("cannot make the certificate: " + what);
}

// The certificate is given as both issuer and subject because it signs itself. The key identifier
// "hash" is computed from its public key, so that must be set before. X509_add_ext stores a copy,
// hence the free.
void addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Opened for writing only when it does not exist yet, with its final mode from the start.
FILE* create(const std::string& file, mode_t mode) {
  // O_EXCL makes the existence test and the creation one step, so no other process can slip a file
  // in between.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error(errno == EEXIST
                                 ? file + " exists already; remove it first to make a new one"
                                 : "cannot write " + file + ": " + std::strerror(errno));
  ::fchmod(fd, mode);  // whatever the umask took away from the certificate's
  FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    throw std::runtime_error("cannot write " + file);
  }
  return f;
}

}  // namespace

void makeSelfSignedCertificate(const std::vector<std::string>& names, const std::string& certFile,
                               const std::string& keyFile, int days) {
  if (names.empty()) throw std::runtime_error("no host name given for the certificate");
  std::string alt;
  for (const auto& n : names) {
    // A comma would start another entry in the extension's list, so it is refused along with
    // spaces and other signs.
    for (char c : n)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
            c == '*'))
        throw std::runtime_error("not a host name or address: " + n);
    // The error only tells the kinds apart: a name that does not parse as an address, such as srv,
    // becomes DNS:srv.
    boost::system::error_code ec;
    boost::asio::ip::make_address(n, ec);
    alt += (alt.empty() ? "" : ",") + std::string(ec ? "DNS:" : "IP:") + n;
  }

  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  std::unique_ptr<X509, CertFree> cert(X509_new());
  check(cert != nullptr, "certificate");
  // Versions count from zero, so 2 means v3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  serial[0] &= 0x7F;  // positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);  // clocks a little behind
  // Widened before multiplying: 825 days are 71280000 seconds, but an int product would overflow
  // from 24856 days on.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(names.front().c_str()), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("pag16000-server"), -1, -1, 0);
  // Copies the subject, so it has to follow the entries added above.
  X509_set_issuer_name(cert.get(), name);
  // Its own authority: the desktops are given this file as the one they trust.
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), NID_subject_alt_name, alt);
  addExtension(cert.get(), NID_subject_key_identifier, "hash");
  // Signed last, since the signature covers all the fields and extensions set before.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  FILE* k = create(keyFile, 0600);
  bool keyOk = PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Buffered bytes may fail only at the close, so its result counts too; it stands first so that
  // the file is closed even after a failed write.
  keyOk = std::fclose(k) == 0 && keyOk;
  check(keyOk, "writing " + keyFile);
  FILE* c = nullptr;
  try {
    // If this fails the new key is removed, or the next attempt would be refused because the key
    // file exists.
    c = create(certFile, 0644);
  } catch (...) {
    ::unlink(keyFile.c_str());
    throw;
  }
  bool certOk = PEM_write_X509(c, cert.get()) == 1;
  certOk = std::fclose(c) == 0 && certOk;
  check(certOk, "writing " + certFile);
}

}  // namespace server::http
