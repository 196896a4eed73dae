/*
 * Builds a small certificate tree on disk with OpenSSL. The constructor creates the folder and two
 * self-signed CAs, and keeps only the paths of their PEM files. Each later request reads the
 * chosen CA back from those files, signs a new server certificate with it and writes the pair
 * beside them. One serial counter runs through CAs and servers alike, and it also keeps the server
 * file names distinct.
 */
#include "server/testing/test_pki.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace server::testkit {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns a failed OpenSSL or file call into an exception, so a test stops at the setup step named
// in the message.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Key newKey() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key");
  return k;
}

// The context carries both certificates because some values are computed from them: "hash" for the
// subject key identifier is taken from the subject's public key, which must therefore be set
// before this call. X509_add_ext stores a copy, so the extension made here is freed here.
void extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Signed by (issuer, issuerKey), or by itself when issuer is null.
Cert newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca,
             long fromSeconds, long toSeconds, const char* altNames, int serial) {
  Cert c(X509_new());
  check(c != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Both limits are offsets in seconds from the current time, so a negative one lies in the past.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), toSeconds);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  // A self-signed certificate is its own issuer. Its subject name has to be filled in by now,
  // because it is copied into the issuer name next.
  X509* signer = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
  if (ca) {
    extension(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    extension(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    extension(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    extension(c.get(), signer, NID_ext_key_usage, "serverAuth");
    extension(c.get(), signer, NID_subject_alt_name, altNames);
  }
  extension(c.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers all the fields and extensions set above.
  // X509_sign returns the signature's size, or 0 on failure.
  check(X509_sign(c.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return c;
}

void writeCert(const std::string& path, X509* c) {
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "write certificate");
  PEM_write_X509(f, c);
  std::fclose(f);
}

void writeKey(const std::string& path, EVP_PKEY* k) {
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "write key");
  ::fchmod(fileno(f), 0600);
  PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

Key readKey(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  check(f != nullptr, "read key");
  // The result is checked only after the file is closed, so a parse failure does not leave it
  // open.
  Key k(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  check(k != nullptr, "read key");
  return k;
}

Cert readCert(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  check(f != nullptr, "read certificate");
  Cert c(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  check(c != nullptr, "read certificate");
  return c;
}

constexpr long kDay = 24L * 3600;

}  // namespace

TestPki::TestPki() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pag-pki-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string itself, so the folder's real name can be read from
  // tmpl afterwards.
  check(::mkdtemp(tmpl.data()) != nullptr, "folder");
  dir_ = tmpl;
  auto makeCa = [&](const char* cn, std::string& cert, std::string& key) {
    cert = (dir_ / (std::string(cn) + ".pem")).string();
    key = (dir_ / (std::string(cn) + ".key")).string();
    Key k = newKey();
    Cert c = newCert(k.get(), cn, nullptr, nullptr, true, -kDay, 30 * kDay, nullptr, serial_++);
    writeCert(cert, c.get());
    writeKey(key, k.get());
  };
  makeCa("ca-de-teste", caCert_, caKey_);
  makeCa("ca-desconhecida", otherCaCert_, otherCaKey_);
}

TestPki::~TestPki() {
  // With an error code, a failed removal is reported in ec and ignored instead of throwing out of
  // the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

TestPki::Pair TestPki::make(Kind kind) {
  // The two CAs took serials 1 and 2, so the first pair made is servidor-3.pem and servidor-3.key.
  const int serial = serial_++;
  const std::string base = (dir_ / ("servidor-" + std::to_string(serial))).string();
  Pair p{base + ".pem", base + ".key"};
  const bool other = kind == Kind::UnknownIssuer;
  Key issuerKey = readKey(other ? otherCaKey_ : caKey_);
  Cert issuer = readCert(other ? otherCaCert_ : caCert_);
  Key k = newKey();
  const char* names =
      kind == Kind::OtherHost ? "DNS:outro-servidor.example" : "DNS:localhost,IP:127.0.0.1";
  // An expired certificate was valid from ten days ago until two days ago; the others began
  // yesterday and last 30 more days. Apart from its dates, the expired one is like a good one, so
  // only the dates can get it refused.
  long from = kind == Kind::Expired ? -10 * kDay : -kDay;
  long to = kind == Kind::Expired ? -2 * kDay : 30 * kDay;
  Cert c = newCert(k.get(), "pag16000-server", issuer.get(), issuerKey.get(), false, from, to,
                   names, serial);
  writeCert(p.cert, c.get());
  writeKey(p.key, k.get());
  return p;
}

}  // namespace server::testkit
