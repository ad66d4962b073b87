#include "json/tokenizer.h"

#include <algorithm>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <utf8/checked.h>

namespace orvane::json::detail {
// Selects the reader's own stack below.
struct ReaderStackAllocator {};
}  // namespace orvane::json::detail

// RapidJSON's stack starts out as null pointers and adds to them before its
// first allocation, which is undefined behaviour. The reader gets this stack
// instead: it holds memory from the start and grows without ever shrinking,
// so what a pop hands out stays valid until the next push, as the reader
// expects.
template <>
class rapidjson::internal::Stack<orvane::json::detail::ReaderStackAllocator> {
 public:
  Stack(orvane::json::detail::ReaderStackAllocator*, std::size_t capacity) : bytes_(capacity > 0 ? capacity : 1) {}

  template <typename T>
  T* Push(std::size_t count = 1) {
    const std::size_t at = size_;
    size_ += sizeof(T) * count;
    if (size_ > bytes_.size()) bytes_.resize(std::max(size_, bytes_.size() * 2));
    return reinterpret_cast<T*>(bytes_.data() + at);
  }
  template <typename T>
  T* Pop(std::size_t count) {
    size_ -= sizeof(T) * count;
    return reinterpret_cast<T*>(bytes_.data() + size_);
  }
  template <typename T>
  T* Top() {
    return reinterpret_cast<T*>(bytes_.data() + size_ - sizeof(T));
  }
  void Clear() { size_ = 0; }

 private:
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

namespace orvane::json {
namespace {

using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, detail::ReaderStackAllocator>;

// Iterative: nesting depth costs heap, not stack. Numbers stay as written so
// the typed layer can refuse a sign, a fraction or an exponent.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;

constexpr const char* kBadCodePoint = "invalid unicode code point";

class Collector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Collector> {
 public:
  Collector(const rapidjson::MemoryStream& stream, std::vector<Token>& tokens) : stream_(stream), tokens_(tokens) {}

  bool Null() { return add(TokenKind::kNull, {}, 0); }
  bool Bool(bool value) { return add(TokenKind::kBool, value ? "true" : "false", 0); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return add(TokenKind::kNumber, std::string(text, length), 0);
  }
  bool String(const char* text, rapidjson::SizeType length, bool) { return text_token(TokenKind::kString, text, length); }
  bool Key(const char* text, rapidjson::SizeType length, bool) { return text_token(TokenKind::kKey, text, length); }
  // The reader reports brackets before it consumes them.
  bool StartObject() { return add(TokenKind::kStartObject, {}, 1); }
  bool EndObject(rapidjson::SizeType) { return add(TokenKind::kEndObject, {}, 1); }
  bool StartArray() { return add(TokenKind::kStartArray, {}, 1); }
  bool EndArray(rapidjson::SizeType) { return add(TokenKind::kEndArray, {}, 1); }

  bool refused_code_point() const { return refused_code_point_; }

 private:
  bool add(TokenKind kind, std::string text, std::size_t pending) {
    tokens_.push_back(Token{kind, std::move(text), stream_.Tell() + pending});
    return true;
  }

  // The reader turns a lone "\uDC00"-style escape into bytes that are not
  // UTF-8; such a string cannot be held as text.
  bool text_token(TokenKind kind, const char* text, rapidjson::SizeType length) {
    if (!utf8::is_valid(text, text + length)) {
      refused_code_point_ = true;
      return false;
    }
    return add(kind, std::string(text, length), 0);
  }

  const rapidjson::MemoryStream& stream_;
  std::vector<Token>& tokens_;
  bool refused_code_point_ = false;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string describe_syntax_error(rapidjson::ParseErrorCode code, std::string_view text, std::size_t offset) {
  const bool at_end = offset >= text.size();
  const char here = at_end ? '\0' : text[offset];
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
    case rapidjson::kParseErrorValueInvalid:
      return at_end ? "EOF while parsing a value" : "expected value";
    case rapidjson::kParseErrorObjectMissName:
      return at_end ? "EOF while parsing an object" : "key must be a string";
    case rapidjson::kParseErrorObjectMissColon:
      return at_end ? "EOF while parsing an object" : "expected `:`";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return at_end ? "EOF while parsing an object" : "expected `,` or `}`";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return at_end ? "EOF while parsing a list" : "expected `,` or `]`";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringEscapeInvalid:
      if (at_end) return "EOF while parsing a string";
      if (here == '\\') return "invalid escape";
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return "invalid surrogate pair in hex escape";
    case rapidjson::kParseErrorStringMissQuotationMark:
      return at_end ? "EOF while parsing a string"
                    : "control character (\\u0000-\\u001F) found while parsing a string";
    case rapidjson::kParseErrorStringInvalidEncoding:
      return "invalid UTF-8 in string";
    case rapidjson::kParseErrorNumberTooBig:
      return "number out of range";
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
      return at_end ? "EOF while parsing a value" : "invalid number";
    default:
      return rapidjson::GetParseError_En(code);
  }
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  rapidjson::MemoryStream stream(text.data(), text.size());
  Collector collector(stream, tokens);
  Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, collector);
  if (result.IsError()) {
    const std::size_t offset = result.Offset();
    std::string description = collector.refused_code_point()
                                  ? kBadCodePoint
                                  : describe_syntax_error(result.Code(), text, offset);
    // A string refused by the collector has been read whole.
    const std::size_t read = collector.refused_code_point() ? stream.Tell() : std::min(offset + 1, text.size());
    tokens.push_back(Token{TokenKind::kSyntaxError, std::move(description), read});
    return tokens;
  }
  // The reader stops after the value (and at a NUL byte), so the rest of the
  // text is checked here.
  std::size_t rest = stream.Tell();
  while (rest < text.size() && is_json_space(text[rest])) ++rest;
  if (rest < text.size()) {
    tokens.push_back(Token{TokenKind::kSyntaxError, "trailing characters", rest + 1});
  } else {
    tokens.push_back(Token{TokenKind::kEnd, {}, text.size()});
  }
  return tokens;
}

std::string position_suffix(std::string_view text, std::size_t bytes_read) {
  const std::string_view read = text.substr(0, std::min(bytes_read, text.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t last_break = read.rfind('\n');
  const std::size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace orvane::json
