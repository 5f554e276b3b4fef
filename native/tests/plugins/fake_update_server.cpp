/*
 * Runs a small HTTPS server on a thread of its own and makes minisign-style keys and signatures,
 * so update downloads can be tested without a network. The constructor creates the certificate,
 * writes it out for the client to trust, binds a free loopback port and starts the thread. That
 * thread takes one connection at a time, notes the path asked for and answers from the route
 * table. The test's thread shares the routes and the request list with it under one mutex. The
 * signer is independent of the server: its public key text and signature text carry the same key
 * id, which ties them together.
 */
#include "fake_update_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace bx::plugins::testing {
namespace {

// Turns an OpenSSL free function into a stateless deleter, so the handles are released even when
// `check` throws.
template <class T, void (*F)(T*)>
struct Free {
  void operator()(T* p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Free<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS setup failed: ") + what);
}

Key generate(int type) {
  std::unique_ptr<EVP_PKEY_CTX, Free<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> ctx(EVP_PKEY_CTX_new_id(type, nullptr));
  EVP_PKEY* key = nullptr;
  check(ctx && EVP_PKEY_keygen_init(ctx.get()) == 1, "keygen init");
  // An EC key needs its curve chosen between init and keygen; Ed25519 has fixed parameters and
  // skips this step.
  if (type == EVP_PKEY_EC) check(EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) == 1, "curve");
  check(EVP_PKEY_keygen(ctx.get(), &key) == 1, "keygen");
  return Key(key);
}

Cert self_signed(EVP_PKEY* key) {
  Cert cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starts an hour in the past, so a small clock difference does not make the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer and subject are the same name, as the certificate signs itself.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert.get(), ext, -1);
    // `X509_add_ext` stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "sign certificate");
  return cert;
}

// Ed25519 does its own hashing: the digest argument must be null and the message goes in with one
// call. `out` receives exactly 64 bytes.
bool ed25519_sign(EVP_PKEY* key, const std::string& msg, std::uint8_t out[64]) {
  std::unique_ptr<EVP_MD_CTX, Free<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
  size_t len = 64;
  return EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestSign(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
}

}  // namespace

std::string b64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // `EVP_EncodeBlock` writes: 74 bytes give 25 groups, so 101. The resize then drops the NUL and
  // leaves 100.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

FakeUpdateServer::FakeUpdateServer(const std::filesystem::path& dir) : cert_file_(dir / "fake-server-cert.pem") {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up early must not end the test
  Key key = generate(EVP_PKEY_EC);
  Cert cert = self_signed(key.get());
  {
    FILE* f = std::fopen(cert_file_.c_str(), "w");
    check(f && PEM_write_X509(f, cert.get()) == 1, "write certificate");
    std::fclose(f);
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The context takes its own references, so `key` and `cert` may go at the end of the
  // constructor.
  check(ctx && SSL_CTX_use_certificate(ctx, cert.get()) == 1 && SSL_CTX_use_PrivateKey(ctx, key.get()) == 1,
        "server context");
  ctx_ = ctx;

  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the system pick a free one; `getsockname` reads it back for
  // `url`. Tests running side by side therefore do not collide.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 16) == 0,
        "listen");
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the loop uses the listener and the TLS context at once.
  thread_ = std::thread([this] { loop(); });
}

FakeUpdateServer::~FakeUpdateServer() {
  // The flag is set before the shutdown wakes `accept`, so the loop sees it and ends. The socket
  // and the context are released after the join, when the thread can no longer use them.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void FakeUpdateServer::serve(const std::string& path, std::string body, int status) {
  std::lock_guard lock(mutex_);
  // Serving the same path again replaces the earlier answer.
  routes_[path] = {status, std::move(body)};
}

std::string FakeUpdateServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FakeUpdateServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeUpdateServer::loop() {
  while (!stopping_) {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    std::unique_ptr<SSL, Free<SSL, SSL_free>> ssl(SSL_new(static_cast<SSL_CTX*>(ctx_)));
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) == 1) {
      std::string request;
      char buf[4096];
      // The request may arrive in pieces, so reading goes on until the blank line that ends the
      // headers. A client that hangs up first ends the loop too.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl.get(), buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const auto sp1 = request.find(' ');
      const auto sp2 = request.find(' ', sp1 + 1);
      // The path is what stands between the first two blanks: "GET /a.json HTTP/1.1" gives
      // "/a.json".
      const std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      std::pair<int, std::string> answer{404, "not found"};
      {
        // The path is noted even when no route matches and 404 goes out. The answer is copied, so
        // the lock is not held while writing to a slow client.
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        if (auto it = routes_.find(path); it != routes_.end()) answer = it->second;
      }
      const std::string head = "HTTP/1.1 " + std::to_string(answer.first) + (answer.first == 200 ? " OK" : " Error") +
                               "\r\nContent-Length: " + std::to_string(answer.second.size()) +
                               "\r\nConnection: close\r\n\r\n";
      const std::string reply = head + answer.second;
      SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl.get());
    }
    // OpenSSL keeps its error queue per thread, so errors from a failed handshake would otherwise
    // still be there for the next connection.
    ERR_clear_error();
    ::close(fd);
  }
}

MinisignSigner::MinisignSigner() {
  key_ = generate(EVP_PKEY_ED25519).release();
  RAND_bytes(id_, sizeof id_);
}

MinisignSigner::~MinisignSigner() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string MinisignSigner::public_key() const {
  std::uint8_t pk[32];
  size_t len = sizeof pk;
  EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), pk, &len);
  // The binary key is the two-letter algorithm mark, the 8-byte key id and the 32-byte key: 42
  // bytes, or 56 Base64 characters.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(id_), sizeof id_);
  raw.append(reinterpret_cast<const char*>(pk), sizeof pk);
  char hex[17];
  // The id is printed from its last byte to its first, so bytes 01 02 … 08 read
  // "0807060504030201". Each call writes two digits and a NUL, which the next call overwrites.
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", id_[7 - i]);
  return b64("untrusted comment: minisign public key " + std::string(hex) + "\n" + b64(raw) + "\n");
}

std::string MinisignSigner::sign(const std::string& data, bool prehashed) const {
  auto* key = static_cast<EVP_PKEY*>(key_);
  std::string message = data;
  // Prehashed signing covers the 64-byte BLAKE2b digest instead of the data itself, and the "ED"
  // mark below tells the verifier which of the two to check.
  if (prehashed) {
    unsigned char digest[64];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_blake2b512(), nullptr);
    message.assign(reinterpret_cast<const char*>(digest), n);
  }
  std::uint8_t sig[64], global[64];
  check(ed25519_sign(key, message, sig), "sign");
  const std::string comment = "timestamp:1766300000\tfile:tovrin_zevirov";
  // The second signature covers the first one plus the comment text, so neither can be swapped
  // alone. The "trusted comment: " label is not part of what is signed.
  std::string sig_and_comment(reinterpret_cast<const char*>(sig), 64);
  sig_and_comment += comment;
  check(ed25519_sign(key, sig_and_comment, global), "sign comment");
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(id_), sizeof id_);
  raw.append(reinterpret_cast<const char*>(sig), 64);
  return b64("untrusted comment: signature from minisign secret key\n" + b64(raw) + "\ntrusted comment: " + comment +
             "\n" + b64(std::string(reinterpret_cast<const char*>(global), 64)) + "\n");
}

}  // namespace bx::plugins::testing
