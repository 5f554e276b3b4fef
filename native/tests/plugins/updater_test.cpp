/*
 * Runs the updater end to end against a local HTTPS server and checks which packages it installs,
 * which it refuses, and what is left on disk. The fixture puts an old executable in a temporary
 * folder, serves a new package, and signs manifests with a key made for the test. A test publishes
 * a manifest first, then builds an Updater from config(), then checks, then installs, because the
 * install acts on the offer that the check found. The last tests need no server: they cover
 * version ordering and parsing of the public key.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ostream>

#include <fstream>
#include <sstream>

#include "fake_update_server.hpp"
#include "minisign.hpp"
#include "test_support.hpp"
#include "updater.hpp"
#include "version.hpp"

namespace bx::plugins {
namespace {

using testing::await;
using testing::FakeUpdateServer;
using testing::MinisignSigner;
using testing::TempDir;

const std::string kOld = "#!/bin/sh\necho old build\n";
// The literal is split after \x7f because a hex escape takes in every hex digit that follows, and
// the E of ELF is one. The whole string is 1 + 35 + 4096 = 4132 bytes, which the size limits
// tested below rely on.
const std::string kNew = std::string(
                             "\x7f"
                             "ELF new build with the page inside\n") +
                         std::string(4096, '\x5a');

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted, because directory_iterator gives entries in no fixed order.
std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : server(certs.path()) {
    // The temporary stream closes at the end of this statement, so the old bytes are on disk
    // before the mode is set and before any updater looks at the file.
    std::ofstream(app_dir.path() / "tovrin_zevirov", std::ios::binary) << kOld;
    ::chmod((app_dir.path() / "tovrin_zevirov").c_str(), 0755);
    server.serve("/pkg/tovrin_zevirov-0.3.0", kNew);
  }

  // Puts a manifest at the address that config() uses as its endpoint. The package URL stays the
  // same whatever the version, so a test varies only the version and the signature. Call it before
  // check().
  void publish(const std::string& version, const std::string& signature) {
    Json manifest = {
        {"version", version},
        {"notes", "  Faster profiles.\n"},
        {"pub_date", "2026-11-02T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("/pkg/tovrin_zevirov-0.3.0")}, {"signature", signature}}}}}};
    server.serve("/updates/latest.json", manifest.dump());
  }

  // The key is a parameter so that a test decides whom the updater trusts. The CA file lets the
  // client accept the test server's own certificate.
  UpdaterConfig config(const std::string& key) {
    UpdaterConfig c;
    c.endpoint = server.url("/updates/latest.json");
    c.public_key = key;
    c.current_version = "0.2.9";
    c.installed = app_dir.path() / "tovrin_zevirov";
    c.ca_file = server.ca_file().string();
    return c;
  }

  // The order matters: certs must exist before server, whose constructor takes its path, and
  // members are destroyed in reverse, so the server goes before the folder it was given.
  TempDir certs, app_dir;
  FakeUpdateServer server;
  MinisignSigner signer;
};

TEST_F(UpdaterTest, GoodPackageReplacesTheExecutable) {
  publish("0.3.0", signer.sign(kNew));
  Updater updater(config(signer.public_key()));

  auto checked = await([&](Reply r) { updater.call("check", Json::object(), std::move(r)); });
  ASSERT_TRUE(checked.ok) << checked.error;
  // Comparing the dumped text fixes key names and key order as well as values. It also shows that
  // notes are passed on as body with their leading blanks and newline untouched.
  EXPECT_EQ(
      checked.value.dump(),
      R"({"version":"0.3.0","currentVersion":"0.2.9","body":"  Faster profiles.\n","date":"2026-11-02T10:00:00Z"})");

  auto installed = await([&](Reply r) { updater.call("download_and_install", Json::object(), std::move(r)); });
  ASSERT_TRUE(installed.ok) << installed.error;
  const auto exe = app_dir.path() / "tovrin_zevirov";
  EXPECT_EQ(read_all(exe), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. The replacement has to be executable like the
  // file it replaces, or the app could not start again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // One name in the folder means that no download or backup file stayed behind.
  EXPECT_EQ(listing(app_dir.path()), std::vector<std::string>{"tovrin_zevirov"});
}

// Uses check() and download_and_install() directly instead of call(), so a failure would surface
// as an exception rather than as an Outcome.
TEST_F(UpdaterTest, LegacyUnhashedSignatureIsAlsoAccepted) {
  publish("0.3.0", signer.sign(kNew, /*prehashed=*/false));
  Updater updater(config(signer.public_key()));
  auto offer = updater.check();
  ASSERT_TRUE(offer);
  updater.download_and_install(*offer);
  EXPECT_EQ(read_all(app_dir.path() / "tovrin_zevirov"), kNew);
}

