/*
 * Creates a self-signed authority and a server certificate signed by it, once per program, on the
 * first call of instance(). The server's certificate and key stay in memory as one PEM text, while
 * the authority's certificate goes to a file in a temporary folder, because HttpClient is given a
 * path. AuthorityTrust counts its living objects, pointing HttpClient at that file with the first
 * and resetting it with the last.
 */
#include "platform/http/testing/test_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"

namespace http::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what);
}

Key newKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
  check(key != nullptr, "no key");
  return key;
}

// A certificate for `key` named `name`, signed by the issuer (itself when none), valid from an
// hour ago for 30 days, with the extensions given as OpenSSL writes them in its configuration.
Cert newCertificate(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey,
                    long serial, const std::vector<std::pair<int, const char*>>& extensions) {
  Cert cert(X509_new(), &X509_free);
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  check(cert && X509_set_version(cert.get(), 2), "no certificate");
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  check(X509_set_pubkey(cert.get(), key), "no public key");
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // A self-signed certificate names itself as issuer, so the subject must be filled in before
  // this.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The values "hash" and "keyid" are computed from the certificates in this context: the first
  // needs the public key set above, the second the issuer's own subject key identifier.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "bad extension");
    // The certificate stores a copy, so the extension is still ours to free.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field and extension; a later change
  // would invalidate it.
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "not signed");
  return cert;
}

int& trusting() {
  static int count = 0;
  return count;
}

// With a null key only the certificate is written, as for the authority's file.
std::string pemOf(X509* cert, EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  check(PEM_write_bio_X509(bio.get(), cert), "certificate not written");
  if (key)
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "key not written");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The bytes belong to the BIO, so they are copied before it is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

const TestAuthority& TestAuthority::instance() {
  static TestAuthority authority;
  return authority;
}

TestAuthority::TestAuthority() {
  const Key caKey = newKey();
  const Cert ca = newCertificate(caKey.get(), "Baltrune Test Authority", nullptr, caKey.get(), 1,
                                 {{NID_basic_constraints, "critical,CA:TRUE"},
                                  {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                  {NID_subject_key_identifier, "hash"}});
  const Key serverKey = newKey();
  const Cert server = newCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), 2,
                                     {{NID_basic_constraints, "critical,CA:FALSE"},
                                      {NID_key_usage, "critical,digitalSignature"},
                                      {NID_ext_key_usage, "serverAuth"},
                                      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                      {NID_authority_key_identifier, "keyid"}});
  serverPem_ = pemOf(server.get(), serverKey.get());

  std::string pattern =
      (std::filesystem::temp_directory_path() / "baltrune_test_authority_XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern must be a writable string.
  check(::mkdtemp(pattern.data()) != nullptr, "no folder");
  dir_ = pattern;
  authorityFile_ = dir_ + "/authority.pem";
  // The authority's key is not saved and is gone when the constructor returns, so nothing more can
  // be signed by it.
  std::ofstream(authorityFile_) << pemOf(ca.get(), nullptr);
}

TestAuthority::~TestAuthority() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

AuthorityTrust::AuthorityTrust() {
  // Only the step from 0 to 1 sets the file: with two https servers the count goes 0, 1, 2, 1, 0,
  // and HttpClient is told just at the first and last step.
  if (trusting()++ == 0)
    HttpClient::setTrustedAuthorities(TestAuthority::instance().authorityFile());
}

AuthorityTrust::~AuthorityTrust() {
  if (--trusting() == 0) HttpClient::setTrustedAuthorities("");
}

}  // namespace http::testing
