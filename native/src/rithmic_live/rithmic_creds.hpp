#pragma once
// The saved Rithmic login: one sealed file "rithmic_login" in the app's configuration folder.
// The file is "BXR1", then a fresh 12-byte nonce, the AES-256-GCM ciphertext of the compact JSON
// record and its 16-byte tag, with "BXR1" as associated data. The key is random per installation
// and lives in the Secret Service, never beside the file.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "webview/app_handle.hpp"

namespace rithmic_creds {

struct StoredLogin {
  std::uint32_t v = 1;
  std::string user;
  std::string password;
  std::string system_name;
  std::string url;
  bool operator==(const StoredLogin&) const = default;
};

/// Where the sealing key is kept.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  /// The 32-byte key, or none when there is none or the store cannot be reached.
  virtual std::optional<std::string> find() = 0;
  /// Keeps `key`; answers the failure text, or none.
  virtual std::optional<std::string> keep(const std::string& key) = 0;
};
/// The desktop's Secret Service (libsecret).
KeyStore& secret_service();

inline constexpr std::string_view kNoFolder = "The app config folder is unavailable.";
inline constexpr std::string_view kNoKeyring =
    "The system keyring is unavailable, so the Rithmic login cannot be kept on this computer.";

/// The compact JSON text of the record (keys v, user, password, system_name, url).
std::string to_json_text(const StoredLogin& l);
std::optional<StoredLogin> from_json_text(std::string_view text);

std::string seal(std::string_view plain, const std::string& key);
std::optional<std::string> open(std::string_view sealed, const std::string& key);

// The operations on a folder with a key store; the app_* forms use the app's folder and the
// Secret Service.
std::optional<StoredLogin> load_from(const std::filesystem::path& dir, KeyStore& keys);
std::optional<std::string> save_to(const std::filesystem::path& dir, const StoredLogin& login, KeyStore& keys);
std::optional<std::string> clear_in(const std::filesystem::path& dir);

std::optional<std::filesystem::path> app_dir(webview::AppHandle& app);
std::optional<StoredLogin> app_load(webview::AppHandle& app);
/// Failure text, or none on success.
std::optional<std::string> app_save(webview::AppHandle& app, const StoredLogin& login);
std::optional<std::string> app_clear(webview::AppHandle& app);

/// The reply of `rth_creds_status`: saved, user, systemName, url (never the password).
webview::Json creds_status(const std::optional<StoredLogin>& l);

}  // namespace rithmic_creds