struct Refusal {
  const char* name;
  // A plain function pointer, so the lambdas in the table below must not capture; the signers
  // arrive as arguments because they only exist once the fixture is built.
  std::string (*signature)(const MinisignSigner& ours, const MinisignSigner& other);
  const char* text;
};

// WithParamInterface is used because UpdaterTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class UpdaterRefusalTest : public UpdaterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdaterRefusalTest, RefusedPackageLeavesTheDiskUnchanged) {
  MinisignSigner other;
  publish("0.3.0", GetParam().signature(signer, other));
  Updater updater(config(signer.public_key()));
  // The check succeeds even for a bad signature. The refusal comes at the install, which is the
  // step examined here.
  ASSERT_TRUE(await([&](Reply r) { updater.call("check", Json::object(), std::move(r)); }).ok);

  auto installed = await([&](Reply r) { updater.call("download_and_install", Json::object(), std::move(r)); });
  EXPECT_FALSE(installed.ok);
  EXPECT_EQ(installed.error, GetParam().text);
  EXPECT_EQ(read_all(app_dir.path() / "tovrin_zevirov"), kOld);
  EXPECT_EQ(listing(app_dir.path()), std::vector<std::string>{"tovrin_zevirov"});
}

// Tampered uses the right key over other bytes, while OtherKey signs the right bytes with a key
// that is not configured, so each gets its own message. The last lambda names the tests, and gtest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Signatures, UpdaterRefusalTest,
    ::testing::Values(
        Refusal{"Tampered",
                [](const MinisignSigner& ours, const MinisignSigner&) { return ours.sign(kNew + "tampered"); },
                "The update's signature does not match the download; the update was refused."},
        Refusal{"OtherKey", [](const MinisignSigner&, const MinisignSigner& other) { return other.sign(kNew); },
                "The update is signed with a key this app does not trust."},
        Refusal{"NotASignature", [](const MinisignSigner&, const MinisignSigner&) { return std::string("bm9wZQ=="); },
                "The update's signature is unreadable."}),
    [](const auto& info) { return std::string(info.param.name); });

// A package longer than the manifest's size, or than the limit when it gives none, is not read
// to its end: the download stops and nothing is installed.
TEST_F(UpdaterTest, PackageOverItsSizeIsStopped) {
  struct Case {
    std::optional<std::uint64_t> size;
    std::uint64_t limit;
    bool ok;
  };
  // With 4132 bytes in the package, a size of 4131 stops it although the limit is 1048576, and a
  // limit of 1024 stops it when no size is given. The last two rows are exact fits, which must
  // pass.
  for (const auto& c : std::vector<Case>{{kNew.size() - 1, 1u << 20, false},
                                         {std::nullopt, 1024, false},
                                         {kNew.size(), 1u << 20, true},
                                         {std::nullopt, kNew.size(), true}}) {
    // Each round starts from the old build again, since an accepted case replaces it.
    std::ofstream(app_dir.path() / "tovrin_zevirov", std::ios::binary) << kOld;
    Json entry = {{"url", server.url("/pkg/tovrin_zevirov-0.3.0")}, {"signature", signer.sign(kNew)}};
    if (c.size) entry["size"] = *c.size;
    server.serve("/updates/latest.json", Json({{"version", "0.3.0"}, {"platforms", {{"linux-x86_64", entry}}}}).dump());
    auto cfg = config(signer.public_key());
    cfg.max_package_bytes = c.limit;
    Updater updater(cfg);
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    if (c.ok) {
      updater.download_and_install(*offer);
      EXPECT_EQ(read_all(app_dir.path() / "tovrin_zevirov"), kNew);
      continue;
    }
    // A size in the manifest takes precedence over the limit in the message, so the first case
    // names 4131 and the second 1024.
    const std::uint64_t expected = c.size ? *c.size : c.limit;
    try {
      updater.download_and_install(*offer);
      ADD_FAILURE() << "installed a package over " << expected << " bytes";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), "The update download is larger than the " + std::to_string(expected) +
                                           " bytes expected; it was stopped.");
    }
    EXPECT_EQ(read_all(app_dir.path() / "tovrin_zevirov"), kOld);
  }
}

