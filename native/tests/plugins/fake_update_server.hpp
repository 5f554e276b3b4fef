#pragma once
// Test doubles for the updater: a loopback HTTPS server with a certificate made at
// start-up, and a minisign signer with a fresh Ed25519 key. Nothing here is secret or
// kept: every key lives only for the test that made it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bx::plugins::testing {

class FakeUpdateServer {
 public:
  // Writes its self-signed certificate (for 127.0.0.1 and localhost) into `dir`.
  explicit FakeUpdateServer(const std::filesystem::path& dir);
  ~FakeUpdateServer();

  void serve(const std::string& path, std::string body, int status = 200);
  std::string url(const std::string& path) const;
  const std::filesystem::path& ca_file() const { return cert_file_; }
  std::vector<std::string> requests() const;

 private:
  void loop();

  std::filesystem::path cert_file_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

class MinisignSigner {
 public:
  MinisignSigner();
  ~MinisignSigner();
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // The Base64 text of the public-key file, as the build setting holds it.
  std::string public_key() const;
  // The Base64 text of a signature file for `data`; `prehashed` is minisign's default.
  std::string sign(const std::string& data, bool prehashed = true) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  std::uint8_t id_[8] = {};
};

std::string b64(const std::string& bytes);

}  // namespace bx::plugins::testing
