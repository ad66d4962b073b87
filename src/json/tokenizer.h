// The token stream under the strict record reader. RapidJSON's SAX reader
// checks the RFC 8259 grammar and the UTF-8 of every string; the tokens it
// reports are kept in a compact encoding (at most about one and a half bytes
// per byte of text) so that typed reading can pull them one at a time and
// report problems in the order in which they occur in the text. Nesting is
// limited to MAX_DEPTH levels, so no text can make the reader's memory grow
// with its depth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::json {

// Objects and arrays nested deeper than this are refused.
inline constexpr std::size_t MAX_DEPTH = 128;

enum class TokenKind {
  kNull,
  kBool,
  kNumber,
  kString,
  kKey,
  kStartObject,
  kEndObject,
  kStartArray,
  kEndArray,
  kEnd,          // the value was followed only by white space
  kSyntaxError,  // the text is not well-formed from here on
};

struct Token {
  TokenKind kind;
  // kString / kKey: the unescaped UTF-8 text; kNumber: the number exactly as
  // written; kBool: "true" or "false"; kSyntaxError: the description.
  std::string text;
  // How many bytes of the input had been read when the token was complete
  // (for kSyntaxError: up to and including the offending byte).
  std::size_t end = 0;
};

// Tokens of one JSON value. Only space, tab, CR and LF may surround it. The
// stream always ends with exactly one kEnd or kSyntaxError token, which
// next() keeps answering. The text must outlive the stream.
class TokenStream {
 public:
  explicit TokenStream(std::string_view text);

  Token next();

 private:
  std::string_view text_;
  std::string encoded_;
  std::size_t read_ = 0;
  std::size_t last_end_ = 0;
};

// Succeeds when the text is one well-formed value nested at most MAX_DEPTH
// deep; otherwise the description with its position. Keeps no tokens.
Status check_well_formed(std::string_view text);

// " at line {} column {}" for a position given as bytes read. Columns count
// bytes from 1; column 0 means nothing of the line was read yet.
std::string position_suffix(std::string_view text, std::size_t bytes_read);

}  // namespace orvane::json
