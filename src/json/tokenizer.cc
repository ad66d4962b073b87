#include "json/tokenizer.h"

#include <algorithm>
#include <utility>
#include <vector>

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

void put_varint(std::string& out, std::size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::size_t get_varint(std::string_view in, std::size_t& at) {
  std::size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

// Records of the compact encoding: the kind, the growth of `end` since the
// last token, then by kind: kBool one byte; kNumber its length (the text is
// read back from the input, where it ends at `end`); kString, kKey and
// kSyntaxError their length and bytes; nothing for the others. Without an
// output the tokens are only checked.
class Collector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Collector> {
 public:
  Collector(const rapidjson::MemoryStream& stream, std::string* out) : stream_(stream), out_(out) {}

  bool Null() { return add(TokenKind::kNull, 0); }
  bool Bool(bool value) { return add(TokenKind::kBool, 0, {}, value ? 1 : 0); }
  bool RawNumber(const char*, rapidjson::SizeType length, bool) { return add(TokenKind::kNumber, 0, {}, length); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return text_token(TokenKind::kString, text, length);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) { return text_token(TokenKind::kKey, text, length); }
  // The reader reports brackets before it consumes them.
  bool StartObject() { return open(TokenKind::kStartObject); }
  bool EndObject(rapidjson::SizeType) { return close(TokenKind::kEndObject); }
  bool StartArray() { return open(TokenKind::kStartArray); }
  bool EndArray(rapidjson::SizeType) { return close(TokenKind::kEndArray); }

  // The final token; `end` as for any token.
  void finish(TokenKind kind, std::string description, std::size_t end) {
    put(kind, end, description, description.size());
    final_ = Token{kind, std::move(description), end};
  }
  const Token& final_token() const { return final_; }

  bool refused_code_point() const { return refused_code_point_; }
  bool too_deep() const { return too_deep_; }

 private:
  bool add(TokenKind kind, std::size_t pending, std::string_view payload = {}, std::size_t length = 0) {
    put(kind, stream_.Tell() + pending, payload, length);
    return true;
  }

  void put(TokenKind kind, std::size_t end, std::string_view payload, std::size_t length) {
    if (out_ == nullptr) return;
    end = std::max(end, last_end_);
    out_->push_back(static_cast<char>(kind));
    put_varint(*out_, end - last_end_);
    last_end_ = end;
    if (kind == TokenKind::kBool) {
      out_->push_back(static_cast<char>(length));
    } else if (kind == TokenKind::kNumber) {
      put_varint(*out_, length);
    } else if (kind == TokenKind::kString || kind == TokenKind::kKey || kind == TokenKind::kSyntaxError) {
      put_varint(*out_, length);
      out_->append(payload);
    }
  }

  bool open(TokenKind kind) {
    if (++depth_ > MAX_DEPTH) {
      too_deep_ = true;
      return false;
    }
    return add(kind, 1);
  }

  bool close(TokenKind kind) {
    --depth_;
    return add(kind, 1);
  }

  // The reader turns a lone "\uDC00"-style escape into bytes that are not
  // UTF-8; such a string cannot be held as text.
  bool text_token(TokenKind kind, const char* text, rapidjson::SizeType length) {
    if (!utf8::is_valid(text, text + length)) {
      refused_code_point_ = true;
      return false;
    }
    return add(kind, 0, std::string_view(text, length), length);
  }

  const rapidjson::MemoryStream& stream_;
  std::string* out_;
  std::size_t last_end_ = 0;
  std::size_t depth_ = 0;
  bool refused_code_point_ = false;
  bool too_deep_ = false;
  Token final_{TokenKind::kEnd, {}, 0};
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string describe_syntax_error(rapidjson::ParseErrorCode code, std::string_view text, std::size_t offset) {
  const bool at_end = offset >= text.size();
  const char here = at_end ? '\0' : text[offset];
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
    case rapidjson::kParseErrorValueInvalid: return at_end ? "EOF while parsing a value" : "expected value";
    case rapidjson::kParseErrorObjectMissName: return at_end ? "EOF while parsing an object" : "key must be a string";
    case rapidjson::kParseErrorObjectMissColon: return at_end ? "EOF while parsing an object" : "expected `:`";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return at_end ? "EOF while parsing an object" : "expected `,` or `}`";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return at_end ? "EOF while parsing a list" : "expected `,` or `]`";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringEscapeInvalid:
      if (at_end) return "EOF while parsing a string";
      if (here == '\\') return "invalid escape";
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: return "invalid surrogate pair in hex escape";
    case rapidjson::kParseErrorStringMissQuotationMark:
      return at_end ? "EOF while parsing a string" : "control character (\\u0000-\\u001F) found while parsing a string";
    case rapidjson::kParseErrorStringInvalidEncoding: return "invalid UTF-8 in string";
    case rapidjson::kParseErrorNumberTooBig: return "number out of range";
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent: return at_end ? "EOF while parsing a value" : "invalid number";
    default: return rapidjson::GetParseError_En(code);
  }
}

// Runs the reader over the whole text and records the final token.
void run(std::string_view text, Collector& collector, rapidjson::MemoryStream& stream) {
  Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, collector);
  if (result.IsError()) {
    const std::size_t offset = result.Offset();
    std::string description = collector.refused_code_point() ? kBadCodePoint
                              : collector.too_deep() ? "nesting deeper than " + std::to_string(MAX_DEPTH) + " levels"
                                                     : describe_syntax_error(result.Code(), text, offset);
    // A string refused by the collector has been read whole.
    const std::size_t read = collector.refused_code_point() ? stream.Tell() : std::min(offset + 1, text.size());
    collector.finish(TokenKind::kSyntaxError, std::move(description), read);
    return;
  }
  // The reader stops after the value (and at a NUL byte), so the rest of the
  // text is checked here.
  std::size_t rest = stream.Tell();
  while (rest < text.size() && is_json_space(text[rest])) ++rest;
  if (rest < text.size()) {
    collector.finish(TokenKind::kSyntaxError, "trailing characters", rest + 1);
  } else {
    collector.finish(TokenKind::kEnd, {}, text.size());
  }
}

}  // namespace

