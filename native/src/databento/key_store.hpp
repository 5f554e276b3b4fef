#pragma once
// The user's Databento API key in the system's credential store (the Secret Service). The page
// saves, reads and removes it through three commands; the key never goes to a log or a failure
// text.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace databento {

class KeyStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Replaces the stored key. Throws KeyStoreError "Could not save the Databento key in the system
/// keyring: …" (also for an empty key).
void save_key(std::string_view key);

/// The stored key, or nothing when none is stored. Throws KeyStoreError when the store cannot be
/// read.
std::optional<std::string> read_key();

/// Removes the stored key; removing none is fine. Throws KeyStoreError when the store fails.
void remove_key();

}  // namespace databento
