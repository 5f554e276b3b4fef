/*
 * Parses minisign key and signature texts and checks a downloaded file against them with OpenSSL.
 * Both texts arrive wrapped in Base64 and hold further Base64 lines, so each is decoded twice:
 * once to reach the lines, then again to reach the bytes. verify_minisign checks the layout, the
 * key id, the file's signature and the trusted comment in that order, and the first failure
 * throws.
 */
#include "minisign.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace bx::plugins {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The final space belongs to the prefix: what follows it must be exactly the bytes the second
// signature covers.
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, so the caller must keep that string alive. A closing newline adds
// no empty last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// `sig` must point at 64 bytes. The digest argument stays null because Ed25519 does its own
// hashing and OpenSSL accepts no other digest with it.
bool ed25519_verify(const MinisignKey& key, const std::uint8_t* sig, const std::uint8_t* msg, size_t len) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // A mismatch gives 0 and some errors give a negative number, so only an exact 1 counts as
  // verified.
  return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

bool blake2b512(std::span<const std::uint8_t> data, std::uint8_t out[64]) {
  unsigned int n = 0;
  return EVP_Digest(data.data(), data.size(), out, &n, EVP_blake2b512(), nullptr) == 1 && n == 64;
}

}  // namespace

std::string base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean.push_back(c);
  if (clean.empty() || clean.size() % 4 != 0) throw std::invalid_argument("not Base64 text");
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) throw std::invalid_argument("not Base64 text");
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" reports 3 bytes, and taking off
  // the two for '=' leaves the single byte "A".
  size_t pad = 0;
  if (clean.back() == '=') ++pad;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Every started group of three bytes takes four characters, so 4 bytes give 8. The encoder also
  // writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

MinisignKey parse_minisign_key(std::string_view base64_file) {
  const std::string file = base64_decode(base64_file);
  auto lines = lines_of(file);
  if (lines.size() < 2 || lines[0].rfind(kUntrusted, 0) != 0)
    throw std::invalid_argument("the update key is not a minisign public key");
  const std::string raw = base64_decode(lines[1]);
  // The 42 bytes are the two letters "Ed", an 8-byte key id and the 32-byte key.
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
    throw std::invalid_argument("the update key is not a minisign Ed25519 public key");
  MinisignKey k;
  std::copy(raw.begin() + 2, raw.begin() + 10, k.id.begin());
  std::copy(raw.begin() + 10, raw.end(), k.key.begin());
  return k;
}

void verify_minisign(const MinisignKey& key, std::string_view signature_b64, std::span<const std::uint8_t> data) {
  std::string file;
  try {
    file = base64_decode(signature_b64);
  } catch (const std::invalid_argument&) {
    throw SignatureRefused("The update's signature is unreadable.");
  }
  auto lines = lines_of(file);
  // The four lines are the untrusted comment, the signature, the trusted comment and the signature
  // over that comment. The untrusted one is checked for its prefix only, as no signature covers
  // it.
  if (lines.size() < 4 || lines[0].rfind(kUntrusted, 0) != 0 || lines[2].rfind(kTrusted, 0) != 0)
    throw SignatureRefused("The update's signature is unreadable.");
  std::string sig, global;
  try {
    sig = base64_decode(lines[1]);
    global = base64_decode(lines[3]);
  } catch (const std::invalid_argument&) {
    throw SignatureRefused("The update's signature is unreadable.");
  }
  // The 74 bytes are two algorithm letters, the 8-byte key id and the 64-byte signature. "Ed"
  // signs the file itself and "ED" its digest.
  if (sig.size() != 74 || global.size() != 64 || sig[0] != 'E' || (sig[1] != 'd' && sig[1] != 'D'))
    throw SignatureRefused("The update's signature is unreadable.");
  // The id is no proof of anything; comparing it first gives a clearer message than a failed
  // signature would.
  if (!std::equal(key.id.begin(), key.id.end(), reinterpret_cast<const std::uint8_t*>(sig.data()) + 2))
    throw SignatureRefused("The update is signed with a key this app does not trust.");

  const auto* sig_bytes = reinterpret_cast<const std::uint8_t*>(sig.data()) + 10;
  bool ok;
  if (sig[1] == 'D') {
    // Prehashed form: the signature covers the BLAKE2b-512 digest of the file.
    std::uint8_t digest[64];
    ok = blake2b512(data, digest) && ed25519_verify(key, sig_bytes, digest, sizeof digest);
  } else {
    ok = ed25519_verify(key, sig_bytes, data.data(), data.size());
  }
  if (!ok) throw SignatureRefused("The update's signature does not match the download; the update was refused.");

  // The trusted comment is bound to the signature by a second signature over both.
  std::string signed_comment(sig_bytes, sig_bytes + 64);
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
  // Changing either one breaks the check.
  signed_comment.append(lines[2].substr(kTrusted.size()));
  if (!ed25519_verify(key, reinterpret_cast<const std::uint8_t*>(global.data()),
                      reinterpret_cast<const std::uint8_t*>(signed_comment.data()), signed_comment.size()))
    throw SignatureRefused("The update's signature comment does not verify; the update was refused.");
}

}  // namespace bx::plugins
