#pragma once
// A certificate authority made when a fake starts, and a server certificate it signs for
// 127.0.0.1 and localhost: the app trusts the fake through a test-only CA setting, never by
// turning verification off.
#include <string>

namespace fakes {

struct TestCertificates {
  std::string ca_pem;    // the authority's certificate, for the client to trust
  std::string cert_pem;  // the server's certificate
  std::string key_pem;   // the server's private key
};

/// Fresh keys and certificates (EC P-256, valid from a day ago for thirty days).
TestCertificates make_test_certificates();

/// Writes `text` to `path` (replacing it); throws on failure.
void write_text_file(const std::string& path, const std::string& text);

}  // namespace fakes
