/*
 * Finds, downloads and installs a newer build of the running program. The check command fetches a
 * JSON manifest, compares its version with the running one and stores the resulting offer in
 * pending_; the install command takes that stored offer, downloads the package, verifies its
 * signature and swaps the file on disk. Both are posted to the same worker and guard pending_ with
 * mutex_, and an install fails until a check has found something. Both transfers go through fetch,
 * which insists on HTTPS and a size limit. Failures travel as exceptions until the posted task
 * turns them into a failed outcome.
 */
#include "updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "minisign.hpp"
#include "serial_worker.hpp"
#include "version.hpp"

namespace bx::plugins {
namespace {

// The manifest is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t kMaxManifestBytes = 1u << 20;

// Shared between fetch and its write callback; too_long lets fetch tell a refused size from other
// write errors.
struct Body {
  std::string bytes;
  std::uint64_t limit;
  bool too_long = false;
};

// Tests the total before appending, so bytes never grows past limit even when the server declared
// no length.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->bytes.size() + n > body->limit) {
    body->too_long = true;
    return 0;  // curl ends the transfer with a write error
  }
  body->bytes.append(data, n);
  return n;
}

// The static initialiser runs once, even with several threads; a failed start is remembered and
// throws on every later call.
void ensure_curl() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) throw UpdateError("The network library could not start.");
}

// A missing key, a value of another type and a non-object all give an empty string, so callers
// treat empty as absent.
std::string text_field(const Json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string()) return {};
  return obj[key].get<std::string>();
}

bool https(const std::string& url) {
  return url.rfind("https://", 0) == 0;
}

}  // namespace

Updater::Updater(UpdaterConfig config) : config_(std::move(config)), worker_(std::make_unique<SerialWorker>()) {}

// Defined here because the header only forward-declares SerialWorker and unique_ptr needs the full
// type to delete it. worker_ is declared last and so destroyed first, while the members its tasks
// use still exist.
Updater::~Updater() = default;

std::string Updater::fetch(const std::string& url, std::uint64_t limit) {
  if (!https(url)) throw UpdateError("Updates are only fetched over HTTPS.");
  ensure_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw UpdateError("The network library could not start.");
  Body body{{}, limit};
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, so they need the same restriction; otherwise a redirect could move the
  // transfer to plain HTTP.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Turns HTTP statuses of 400 and above into errors, so an error page is not taken for a manifest
  // or package.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
  // Gives up after 30 seconds below one byte per second. There is no limit on total time, so a
  // slow but moving download can finish.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // A declared length over the limit is refused before any of the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(h, CURLOPT_USERAGENT, ("DevuverUziz/" + config_.current_version).c_str());
  if (!config_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, config_.ca_file.c_str());
  const CURLcode rc = curl_easy_perform(h);
  // Tested before the general case because a refusal by append_body reaches rc only as a generic
  // write error.
  if (body.too_long || rc == CURLE_FILESIZE_EXCEEDED)
    throw UpdateError("The update download is larger than the " + std::to_string(limit) +
                      " bytes expected; it was stopped.");
  if (rc != CURLE_OK)
    throw UpdateError(std::string("Update download failed: ") + (*error ? error : curl_easy_strerror(rc)));
  // The move is spelled out because bytes is a member of a local, which a plain return would copy.
  return std::move(body.bytes);
}

std::optional<UpdateOffer> Updater::check() {
  if (config_.endpoint.empty() || config_.public_key.empty())
    throw UpdateError("This build has no update channel configured.");
  // With exceptions turned off, bad JSON yields a discarded value, which fails the is_object test
  // below.
  const Json manifest = Json::parse(fetch(config_.endpoint, kMaxManifestBytes), nullptr, false);
  if (!manifest.is_object()) throw UpdateError("The update manifest is not valid JSON.");
  UpdateOffer offer;
  offer.version = text_field(manifest, "version");
  auto order = compare_versions(offer.version, config_.current_version);
  if (!order) throw UpdateError("The update manifest names no valid version.");
  // An equal or older version is no offer, so the updater never downgrades: running 1.3.0, a
  // manifest naming 1.2.9 gives nullopt.
  if (*order <= 0) return std::nullopt;
  const Json* platform = nullptr;
  // Each key is tested first because operator[] on a const Json must not be given a missing key.
  if (manifest.contains("platforms") && manifest["platforms"].is_object() &&
      manifest["platforms"].contains(config_.target))
    platform = &manifest["platforms"][config_.target];
  if (!platform || !platform->is_object()) return std::nullopt;  // nothing built for this system
  offer.url = text_field(*platform, "url");
  offer.signature = text_field(*platform, "signature");
  if (!https(offer.url) || offer.signature.empty())
    throw UpdateError("The update manifest's package entry is incomplete.");
  if (platform->contains("size")) {
    const Json& size = (*platform)["size"];
    // A negative, fractional or quoted size is an error rather than being treated as not given.
    if (!size.is_number_unsigned()) throw UpdateError("The update manifest's package size is not a byte count.");
    offer.size = size.get<std::uint64_t>();
  }
  offer.notes = text_field(manifest, "notes");
  if (auto d = text_field(manifest, "pub_date"); !d.empty()) offer.date = d;
  return offer;
}

