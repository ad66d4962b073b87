/*
 * Tests the path helpers behind document files: taking a path's file name, extension and stem,
 * picking a free name in a folder, and building temporary and numbered candidate names.
 * unique_document_path is checked against real folders, so each case first sets up its entries on
 * disk. The candidate tests show how numbered names are formed, from " (2)" up to a name that
 * carries the process identifier.
 */
#include "documents/document_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

struct TermsCase {
  std::string path;
  std::optional<std::string> file_name;
  std::optional<std::string> extension;  // of the file name
  std::string stem;                      // of the file name, when there is one
};

TEST(DocumentPathTerms, FileNameExtensionAndStem) {
  // "report." has an empty extension, while "README" has none, and "..." splits into stem ".." and
  // an empty extension. A trailing "." or "/" gives the name before it, while ".", ".." and "/"
  // have no file name at all.
  const TermsCase cases[] = {
      {"report.pdf", "report.pdf", "pdf", "report"},
      {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
      {"README", "README", std::nullopt, "README"},
      {".profile", ".profile", std::nullopt, ".profile"},
      {"report.", "report.", "", "report"},
      {"...", "...", "", ".."},
      {"a/.", "a", std::nullopt, "a"},
      {"dir/x.pdf/", "x.pdf", "pdf", "x"},
      {"/tmp/a.b/c", "c", std::nullopt, "c"},
      {".", std::nullopt, std::nullopt, ""},
      {"a/..", std::nullopt, std::nullopt, ""},
      {"/", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto name = path_file_name(c.path);
    EXPECT_EQ(name, c.file_name);
    // A path with no file name has no stem or extension to check.
    if (!name) continue;
    EXPECT_EQ(file_name_extension(*name), c.extension);
    EXPECT_EQ(file_name_stem(*name), c.stem);
  }
  // ".." has no extension, even though "..." has an empty one.
  EXPECT_EQ(file_name_extension(".."), std::nullopt);
}

class UniqueDocumentPath : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_.path() / name) << "x"; }
  std::filesystem::path in_dir(const std::string& name) const { return dir_.path() / name; }

  testing::TempDir dir_;
};

