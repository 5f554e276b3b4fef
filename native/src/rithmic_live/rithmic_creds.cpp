/*
 * Keeps one login on disk in encrypted form and reads it back. Saving turns the record into JSON,
 * fetches the key from a KeyStore or creates one on the first save, seals the text and swaps the
 * finished file into place. Loading runs the same steps backwards and answers none as soon as one
 * of them fails, so a caller sees a missing file and an unreadable one alike. The key and the file
 * depend on each other: if the key is lost or replaced, the existing file can no longer be opened.
 * The app_ functions only supply the folder and the Secret Service.
 */
#include "rithmic_live/rithmic_creds.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rithmic_creds {

namespace {

constexpr std::string_view kTag = "BXR1";
// With the 4-byte tag text, the smallest sealed file is 4 + 12 + 16 = 32 bytes, which is an empty
// plaintext. The 32-byte key is stored as 64 hex digits.
constexpr std::size_t kNonce = 12, kMac = 16, kKey = 32;
constexpr const char* kFile = "rithmic_login";

// Frees the cipher context on every way out of seal and open, including the early returns and
// throws.
struct Ctx {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~Ctx() { EVP_CIPHER_CTX_free(c); }
};

// The schema name and the "purpose" attribute together identify the stored key. Changing either
// makes an existing key impossible to find, and with it the saved login impossible to open.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.tovrintraders.devuveruziz.RithmicLoginKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}}};
  return &schema;
}

// The secret is passed to libsecret as a zero-terminated string, and a random key may contain zero
// bytes, hence the hex form.
std::string to_hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7f; a negative char would
  // index outside the digit table.
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Accepts just the lower-case form that to_hex writes: "a5" gives 10 * 16 + 5 = 165. An odd length
// or any other character gives none, while empty input gives an empty string, which find() then
// refuses by its length.
std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
  }
  return out;
}

class SecretServiceKeys : public KeyStore {
 public:
  // An error, a missing entry and a malformed key all come back as none, so the caller cannot tell
  // them apart.
  std::optional<std::string> find() override {
    GError* err = nullptr;
    gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &err, "purpose", "rithmic_login", nullptr);
    if (err) g_error_free(err);
    if (!text) return std::nullopt;
    auto key = from_hex(text);
    secret_password_free(text);
    if (!key || key->size() != kKey) return std::nullopt;
    return key;
  }
  // Storing under the same attributes replaces the earlier key. The detail of a libsecret error is
  // dropped in favour of the general keyring text.
  std::optional<std::string> keep(const std::string& key) override {
    GError* err = nullptr;
    std::string hex = to_hex(key);
    gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT,
                                             "DevuverUziz: key of the saved Rithmic login", hex.c_str(), nullptr, &err,
                                             "purpose", "rithmic_login", nullptr);
    if (err) g_error_free(err);
    if (!ok) return std::string(kNoKeyring);
    return std::nullopt;
  }
};

std::string system_text(int e) {
  return std::strerror(e);
}

}  // namespace

KeyStore& secret_service() {
  static SecretServiceKeys keys;
  return keys;
}

std::string to_json_text(const StoredLogin& l) {
  webview::Json j;
  j["v"] = l.v;
  j["user"] = l.user;
  j["password"] = l.password;
  j["system_name"] = l.system_name;
  j["url"] = l.url;
  return j.dump();
}

std::optional<StoredLogin> from_json_text(std::string_view text) {
  // Each of the five keys exactly once: a repeated key is read by a strict pass over the tokens.
  webview::Json j = webview::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  int seen[5] = {0, 0, 0, 0, 0};
  const char* names[5] = {"v", "user", "password", "system_name", "url"};
  webview::Json::parser_callback_t count = [&](int depth, webview::Json::parse_event_t ev, webview::Json& key) {
    // Depth 1 limits the count to keys of the outermost object; a "user" inside a nested value
    // does not count. Unknown keys are ignored.
    if (depth == 1 && ev == webview::Json::parse_event_t::key)
      for (int i = 0; i < 5; ++i)
        if (key == names[i]) ++seen[i];
    return true;
  };
  [[maybe_unused]] const auto counted = webview::Json::parse(text, count, false);
  for (int n : seen)
    if (n != 1) return std::nullopt;
  if (!j["v"].is_number_unsigned() && !j["v"].is_number_integer()) return std::nullopt;
  for (int i = 1; i < 5; ++i)
    if (!j[names[i]].is_string()) return std::nullopt;
  auto v = j["v"].get<std::int64_t>();
  StoredLogin l;
  // A version outside 32 bits becomes 0, which load_from refuses. A plain cast would turn
  // 4294967297 into 1 and let it pass as the current version.
  l.v = v < 0 || v > 0xffffffffLL ? 0 : std::uint32_t(v);
  l.user = j["user"];
  l.password = j["password"];
  l.system_name = j["system_name"];
  l.url = j["url"];
  return l;
}

// The key must hold 32 bytes, since the cipher reads that many from the pointer. Each call draws a
// new nonce, because GCM loses its protection when a nonce repeats under one key. A 10-byte text
// gives 4 + 12 + 10 + 16 = 42 bytes.
std::string seal(std::string_view plain, const std::string& key) {
  std::string out(kTag);
  unsigned char nonce[kNonce];
  if (RAND_bytes(nonce, kNonce) != 1) throw std::runtime_error("no random bytes for the nonce");
  out.append(reinterpret_cast<char*>(nonce), kNonce);
  Ctx ctx;
  int len = 0;
  std::string body(plain.size(), '\0');
  // The first update has no output buffer, which feeds the tag text in as associated data; it has
  // to come before the body. GCM output is as long as its input, so body needs no padding room and
  // the final step writes nothing.
  if (EVP_EncryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nonce) != 1 ||
      EVP_EncryptUpdate(ctx.c, nullptr, &len, reinterpret_cast<const unsigned char*>(kTag.data()), int(kTag.size())) !=
          1 ||
      EVP_EncryptUpdate(ctx.c, reinterpret_cast<unsigned char*>(body.data()), &len,
                        reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.c, nullptr, &len) != 1)
    throw std::runtime_error("sealing failed");
  unsigned char mac[kMac];
  // The authentication tag exists only after the final step has run.
  EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_GET_TAG, kMac, mac);
  out += body;
  out.append(reinterpret_cast<char*>(mac), kMac);
  return out;
}

