// Keys and signatures made by the `minisign` tool itself, the peer that signs
// real releases, read and checked by the updater in both signature forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/asset_files.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/minisign_signature.h"
#include "updater/public_key.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;

std::string base64_of_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return testing::base64_of(testing::bytes_of(text.str()));
}

int minisign(const std::string& args) { return std::system(("minisign " + args + " >/dev/null 2>&1").c_str()); }

TEST(MinisignTool, SignaturesInBothFormsVerifyWithTheConfiguredKeyForm) {
  testing::TempDir temp;
  const fs::path pub = temp.path() / "updater.pub";
  const fs::path sec = temp.path() / "updater.key";
  ASSERT_EQ(minisign("-G -W -p '" + pub.string() + "' -s '" + sec.string() + "'"), 0) << "is minisign installed?";
  auto key = decode_public_key(base64_of_file(pub));
  ASSERT_TRUE(key.ok()) << key.error();

  const std::string installer = "installer bytes\n";
  const fs::path message = temp.path() / "installer.bin";
  testing::write_text_file(message, installer);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "default");
    const fs::path sig = temp.path() / (legacy ? "legacy.minisig" : "default.minisig");
    ASSERT_EQ(minisign("-S -s '" + sec.string() + "' -m '" + message.string() + "' -x '" + sig.string() +
                       "' -t 'timestamp:1\tfile:installer.bin\tversion:1.0.5'" + (legacy ? " -l" : "")),
              0);
    auto signature = decode_signature(base64_of_file(sig));
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(trusted_comment_version(signature->trusted_comment), "1.0.5");
    EXPECT_TRUE(verify_minisign(*key, *signature, testing::bytes_of(installer)).ok());
    EXPECT_FALSE(verify_minisign(*key, *signature, testing::bytes_of("installer bytes?\n")).ok());
  }
}

}  // namespace
}  // namespace orvane::updater
