// The benches' command lines. A bench takes its own flags ("--name=value")
// out first; Google Benchmark then reads the rest and refuses what it does
// not know, and a bench that does not run it refuses whatever is left.
// --benchmark_repetitions, whoever reads it, is a whole number from 1 up.
// A refused command line ends the bench with exit status 1.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::bench {

inline constexpr const char* REPETITIONS_FLAG = "--benchmark_repetitions";

// "--name=value" with a whole number from `min` to `max`.
struct CountFlag {
  const char* name;  // with its leading "--"
  long long* value;
  long long min;
  long long max;
};

// "--name=value" with a text that is not empty.
struct TextFlag {
  const char* name;
  std::string* value;
};

// The value of `arg` when it is "{name}=value"; null otherwise.
inline const char* flag_value(const char* arg, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

inline bool read_count(const char* name, const char* text, long long min, long long max, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < min || value > max) {
    std::fprintf(stderr, "%s takes a whole number from %lld to %lld, not \"%s\"\n", name, min, max, text);
    return false;
  }
  out = value;
  return true;
}

// Takes the flags in `counts` and `texts` out of argv (argc shrinks) and
// stores their values. False, with the reason on standard error, for a value
// they do not allow or a --benchmark_repetitions that is not at least 1.
inline bool take_flags(int& argc, char** argv, std::initializer_list<CountFlag> counts,
                       std::initializer_list<TextFlag> texts = {}) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    bool taken = false;
    for (const CountFlag& flag : counts) {
      if (const char* value = flag_value(argv[i], flag.name)) {
        if (!read_count(flag.name, value, flag.min, flag.max, *flag.value)) return false;
        taken = true;
      }
    }
    for (const TextFlag& flag : texts) {
      if (const char* value = flag_value(argv[i], flag.name)) {
        if (*value == '\0') {
          std::fprintf(stderr, "%s needs a value\n", flag.name);
          return false;
        }
        *flag.value = value;
        taken = true;
      }
    }
    if (!taken) {
      long long repetitions = 0;
      if (const char* value = flag_value(argv[i], REPETITIONS_FLAG);
          value && !read_count(REPETITIONS_FLAG, value, 1, 100000, repetitions))
        return false;
      argv[kept++] = argv[i];
    }
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  return true;
}

// False, naming them on standard error, when arguments are left after argv[0].
inline bool nothing_left(int argc, char** argv, std::string_view usage) {
  if (argc <= 1) return true;
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
  std::fprintf(stderr, "usage: %s %.*s\n", argv[0], static_cast<int>(usage.size()), usage.data());
  return false;
}

}  // namespace orvane::bench