// Reverses seal. A wrong key, a changed byte, a foreign header and a cut-off file all give none.
std::optional<std::string> open(std::string_view sealed, const std::string& key) {
  // The length test must come before the slicing below, where a shorter input would make the
  // unsigned subtraction for the body wrap around.
  if (key.size() != kKey || sealed.size() < kTag.size() + kNonce + kMac || sealed.substr(0, kTag.size()) != kTag)
    return std::nullopt;
  auto nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kTag.size());
  std::string_view body = sealed.substr(kTag.size() + kNonce, sealed.size() - kTag.size() - kNonce - kMac);
  std::string mac(sealed.substr(sealed.size() - kMac));
  Ctx ctx;
  int len = 0;
  std::string plain(body.size(), '\0');
  // The update already writes plaintext, but it is unverified until the final step compares the
  // tag set just before. That is why plain is returned only after the whole chain has succeeded.
  if (EVP_DecryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nonce) != 1 ||
      EVP_DecryptUpdate(ctx.c, nullptr, &len, reinterpret_cast<const unsigned char*>(kTag.data()), int(kTag.size())) !=
          1 ||
      EVP_DecryptUpdate(ctx.c, reinterpret_cast<unsigned char*>(plain.data()), &len,
                        reinterpret_cast<const unsigned char*>(body.data()), int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_TAG, kMac, mac.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.c, nullptr, &len) != 1)
    return std::nullopt;
  return plain;
}

std::optional<StoredLogin> load_from(const std::filesystem::path& dir, KeyStore& keys) {
  std::ifstream in(dir / kFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // The key is asked for only once the file has been read, so a computer without a saved login
  // never touches the keyring here.
  auto key = keys.find();
  if (!key) return std::nullopt;
  auto plain = open(bytes.str(), *key);
  if (!plain) return std::nullopt;
  auto l = from_json_text(*plain);
  if (!l || l->v != 1 || l->user.empty() || l->password.empty()) return std::nullopt;
  return l;
}

// The key handling and sealing come before the temporary file is created, so a failure there
// leaves the folder's previous login as it was.
std::optional<std::string> save_to(const std::filesystem::path& dir, const StoredLogin& login, KeyStore& keys) {
  std::string plain = to_json_text(login);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec.message();
  auto key = keys.find();
  if (!key) {
    std::string fresh(kKey, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), int(kKey)) != 1) return std::string(kNoKeyring);
    if (auto err = keys.keep(fresh)) return err;
    // Reads the new key back before using it. If the store did not really keep it, the sealed file
    // could never be opened again.
    key = keys.find();
    if (!key || *key != fresh) return std::string(kNoKeyring);
  }
  std::string sealed = seal(plain, *key);
  // Written beside the file with owner-only access, then renamed over it: never half a file.
  std::string tmp = (dir / (std::string(kFile) + ".XXXXXX")).string();
  int fd = mkstemp(tmp.data());
  if (fd < 0) return system_text(errno);
  fchmod(fd, 0600);
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop continues from done, and an interrupted
  // call is simply repeated.
  while (done < sealed.size()) {
    ssize_t n = ::write(fd, sealed.data() + done, sealed.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is copied first because close and unlink may overwrite it.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return system_text(e);
    }
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return system_text(e);
  }
  if (std::rename(tmp.c_str(), (dir / kFile).c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return system_text(e);
  }
  return std::nullopt;
}

// A file that is already gone counts as success. The key stays in the key store and the next save
// uses it again.
std::optional<std::string> clear_in(const std::filesystem::path& dir) {
  if (::unlink((dir / kFile).c_str()) != 0 && errno != ENOENT) return system_text(errno);
  return std::nullopt;
}

// An exception and an empty path are both reported as none; app_load then finds no login, while
// app_save and app_clear answer kNoFolder.
std::optional<std::filesystem::path> app_dir(webview::AppHandle& app) {
  try {
    auto d = app.config_dir();
    if (d.empty()) return std::nullopt;
    return d;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<StoredLogin> app_load(webview::AppHandle& app) {
  auto d = app_dir(app);
  if (!d) return std::nullopt;
  return load_from(*d, secret_service());
}

std::optional<std::string> app_save(webview::AppHandle& app, const StoredLogin& login) {
  auto d = app_dir(app);
  if (!d) return std::string(kNoFolder);
  return save_to(*d, login, secret_service());
}

std::optional<std::string> app_clear(webview::AppHandle& app) {
  auto d = app_dir(app);
  if (!d) return std::string(kNoFolder);
  return clear_in(*d);
}

// Without a login the text fields are empty strings rather than absent, so the reply has the same
// keys in both cases.
webview::Json creds_status(const std::optional<StoredLogin>& l) {
  webview::Json j;
  j["saved"] = l.has_value();
  j["user"] = l ? l->user : "";
  j["systemName"] = l ? l->system_name : "";
  j["url"] = l ? l->url : "";
  return j;
}

}  // namespace rithmic_creds