void Updater::download_and_install(const UpdateOffer& offer) {
  MinisignKey key;
  try {
    // Parsed before the download, so an unusable key fails without fetching the package.
    key = parse_minisign_key(config_.public_key);
  } catch (const std::invalid_argument& e) {
    throw UpdateError(std::string("This build's update key is unusable: ") + e.what());
  }
  // The manifest's size can only lower the limit: with the default maximum of 512 MiB, a stated
  // 600 MiB still stops at 512. It is an upper bound, not an exact length.
  const std::string package =
      fetch(offer.url, offer.size ? std::min(*offer.size, config_.max_package_bytes) : config_.max_package_bytes);
  // Verified in memory: a refused package never reaches the disk.
  verify_minisign(key, offer.signature,
                  std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  if (config_.installed.empty()) throw UpdateError("The installed program could not be located.");
  replace_file_atomically(config_.installed, package);
}

// Builds the complete new file beside the target, then renames it. Up to the rename the target is
// untouched, and each failure before it removes the temporary file and throws.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  // For /opt/app/prog this gives /opt/app/.prog.update-XXXXXX, whose X's mkstemp overwrites in
  // place. Using the same directory keeps the rename within one filesystem.
  std::string tmpl = (dir / name).string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw UpdateError("The update could not be written: " + std::string(std::strerror(errno)));
  auto abandon = [&](const char* what) {
    // Saved first, because close and unlink may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw UpdateError(std::string("The update could not be ") + what + ": " + reason);
  };
  struct stat st {};
  // Keeps the permission bits of the present file; when it cannot be read, 0755 is used.
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  // write may accept only part of the data, so the loop continues from what was taken and retries
  // when a signal interrupts it.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("written");
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable and writable by its owner only, so the mode must be set. The
  // owner's execute bit is always added: 0644 becomes 0744.
  if (::fchmod(fd, mode | S_IXUSR) != 0) abandon("made executable");
  // Data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd) != 0) abandon("saved");
  ::close(fd);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(tmpl.c_str());
    throw UpdateError("The update could not replace the program: " + reason);
  }
  // Syncing the directory makes the rename itself durable. A failure here is ignored, since the
  // new file is already in place.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Known commands only queue work here and reply from the worker; an unknown one is answered at
// once on the caller's thread.
void Updater::call(std::string_view command, const Json&, Reply reply) {
  if (command == "check") {
    worker_->post([this, reply = std::move(reply)] {
      try {
        auto offer = check();
        {
          std::lock_guard lock(mutex_);
          // Finding nothing newer clears an earlier offer, while a check that throws leaves it as
          // it was.
          pending_ = offer;
        }
        if (!offer) return reply(Outcome::success(nullptr));
        Json out = Json::object();
        out["version"] = offer->version;
        out["currentVersion"] = config_.current_version;
        out["body"] = offer->notes;
        out["date"] = offer->date ? Json(*offer->date) : Json(nullptr);
        reply(Outcome::success(std::move(out)));
      } catch (const std::exception& e) {
        reply(Outcome::failure(e.what()));
      }
    });
    return;
  }
  if (command == "download_and_install") {
    worker_->post([this, reply = std::move(reply)] {
      std::optional<UpdateOffer> offer;
      {
        std::lock_guard lock(mutex_);
        // Copied so that the lock is not held during the download.
        offer = pending_;
      }
      if (!offer) return reply(Outcome::failure("No update has been found to install; check for updates first."));
      try {
        download_and_install(*offer);
        reply(Outcome::success(nullptr));
      } catch (const std::exception& e) {
        reply(Outcome::failure(e.what()));
      }
    });
    return;
  }
  reply(Outcome::failure("unknown updater command: " + std::string(command)));
}

}  // namespace bx::plugins