TokenStream::TokenStream(std::string_view text) : text_(text) {
  // Enough for any text but a few brackets, so the buffer rarely moves.
  encoded_.reserve(text.size() + text.size() / 2 + 64);
  rapidjson::MemoryStream stream(text.data(), text.size());
  Collector collector(stream, &encoded_);
  run(text, collector, stream);
}

Token TokenStream::next() {
  std::size_t at = read_;
  Token token{static_cast<TokenKind>(encoded_[at++]), {}, 0};
  token.end = last_end_ + get_varint(encoded_, at);
  switch (token.kind) {
    case TokenKind::kBool: token.text = encoded_[at++] != 0 ? "true" : "false"; break;
    case TokenKind::kNumber: {
      const std::size_t length = get_varint(encoded_, at);
      token.text = std::string(text_.substr(token.end - length, length));
      break;
    }
    case TokenKind::kString:
    case TokenKind::kKey:
    case TokenKind::kSyntaxError: {
      const std::size_t length = get_varint(encoded_, at);
      token.text = encoded_.substr(at, length);
      at += length;
      break;
    }
    default: break;
  }
  // The final token stays in place.
  if (token.kind != TokenKind::kEnd && token.kind != TokenKind::kSyntaxError) {
    read_ = at;
    last_end_ = token.end;
  }
  return token;
}

Status check_well_formed(std::string_view text) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  Collector checker(stream, nullptr);
  run(text, checker, stream);
  const Token& last = checker.final_token();
  if (last.kind == TokenKind::kSyntaxError) return Error{last.text + position_suffix(text, last.end)};
  return {};
}

std::string position_suffix(std::string_view text, std::size_t bytes_read) {
  const std::string_view read = text.substr(0, std::min(bytes_read, text.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t last_break = read.rfind('\n');
  const std::size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace orvane::json
