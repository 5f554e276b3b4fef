#pragma once
// The self-updater. The package of a Linux release is the program itself: one
// executable with the page compiled in, signed with minisign. See UPDATES.md.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "plugin_result.hpp"

namespace bx::plugins {

class SerialWorker;

struct UpdaterConfig {
  std::string endpoint;         // HTTPS address of the manifest, ".../updates/latest.json"
  std::string public_key;       // Base64 text of the minisign public-key file
  std::string current_version;  // the running program's version
  std::string target = "linux-x86_64";
  std::filesystem::path installed;  // the executable an update replaces
  // Test-only: a CA file trusted in place of the system's. Release builds leave it empty.
  std::string ca_file;
  // The largest package read when the manifest gives no size; the download stops past it.
  std::uint64_t max_package_bytes = std::uint64_t(512) << 20;
};

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
  std::optional<std::uint64_t> size;  // the package's length in bytes, when the manifest gives it
};

struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config);
  ~Updater();

  // Fetches the manifest; an offer only when it names a newer version for this target.
  std::optional<UpdateOffer> check();
  // Downloads the offer, verifies its signature against the configured key and only
  // then replaces the installed executable in one rename. Throws UpdateError (nothing
  // on disk changed) or SignatureRefused.
  void download_and_install(const UpdateOffer& offer);

  // Page commands, run on the updater's own thread: "check" → null or
  // {version, currentVersion, body, date}; "download_and_install" → null. The offer
  // installed is always the one this updater's last check found, never one the page
  // describes.
  void call(std::string_view command, const Json& args, Reply reply);

 private:
  // Reads at most `limit` bytes of body; a longer one stops the transfer with UpdateError.
  std::string fetch(const std::string& url, std::uint64_t limit);

  UpdaterConfig config_;
  std::mutex mutex_;
  std::optional<UpdateOffer> pending_;
  std::unique_ptr<SerialWorker> worker_;
};

// Writes `bytes` next to `target` and renames it over `target`, keeping its mode.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace bx::plugins