TEST_F(UniqueDocumentPath, NumbersTakenNames) {
  struct Case {
    std::vector<std::string> present;
    std::string name;
    std::string expected;
  };
  // The first free number from 2 upward is chosen, so a gap at 2 is used even when 3 is taken. The
  // number goes before the last extension, or after the stem of a name that ends in a dot.
  const Case cases[] = {
      {{}, "report.pdf", "report.pdf"},
      {{"report.pdf"}, "report.pdf", "report (2).pdf"},
      {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (3).pdf"},
      {{"report.pdf", "report (3).pdf"}, "report.pdf", "report (2).pdf"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
      {{"README"}, "README", "README (2)"},
      {{".profile"}, ".profile", ".profile (2)"},
      {{"note."}, "note.", "note (2)."},
  };
  for (const auto& c : cases) {
    // Each case gets its own fresh folder, so one case's files cannot affect another.
    testing::TempDir fresh;
    for (const auto& name : c.present) std::ofstream(fresh.path() / name) << "x";
    EXPECT_EQ(unique_document_path(fresh.path(), c.name), fresh.path() / c.expected) << c.name;
  }
}

TEST_F(UniqueDocumentPath, AFolderOrADanglingLinkTakesTheName) {
  std::filesystem::create_directory(in_dir("sub.pdf"));
  std::filesystem::create_symlink(in_dir("missing-target"), in_dir("link.pdf"));
  // Any entry at the path takes the name, folder or dangling link alike, so each gets " (2)".
  EXPECT_EQ(unique_document_path(dir_.path(), "sub.pdf"), in_dir("sub (2).pdf"));
  EXPECT_EQ(unique_document_path(dir_.path(), "link.pdf"), in_dir("link (2).pdf"));
}

// Only "no entry" is asked for: a lookup that fails for another reason does not
// make the search go on.
TEST_F(UniqueDocumentPath, AnEntryThatCannotBeLookedUpCountsAsFree) {
  touch("plain-file");
  // Looking up a name inside a regular file fails with an error other than "no entry", so the
  // first candidate comes back unchanged.
  EXPECT_EQ(unique_document_path(in_dir("plain-file"), "x.pdf"), in_dir("plain-file") / "x.pdf");  // not a folder
  const std::string too_long(300, 'n');
  // A 300-byte name fails its lookup as too long and is returned unnumbered.
  EXPECT_EQ(unique_document_path(dir_.path(), too_long), in_dir(too_long));
}

TEST_F(UniqueDocumentPath, NumberedNamesOfANameWithSeparatorsLieInTheFolderItself) {
  std::filesystem::create_directory(in_dir("sub"));
  touch("sub/page.pdf");
  EXPECT_EQ(unique_document_path(dir_.path(), "sub/new.pdf"), in_dir("sub/new.pdf"));
  // A taken name that contains separators is numbered by its file name alone, so "page (2).pdf"
  // goes in the top folder, not in "sub".
  EXPECT_EQ(unique_document_path(dir_.path(), "sub/page.pdf"), in_dir("page (2).pdf"));
  EXPECT_EQ(unique_document_path(dir_.path(), "sub"), in_dir("sub (2)"));
}

TEST_F(UniqueDocumentPath, ANameWithoutFileNameNumbersTheFallbackStem) {
  // "." has no file name, so the numbered candidate uses the stem "document".
  EXPECT_EQ(unique_document_path(dir_.path(), "."), in_dir("document (2)"));
}

TEST_F(UniqueDocumentPath, AllNumberedNamesTakenGivesTheProcessIdName) {
  touch("report.pdf");
  // Creates every numbered name from 2 to 9999, so no numbered candidate is free.
  for (int n = 2; n <= 9999; ++n) touch("report (" + std::to_string(n) + ").pdf");
  EXPECT_EQ(unique_document_path(dir_.path(), "report.pdf"), in_dir("report-" + std::to_string(::getpid()) + ".pdf"));
  std::filesystem::remove(in_dir("report (9999).pdf"));
  // Freeing 9999 makes the search pick it again, so 9999 is the last number tried before the
  // process identifier.
  EXPECT_EQ(unique_document_path(dir_.path(), "report.pdf"), in_dir("report (9999).pdf"));
}

TEST(TemporaryEntryName, IsHiddenUniqueAndWithin255Bytes) {
  // The entry is "." + name + "." + token + ".part", so the leading dot hides it.
  EXPECT_EQ(temporary_entry_name("x.pdf", "k3j9a0zq"), ".x.pdf.k3j9a0zq.part");
  EXPECT_EQ(temporary_entry_name("report (2).pdf", "u"), ".report (2).pdf.u.part");
  const std::string long_ascii(247, 'n');
  // A 247-byte name leaves no room, so it is cut to 240 bytes: 1 + 240 + 1 + 8 + 5 = 255.
  EXPECT_EQ(temporary_entry_name(long_ascii, "k3j9a0zq"), "." + std::string(240, 'n') + ".k3j9a0zq.part");
  // Cut at a character boundary: 80 three-byte characters are 240 bytes, 81 would be 243.
  std::string wide;
  for (int i = 0; i < 82; ++i) wide += "\u6587";
  const std::string cut = temporary_entry_name(wide, "k3j9a0zq");
  EXPECT_EQ(cut, "." + wide.substr(0, 240) + ".k3j9a0zq.part");
  EXPECT_EQ(cut.size(), 255u);
}

TEST(DocumentNameCandidate, NumbersTheStemAndEndsWithTheProcessId) {
  EXPECT_EQ(document_name_candidate("report.pdf", 1), "report.pdf");
  EXPECT_EQ(document_name_candidate("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(document_name_candidate("archive.tar.gz", 9999), "archive.tar (9999).gz");
  EXPECT_EQ(document_name_candidate("README", 3), "README (3)");
  // The last index gives the process identifier form instead of a number.
  EXPECT_EQ(document_name_candidate("report.pdf", LAST_NAME_INDEX), "report-" + std::to_string(::getpid()) + ".pdf");
}

}  // namespace
}  // namespace orvane::documents
