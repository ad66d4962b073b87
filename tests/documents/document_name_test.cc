/*
 * Tests how a requested document name is turned into a file name for the document folder, falling
 * back to the document URL's last path segment. The table-driven cases show each thing
 * sanitize_document_name does: characters replaced as map_document_name_chars decides, white space
 * trimmed at both ends, and outer dots removed. They also show a cut to 160 characters that keeps
 * the extension, and a byte cut done by fit_document_name_bytes. Further tests check the limits
 * every result meets and each helper on its own.
 */
#include "documents/document_name.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <optional>
#include <string>

namespace orvane::documents {
namespace {

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

DocumentUrl url_of(std::string_view text) {
  auto url = parse_document_url(text);
  // A URL that fails to parse is reported as a test failure here, and the default DocumentUrl
  // comes back so the case still runs.
  EXPECT_TRUE(url.ok()) << text << ": " << url.error();
  return url.ok() ? *url : DocumentUrl{};
}

struct NameCase {
  const char* label;
  std::optional<std::string> requested;
  std::string url;
  std::string expected;
};

const std::string BASE = "https://orvane.cloud/document/x";
// A 200-letter extension is longer than the 160-character cap all by itself.
const std::string LETTERS_200 = repeat("b", 200);

class SanitizeDocumentName : public ::testing::TestWithParam<NameCase> {};

// The URL matters only when the requested name is absent or blank after trimming. Its last path
// segment is then percent-decoded, invalid bytes become U+FFFD, a backslash splits segments, query
// and fragment are ignored, and a segment that is empty or only dots falls back to "document".
TEST_P(SanitizeDocumentName, GivesTheSafeName) {
  const auto& c = GetParam();
  std::optional<std::string_view> requested;
  // The view points into the case's string, which lives for the whole test.
  if (c.requested) requested = *c.requested;
  EXPECT_EQ(sanitize_document_name(requested, url_of(c.url)), c.expected);
}

// Character cut: 196 letters plus ".pdf" are 200 characters, so the stem drops to 156 and the
// total is 160 with the extension kept. With 155 letters plus " tail.pdf" the stem keeps 156
// characters, so the space stays in and is not trimmed again. Byte cut after it: 170 emoji become
// 160 (640 bytes), then 61 (244 bytes). 200 "ж" become 160 (320 bytes), then 123 (246 bytes). Each
// "Счёт " group is 9 bytes, so 27 groups plus "Сч" fill 247 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeDocumentName,
    ::testing::Values(
        NameCase{"colon_slash_and_outer_spaces", "  Quarterly report: Q1/Q2 .pdf  ", BASE,
                 "Quarterly report- Q1-Q2 .pdf"},
        NameCase{"every_mapped_character", "a\"b*c<d>e?f\\g|h.txt", BASE, "a-b-c-d-e-f-g-h.txt"},
        NameCase{"one_dot", ".", BASE, "document"}, NameCase{"two_dots", "..", BASE, "document"},
        NameCase{"three_dots", "...", BASE, "document"}, NameCase{"trailing_dots", "report...", BASE, "report"},
        NameCase{"leading_dot", ".env", BASE, "env"},
        NameCase{"final_dot_after_extension", "a.tar.gz.", BASE, "a.tar.gz"},
        NameCase{"control_character_before_final_dot", "report\x01.", BASE, "report"},
        NameCase{"inner_tab_becomes_space", "a\tb.pdf", BASE, "a b.pdf"},
        NameCase{"unicode_white_space_trimmed", "\u3000\u2028name.pdf\u00a0\u0085", BASE, "name.pdf"},
        NameCase{"inner_unicode_white_space_and_c1_kept", "a\u0085b\u00a0c\u007f.pdf", BASE,
                 "a\u0085b\u00a0c\u007f.pdf"},
        NameCase{"zero_width_space_is_no_white_space", "\u200bx\u200b", BASE, "\u200bx\u200b"},
        NameCase{"blank_name_takes_url_segment", "  \t ", "https://orvane.cloud/files/Invoice%20001.pdf?x=1",
                 "Invoice 001.pdf"},
        NameCase{"no_name_takes_url_segment", std::nullopt, "https://orvane.cloud/files/Invoice%20001.pdf?x=1#top",
                 "Invoice 001.pdf"},
        NameCase{"url_path_ending_in_slash", std::nullopt, "https://orvane.cloud/files/", "document"},
        NameCase{"url_without_path", std::nullopt, "https://orvane.cloud", "document"},
        NameCase{"url_without_hierarchical_path", std::nullopt, "mailto:someone@example.com", "document"},
        NameCase{"url_segment_with_encoded_slash", std::nullopt, "https://orvane.cloud/a%2Fb.pdf", "a-b.pdf"},
        NameCase{"url_segment_invalid_utf8", std::nullopt, "https://orvane.cloud/%FF%FE.pdf", "\ufffd\ufffd.pdf"},
        NameCase{"url_backslash_separates", std::nullopt, "https://orvane.cloud/dir\\file.pdf", "file.pdf"},
        NameCase{"url_encoded_dot_segment", std::nullopt, "https://orvane.cloud/dir/x.pdf/%2e%2E", "document"},
        NameCase{"url_segment_with_control_byte", std::nullopt, "https://orvane.cloud/a%00b.pdf", "a b.pdf"},
        NameCase{"url_blank_naming_segment", "   ", "https://orvane.cloud/document/   ", "document"},
        NameCase{"long_name_keeps_extension", repeat("a", 196) + ".pdf", BASE, repeat("a", 156) + ".pdf"},
        NameCase{"exactly_160_unchanged", repeat("c", 156) + ".pdf", BASE, repeat("c", 156) + ".pdf"},
        NameCase{"161_without_dot", repeat("d", 161), BASE, repeat("d", 160)},
        NameCase{"extension_of_200_keeps_one_stem_character", "a." + LETTERS_200, BASE, "a." + LETTERS_200},
        NameCase{"cut_leaves_space_before_extension", repeat("e", 155) + " tail.pdf", BASE, repeat("e", 155) + " .pdf"},
        NameCase{"cut_counts_characters_not_bytes", repeat("a", 150) + repeat("\u00e9", 20) + ".pdf", BASE,
                 repeat("a", 150) + repeat("\u00e9", 6) + ".pdf"},
        // 160 characters of four bytes, then cut to fit the file system.
        NameCase{"cut_never_splits_a_four_byte_character", repeat("\U0001F600", 170), BASE, repeat("\U0001F600", 61)},
        NameCase{"bytes_cut_keeps_the_extension", repeat("\u6587", 82) + ".pdf", BASE, repeat("\u6587", 81) + ".pdf"},
        NameCase{"bytes_cut_two_byte_letters", repeat("\u0436", 200), BASE, repeat("\u0436", 123)},
        NameCase{"bytes_cut_inside_a_word", repeat("\u0421\u0447\u0451\u0442 ", 30), BASE,
                 repeat("\u0421\u0447\u0451\u0442 ", 27) + "\u0421\u0447"},
        NameCase{"bytes_cut_reaches_an_overlong_extension", "a." + repeat("x", 253), BASE, "a." + repeat("x", 245)},
        NameCase{"fitting_name_of_247_bytes_unchanged", repeat("\u6587", 81) + ".pdf", BASE,
                 repeat("\u6587", 81) + ".pdf"},
        NameCase{"invalid_utf8_in_requested_name", "bad\xff.pdf", BASE, "bad\ufffd.pdf"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// The character cut never shortens the extension: "a." with 200 letters keeps its single stem
// character, 202 characters in all.
TEST(SanitizeDocumentName, ResultsAreNeverLongerThan160CharactersUnlessTheExtensionIs) {
  auto name = sanitize_document_name(std::string(200, 'x') + ".pdf", url_of(BASE));
  EXPECT_EQ(utf8::distance(name.begin(), name.end()), 160);
  auto long_ext = sanitize_document_name("a." + LETTERS_200, url_of(BASE));
  EXPECT_EQ(utf8::distance(long_ext.begin(), long_ext.end()), 202);
}

// Room for " (9999)" or "-" and a process identifier, and no name above 255 bytes.
TEST(SanitizeDocumentName, EveryNameLeavesRoomForTheLongestSuffixWithin255Bytes) {
  // Each name breaks the byte limit in a different way: three-byte characters, plain ASCII, an
  // extension too long to keep, four-byte characters with an extension, and a two-byte extension.
  const std::string names[] = {repeat("\u6587", 100), repeat("x", 300), "a." + repeat("\u00e9", 300),
                               repeat("\U0001F600", 200) + ".pdf", repeat("\u0436", 158) + ".\u0436"};
  for (const auto& requested : names) {
    const std::string name = sanitize_document_name(requested, url_of(BASE));
    EXPECT_LE(name.size(), MAX_DOCUMENT_NAME_BYTES) << name;
    // " (9999)" is 7 bytes, the longest numbered suffix the path tests produce.
    EXPECT_LE(name.size() + std::string(" (9999)").size(), MAX_FILE_NAME_BYTES);
    // Every cut must end on a character boundary, so the result stays valid UTF-8.
    EXPECT_TRUE(utf8::is_valid(name.begin(), name.end()));
  }
}

TEST(FitDocumentNameBytes, CutsOnlyNamesOverTheLimit) {
  EXPECT_EQ(fit_document_name_bytes("report.pdf"), "report.pdf");
  EXPECT_EQ(fit_document_name_bytes(repeat("x", 247)), repeat("x", 247));
  // 247 bytes fit as they are, and one more byte is cut back to 247.
  EXPECT_EQ(fit_document_name_bytes(repeat("x", 248)), repeat("x", 247));
  // 82 three-byte characters plus ".pdf" are 250 bytes. Dropping one stem character gives 247
  // bytes and keeps the extension.
  EXPECT_EQ(fit_document_name_bytes(repeat("\u6587", 82) + ".pdf"), repeat("\u6587", 81) + ".pdf");
  // A three-byte character is never split: 245 bytes, not 247.
  EXPECT_EQ(fit_document_name_bytes("xy" + repeat("\u6587", 82)), "xy" + repeat("\u6587", 81));
}

struct MapCase {
  char32_t in;
  char32_t out;
};

TEST(MapDocumentNameChars, FollowsTheTable) {
  const MapCase cases[] = {
      {U'\0', U' '}, {U'\t', U' '}, {U'\n', U' '}, {U'\r', U' '},    {0x1f, U' '},     {U' ', U' '},
      {U'"', U'-'},  {U'*', U'-'},  {U'/', U'-'},  {U':', U'-'},     {U'<', U'-'},     {U'>', U'-'},
      {U'?', U'-'},  {U'\\', U'-'}, {U'|', U'-'},  {U'a', U'a'},     {U'.', U'.'},     {0x7f, 0x7f},
      {0x80, 0x80},  {0x85, 0x85},  {0x9f, 0x9f},  {0x3000, 0x3000}, {0xfffd, 0xfffd}, {0x1f600, 0x1f600},
  };
  for (const auto& c : cases) {
    // The code point is printed in hex so that a failing control character can be read.
    EXPECT_EQ(map_document_name_chars(c.in), c.out) << "U+" << std::hex << static_cast<unsigned>(c.in);
  }
}

}  // namespace
}  // namespace orvane::documents
