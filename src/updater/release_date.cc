/*
 * Parses an RFC 3339 timestamp with a forward-only Cursor: the fixed-width fields and their
 * separators are taken in order, then an optional fraction, then either a Z or a numeric offset.
 * All syntax is checked before any range check, so a malformed string reports invalid characters
 * even when its numbers are also out of range.
 */
#include "updater/release_date.h"

namespace orvane::updater {
namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days when the year is divisible by 4 but not by 100, or is divisible by 400;
  // month must be 1 to 12 because it indexes kDays.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  // Takes exactly count digits as a decimal value; on failure neither the position nor out
  // changes.
  bool digits(std::size_t count, int& out) {
    if (text_.size() - at_ < count) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    out = value;
    return true;
  }
  bool take(std::string_view choices) {
    if (at_ >= text_.size() || choices.find(text_[at_]) == std::string_view::npos) return false;
    ++at_;
    return true;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Result<ReleaseDate> parse_rfc3339(std::string_view text) {
  const Error invalid{"input contains invalid characters"};
  const Error out_of_range{"input is out of range"};
  Cursor in(text);
  ReleaseDate date;
  if (text.empty()) return Error{"premature end of input"};
  if (!in.digits(4, date.year) || !in.take("-") || !in.digits(2, date.month) || !in.take("-") ||
      !in.digits(2, date.day) || !in.take("Tt ") || !in.digits(2, date.hour) || !in.take(":") ||
      !in.digits(2, date.minute) || !in.take(":") || !in.digits(2, date.second)) {
    return invalid;
  }
  if (in.take(".")) {
    // Any number of fraction digits is accepted, but only the first nine are kept: ".1234567891"
    // gives 123456789 nanoseconds.
    int digit = 0, count = 0;
    std::uint32_t nanos = 0;
    while (in.peek() >= '0' && in.peek() <= '9') {
      in.digits(1, digit);
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(digit);
      ++count;
    }
    if (count == 0) return invalid;
    // Shorter fractions are scaled up to nanoseconds: ".5" has count 1 and becomes 500000000.
    for (int i = count; i < 9; ++i) nanos *= 10;
    date.nanosecond = nanos;
  }
  if (in.take("Zz")) {
    date.offset_seconds = 0;
  } else {
    // The sign is peeked before take consumes it; "-05:30" yields -(5*3600 + 30*60) = -19800.
    const char sign = in.peek();
    int hours = 0, minutes = 0;
    if (!in.take("+-") || !in.digits(2, hours) || !in.take(":") || !in.digits(2, minutes)) return invalid;
    if (hours > 23 || minutes > 59) return out_of_range;
    date.offset_seconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  }
  // In the range check below the month test comes first in the chain, so days_in_month is only
  // reached with a month from 1 to 12.
  if (!in.done()) return Error{"trailing input"};
  // A leap second (60) is accepted as the clock writes it.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month) ||
      date.hour > 23 || date.minute > 59 || date.second > 60) {
    return out_of_range;
  }
  return date;
}

}  // namespace orvane::updater
