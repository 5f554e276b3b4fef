/*
 * Saves, looks up and clears one secret through libsecret's blocking calls. The three functions
 * use the same schema and the same service attribute, so they address the same keyring item. A
 * GError from a call is owned by a unique_ptr and its message becomes the text of a KeyStoreError.
 */
#include "databento/key_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace databento {
namespace {

const SecretSchema* key_schema() {
  // The null attribute name ends the list. Changing the schema name or the attribute would make
  // keys stored earlier unfindable.
  static const SecretSchema schema = {
      "com.tovrintraders.devuveruziz.DatabentoKey",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kService = "databento";

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// Covers a call that reports failure without setting an error.
std::string message_of(GError* e) {
  return e && e->message ? e->message : "the keyring did not answer";
}

}  // namespace

void save_key(std::string_view key) {
  if (key.empty()) throw KeyStoreError("Could not save the Databento key in the system keyring: the key is empty.");
  GError* raw = nullptr;
  // A string_view need not end in a null character, which the C call requires.
  std::string value(key);
  gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "DevuverUziz Databento API key",
                                           value.c_str(), nullptr, &raw, "service", kService, nullptr);
  std::unique_ptr<GError, ErrorFree> error(raw);
  // The copy of the key is wiped before it is freed.
  std::fill(value.begin(), value.end(), '\0');
  if (!ok || error)
    throw KeyStoreError("Could not save the Databento key in the system keyring: " + message_of(error.get()));
}

std::optional<std::string> read_key() {
  GError* raw = nullptr;
  gchar* found = secret_password_lookup_sync(key_schema(), nullptr, &raw, "service", kService, nullptr);
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (error) {
    if (found) secret_password_free(found);
    throw KeyStoreError("Could not read the Databento key from the system keyring: " + message_of(error.get()));
  }
  // A null result without an error means that no key is stored, so the error has to be tested
  // first.
  if (!found) return std::nullopt;
  std::string key(found);
  secret_password_free(found);
  return key;
}

void remove_key() {
  GError* raw = nullptr;
  // The returned flag is also false when nothing matched, so only the error decides whether
  // removal failed.
  secret_password_clear_sync(key_schema(), nullptr, &raw, "service", kService, nullptr);
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (error)
    throw KeyStoreError("Could not remove the Databento key from the system keyring: " + message_of(error.get()));
}

}  // namespace databento
