// A certificate authority made afresh for each test program, and a certificate it signed for the
// local servers (127.0.0.1 and localhost), so that tests talk https with verification on.
#pragma once

#include <string>

namespace http::testing {

class TestAuthority {
 public:
  // Made on first use, its files removed when the program ends.
  static const TestAuthority& instance();

  // The authority's certificate, a PEM file for HttpClient::setTrustedAuthorities.
  const std::string& authorityFile() const { return authorityFile_; }
  // The servers' certificate followed by its private key, PEM.
  const std::string& serverPem() const { return serverPem_; }

  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;
  ~TestAuthority();

 private:
  TestAuthority();
  std::string dir_, authorityFile_, serverPem_;
};

// While any lives, HTTP clients made trust the test authority (and only it).
class AuthorityTrust {
 public:
  AuthorityTrust();
  ~AuthorityTrust();
  AuthorityTrust(const AuthorityTrust&) = delete;
  AuthorityTrust& operator=(const AuthorityTrust&) = delete;
};

}  // namespace http::testing
