#pragma once
// Verification of minisign signatures (Ed25519) with OpenSSL. The public key is the
// Base64 text of a minisign public-key file; a signature is the Base64 text of a
// minisign signature file, as the update manifest carries it.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bx::plugins {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

struct SignatureRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws std::invalid_argument when the text is not a minisign Ed25519 public key.
MinisignKey parse_minisign_key(std::string_view base64_file);

// Throws SignatureRefused, with a text fit for the user, unless `signature_b64` is a
// signature of `data` by `key` whose trusted comment also verifies.
void verify_minisign(const MinisignKey& key, std::string_view signature_b64, std::span<const std::uint8_t> data);

std::string base64_decode(std::string_view text);  // throws std::invalid_argument
std::string base64_encode(std::string_view bytes);

}  // namespace bx::plugins
