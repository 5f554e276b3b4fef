// The saved login: sealing, what reads as no login, the file on disk, and how a start resolves
// the login it uses from what was typed and what was saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "async_test.hpp"
#include "rithmic_live/commands.hpp"
#include "rithmic_live/creds.hpp"
#include "rithmic_live/rithmic_creds.hpp"

namespace {

using namespace rithmic_creds;
using rithmic_live::Resolution;
using rithmic_live::TypedLogin;

// A key store held in memory. keep() reports failure through its return value, with nullopt
// meaning success, and a refused key is not stored. find() ignores refuse and returns nothing
// until a key has been kept or set by the test.
class MemoryKeys : public KeyStore {
 public:
  std::optional<std::string> find() override { return key; }
  std::optional<std::string> keep(const std::string& k) override {
    if (refuse) return std::string(kNoKeyring);
    key = k;
    return std::nullopt;
  }
  std::optional<std::string> key;
  bool refuse = false;
};

// The process id separates test runs going on at once, and the counter separates folders within
// one run. The folder is only named here, not created: a test either creates it or leaves that to
// save_to.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("bx-creds-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
  ~TempDir() { std::filesystem::remove_all(path); }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// A file that cannot be opened reads as an empty string, so callers that search for text in it
// need another check that the file exists.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const StoredLogin kLogin{1, "trader", "s3cret-pw", "Rithmic Test", "wss://gw.example:443"};

TEST(SavedLogin, RoundTripsSealedOwnerOnlyAndWithoutTheClearPassword) {
  TempDir dir;
  MemoryKeys keys;
  // Neither level exists yet, so the save has to create the parents too.
  auto folder = dir.path / "nested" / "config";
  ASSERT_EQ(save_to(folder, kLogin, keys), std::nullopt);
  // The store began empty, so this 32-byte key was made and kept by the save itself.
  ASSERT_TRUE(keys.key && keys.key->size() == 32);
  auto bytes = read_all(folder / "rithmic_login");
  // The four-byte file tag stays readable at the front; the user name and password must not be
  // found anywhere in the file.
  EXPECT_EQ(bytes.substr(0, 4), "BXR1");
  EXPECT_EQ(bytes.find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(bytes.find("trader"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "rithmic_login").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_from(folder, keys), kLogin);
  // A second save replaces the file whole, with a fresh nonce, and leaves no temporary file.
  ASSERT_EQ(save_to(folder, kLogin, keys), std::nullopt);
  EXPECT_NE(read_all(folder / "rithmic_login"), bytes);
  // A default-constructed directory_iterator is the end iterator, so this counts the entries: only
  // rithmic_login may be there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  // clear_in gets no key store, so the key is still in keys afterwards. The load that follows
  // finds nothing because the file is gone, not because the key is.
  ASSERT_EQ(clear_in(folder), std::nullopt);
  EXPECT_EQ(load_from(folder, keys), std::nullopt);
  EXPECT_EQ(clear_in(folder), std::nullopt) << "clearing nothing succeeds";
}

// Damage of every listed kind must give an empty result rather than an exception. The first five
// cases fail before any JSON can be read; the others are sealed properly under the right key, so
// it is the record inside that is turned down.
TEST(SavedLogin, EveryDamagedOrForeignFileReadsAsNone) {
  MemoryKeys keys;
  keys.key = std::string(32, 'k');
  auto sealed_json = [&](const std::string& json) { return seal(json, *keys.key); };
  std::string good = seal(to_json_text(kLogin), *keys.key);
  auto flipped = good;
  // Index 20 is well past the four-byte tag, so the file is still recognised and only the sealed
  // content differs.
  flipped[20] ^= 1;
  auto bad_tag = good;
  // Flips one bit in the last byte and leaves everything before it intact.
  bad_tag.back() ^= 0x80;
  auto other_magic = good;
  // Turns BXR1 into BXR2 while the rest would still open under the same key.
  other_magic[3] = '2';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"flipped ciphertext byte", flipped},
      {"wrong authentication tag", bad_tag},
      {"another file tag", other_magic},
      {"too short", "BXR1abc"},
      {"sealed under another key", seal(to_json_text(kLogin), std::string(32, 'x'))},
      {"version 2", sealed_json(R"({"v":2,"user":"trader","password":"p","system_name":"S","url":"wss://a"})")},
      {"empty user", sealed_json(R"({"v":1,"user":"","password":"p","system_name":"S","url":"wss://a"})")},
      {"empty password", sealed_json(R"({"v":1,"user":"u","password":"","system_name":"S","url":"wss://a"})")},
      {"missing url", sealed_json(R"({"v":1,"user":"u","password":"p","system_name":"S"})")},
      {"repeated key", sealed_json(R"({"v":1,"user":"u","user":"w","password":"p","system_name":"S","url":"x"})")},
      {"version as text", sealed_json(R"({"v":"1","user":"u","password":"p","system_name":"S","url":"x"})")},
      {"not JSON", sealed_json("v=1")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path);
    // Written directly instead of through save_to, which could not produce these bytes. Each case
    // has its own folder, so none can read the file of another.
    std::ofstream(dir.path / "rithmic_login", std::ios::binary) << c.bytes;
    EXPECT_EQ(load_from(dir.path, keys), std::nullopt) << c.name;
  }
  // Extra keys are skipped.
  TempDir dir;
  std::filesystem::create_directories(dir.path);
  // This is also the control for the cases above: a record sealed by hand in the same way does
  // load, so their empty results come from their contents.
  std::ofstream(dir.path / "rithmic_login", std::ios::binary)
      << sealed_json(R"({"v":1,"user":"u","password":"p","system_name":"S","url":"wss://a","extra":3})");
  EXPECT_TRUE(load_from(dir.path, keys).has_value());
}

// A good file is already in the folder, so the second store reads none only because it has no key.
// With refuse set it cannot keep a new one either, and save_to passes on the store's own message.
TEST(SavedLogin, WithoutAKeyLoadingReadsNoneAndSavingFailsClearly) {
  TempDir dir;
  MemoryKeys keys;
  ASSERT_EQ(save_to(dir.path, kLogin, keys), std::nullopt);
  MemoryKeys none;
  none.refuse = true;
  EXPECT_EQ(load_from(dir.path, none), std::nullopt);
  EXPECT_EQ(save_to(dir.path, kLogin, none), std::string(kNoKeyring));
}

TEST(SavedLogin, ThePlainRecordIsCompactInKeyOrder) {
  // The exact text pins the key order of the sealed record, where the name is system_name.
  EXPECT_EQ(
      to_json_text(kLogin),
      R"({"v":1,"user":"trader","password":"s3cret-pw","system_name":"Rithmic Test","url":"wss://gw.example:443"})");
  // The status leaves out the password and the version, and spells the system's key systemName.
  // Without a login it keeps the same keys with empty strings, so a reader need not test for
  // missing ones.
  auto status = creds_status(kLogin).dump();
  EXPECT_EQ(status, R"({"saved":true,"user":"trader","systemName":"Rithmic Test","url":"wss://gw.example:443"})");
  EXPECT_EQ(creds_status(std::nullopt).dump(), R"({"saved":false,"user":"","systemName":"","url":""})");
}

// The commands on the app's own folder, with the key in the desktop's Secret Service.
class FolderApp : public testing_support::EventApp {
 public:
  explicit FolderApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path config_dir() const override { return dir_; }

 private:
  std::filesystem::path dir_;
};

TEST(SavedLoginCommands, StatusAndClearOnTheAppFolderWithTheSecretService) {
  TempDir dir;
  FolderApp app(dir.path);
  EXPECT_EQ(rithmic_live::rth_creds_status(app)["saved"], false);
  // Clearing before anything was saved is not an error; the command answers null either way.
  EXPECT_TRUE(rithmic_live::rth_creds_clear(app).is_null());
  // Saving needs a working Secret Service, which a build machine may lack. The skip leaves the
  // test at this point, so the checks below, including those without a folder, do not run there.
  if (auto err = app_save(app, kLogin)) GTEST_SKIP() << "no Secret Service here: " << *err;
  EXPECT_EQ(rithmic_live::rth_creds_status(app).dump(),
            R"({"saved":true,"user":"trader","systemName":"Rithmic Test","url":"wss://gw.example:443"})");
  EXPECT_EQ(read_all(dir.path / "rithmic_login").find("s3cret-pw"), std::string::npos);
  EXPECT_TRUE(rithmic_live::rth_creds_clear(app).is_null());
  EXPECT_EQ(rithmic_live::rth_creds_status(app)["saved"], false);
  // An empty path stands for an app without a config folder. Saving reports this as a returned
  // text, while the clear command throws.
  FolderApp nowhere("");
  EXPECT_EQ(app_save(nowhere, kLogin), std::string(kNoFolder));
  EXPECT_THROW(rithmic_live::rth_creds_clear(nowhere), std::runtime_error);
}

// --- resolve_fresh_creds ----------------------------------------------------------------------

constexpr const char* kTest = "wss://test-gateway.example:443";

// What a case expects. With an error text the other fields are not looked at, so those cases fill
// in only the first. pending means that a login is handed back to be saved, and forget that the
// saved one is to be dropped.
struct Want {
  std::string error;  // empty: resolves
  rithmic_live::Creds creds{};
  bool pending = false;
  bool forget = false;
  std::string pending_system = "";
};

// The typed password picks the branch. If it is not empty, even if only blanks, the login is fresh
// and takes nothing from the saved one: without an address it gets kTest although a saved address
// exists. If it is empty, the saved login supplies the password and whatever else was left blank.
TEST(ResolveFreshCreds, EveryBranchAndText) {
  // The password differs from the typed one, so a result shows which of the two was used.
  const StoredLogin saved{1, "trader", "saved-pw", "Rithmic Test", "wss://gw.example:443"};
  struct Case {
    const char* name;
    TypedLogin typed;
    bool has_saved;
    Want want;
  } cases[] = {
      {"fresh login without an address uses the test gateway",
       {" trader ", "pw", " Rithmic Paper ", std::nullopt, std::nullopt},
       false,
       {"", {"trader", "pw", "Rithmic Paper", kTest}}},
      {"blank address counts as none",
       {"trader", "pw", "S", std::string("   "), std::nullopt},
       false,
       {"", {"trader", "pw", "S", kTest}}},
      {"capital scheme refused",
       {"trader", "pw", "S", std::string("WSS://gw.example"), std::nullopt},
       false,
       {"The Rithmic gateway address must start with wss://."}},
      {"password of blanks is a typed password",
       {"trader", "  ", "S", std::nullopt, std::nullopt},
       true,
       {"", {"trader", "  ", "S", kTest}}},
      {"fresh login needs a user",
       {" ", "pw", "S", std::nullopt, std::nullopt},
       false,
       {"Enter your Rithmic username and password first."}},
      {"fresh login needs a system",
       {"trader", "pw", "", std::nullopt, std::nullopt},
       false,
       {"Pick a Rithmic system first."}},
      {"remember saves a new login",
       {"trader", "pw", "S", std::string("wss://gw.example:443"), true},
       false,
       {"", {"trader", "pw", "S", "wss://gw.example:443"}, true}},
      {"remember with the saved login schedules nothing",
       {"trader", "saved-pw", "Rithmic Test", std::string("wss://gw.example:443"), true},
       true,
       {"", {"trader", "saved-pw", "Rithmic Test", "wss://gw.example:443"}, false}},
      {"remember false with a password forgets",
       {"trader", "pw", "S", std::nullopt, false},
       true,
       {"", {"trader", "pw", "S", kTest}, false, true}},
      {"saved login, user typed with blanks",
       {" trader ", "", "", std::nullopt, std::nullopt},
       true,
       {"", {"trader", "saved-pw", "Rithmic Test", "wss://gw.example:443"}}},
      {"saved login of another user",
       {"other", "", "", std::nullopt, std::nullopt},
       true,
       {"Enter the password for other. The saved Rithmic login is for trader."}},
      {"saved login, new system and remember",
       {"", "", "Rithmic Paper Trading", std::nullopt, true},
       true,
       {"",
        {"trader", "saved-pw", "Rithmic Paper Trading", "wss://gw.example:443"},
        true,
        false,
        "Rithmic Paper Trading"}},
      {"saved login, remember false does not forget",
       {"", "", "", std::nullopt, false},
       true,
       {"", {"trader", "saved-pw", "Rithmic Test", "wss://gw.example:443"}}},
      {"saved login, same host on another path",
       {"", "", "", std::string("wss://GW.example:443/v2"), std::nullopt},
       true,
       {"", {"trader", "saved-pw", "Rithmic Test", "wss://GW.example:443/v2"}}},
      {"saved password never goes to another host",
       {"", "", "", std::string("wss://elsewhere.example"), std::nullopt},
       true,
       {"Enter the password for trader to use the gateway wss://elsewhere.example. The saved Rithmic login is for "
        "wss://gw.example:443."}},
      {"no saved login, user typed",
       {"trader", "", "", std::nullopt, std::nullopt},
       false,
       {"No saved Rithmic login on this computer. Enter your password."}},
      {"nothing at all",
       {"", "", "", std::nullopt, std::nullopt},
       false,
       {"Enter your Rithmic username and password first."}},
  };
  for (const auto& c : cases) {
    auto r = rithmic_live::resolve_fresh_creds(c.typed, c.has_saved ? std::optional(saved) : std::nullopt, kTest);
    if (!c.want.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.name;
      EXPECT_EQ(std::get<std::string>(r), c.want.error) << c.name;
      // Both pw and saved-pw contain this text, so one search shows that no message reveals a
      // password.
      EXPECT_EQ(std::get<std::string>(r).find("pw"), std::string::npos) << c.name;
      continue;
    }
    // The message is built only when the assertion fails, so std::get is not tried on a
    // Resolution.
    ASSERT_TRUE(std::holds_alternative<Resolution>(r)) << c.name << ": " << std::get<std::string>(r);
    const auto& res = std::get<Resolution>(r);
    EXPECT_EQ(res.creds.user, c.want.creds.user) << c.name;
    EXPECT_EQ(res.creds.password, c.want.creds.password) << c.name;
    EXPECT_EQ(res.creds.system_name, c.want.creds.system_name) << c.name;
    EXPECT_EQ(res.creds.url, c.want.creds.url) << c.name;
    EXPECT_EQ(res.pending.has_value(), c.want.pending) << c.name;
    EXPECT_EQ(res.forget, c.want.forget) << c.name;
    if (res.pending) {
      EXPECT_EQ(res.pending->v, 1u);
      // The login to be saved must carry the password that this start uses, also when it came from
      // the saved login.
      EXPECT_EQ(res.pending->password, res.creds.password) << c.name;
      // Only the case that changes the system of a saved login names one here; it checks that the
      // new system is what gets saved.
      if (!c.want.pending_system.empty()) {
        EXPECT_EQ(res.pending->system_name, c.want.pending_system) << c.name;
      }
    }
  }
}

}  // namespace