// The signature is valid each time, so only the version can hold the update back. 0.2.9-rc.1 ranks
// below 0.2.9, and v0.2.9 equals it. The check then answers ok with null, and an install without
// an offer fails.
TEST_F(UpdaterTest, SameOrOlderVersionOffersNothing) {
  for (const char* version : {"0.2.9", "0.2.8", "0.1.12", "0.2.9-rc.1", "v0.2.9"}) {
    publish(version, signer.sign(kNew));
    Updater updater(config(signer.public_key()));
    auto checked = await([&](Reply r) { updater.call("check", Json::object(), std::move(r)); });
    ASSERT_TRUE(checked.ok) << version << ": " << checked.error;
    EXPECT_TRUE(checked.value.is_null()) << version;
    auto install = await([&](Reply r) { updater.call("download_and_install", Json::object(), std::move(r)); });
    EXPECT_FALSE(install.ok) << version;
  }
  EXPECT_EQ(read_all(app_dir.path() / "tovrin_zevirov"), kOld);
}

TEST_F(UpdaterTest, ServerCertificateIsVerified) {
  publish("0.3.0", signer.sign(kNew));
  auto c = config(signer.public_key());
  c.ca_file.clear();  // the system's trust store does not know the test certificate
  Updater updater(c);
  EXPECT_THROW(updater.check(), UpdateError);
  // No request was recorded, so the connection ended before the client asked for the manifest.
  EXPECT_EQ(server.requests(), std::vector<std::string>{});
}

// The version is newer and the signature valid, which leaves the http scheme as the reason. The
// refusal comes from check() already, before a download is tried.
TEST_F(UpdaterTest, PackageOutsideHttpsIsRefused) {
  Json manifest = {
      {"version", "0.3.0"},
      {"platforms", {{"linux-x86_64", {{"url", "http://127.0.0.1:1/pkg"}, {"signature", signer.sign(kNew)}}}}}};
  server.serve("/updates/latest.json", manifest.dump());
  Updater updater(config(signer.public_key()));
  EXPECT_THROW(updater.check(), UpdateError);
}

struct Ordering {
  const char* a;
  const char* b;
  int expected;
};
// gtest finds this operator through the namespace of Ordering and uses it to print the parameter
// when a case fails.
std::ostream& operator<<(std::ostream& os, const Ordering& o) {
  return os << o.a << " vs " << o.b;
}

class VersionOrderTest : public ::testing::TestWithParam<Ordering> {};

TEST_P(VersionOrderTest, ComparesSemanticVersions) {
  // compare_versions returns an optional; an empty one equals no int, so an unparsed version fails
  // here too.
  EXPECT_EQ(compare_versions(GetParam().a, GetParam().b), GetParam().expected);
}

// Numbers compare by value, so 0.2.10 is above 0.2.9 and rc.2 below rc.10. Build metadata after +
// does not count, and a numeric pre-release part ranks below a textual one, which puts alpha above
// 1.
INSTANTIATE_TEST_SUITE_P(Versions, VersionOrderTest,
                         ::testing::Values(Ordering{"0.3.0", "0.2.9", 1}, Ordering{"0.2.10", "0.2.9", 1},
                                           Ordering{"1.0.0", "0.99.99", 1}, Ordering{"0.2.9", "v0.2.9", 0},
                                           Ordering{"0.2.9+build.7", "0.2.9", 0}, Ordering{"0.3.0-rc.1", "0.3.0", -1},
                                           Ordering{"0.3.0-rc.2", "0.3.0-rc.10", -1},
                                           Ordering{"0.3.0-alpha", "0.3.0-1", 1}));

TEST(VersionOrder, NonVersionsDoNotCompare) {
  for (const char* bad : {"", "0.3", "0.3.0.1", "x.y.z", "0.3.0-", "latest"})
    EXPECT_FALSE(compare_versions(bad, "0.2.9").has_value()) << bad;
}

TEST(MinisignKey, ParsesTheConfiguredKeyForm) {
  MinisignSigner signer;
  EXPECT_EQ(signer.public_key().size(), 152u);
  EXPECT_NO_THROW(parse_minisign_key(signer.public_key()));
  // The outer form is right here, but the key line of four characters is too short to hold a key.
  EXPECT_THROW(parse_minisign_key(testing::b64("untrusted comment: x\nAAAA\n")), std::invalid_argument);
}

}  // namespace
}  // namespace bx::plugins
