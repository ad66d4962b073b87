// Path arithmetic on POSIX path texts, purely lexical: nothing here looks at
// the file system, and ".." is taken away with the name before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell::path_arith {

// "." and empty names dropped, ".." applied, no separator at the end; an
// empty result is "." (relative) or "/" (absolute). "" gives ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/" and normalised; none gives ".".
std::string join(const std::vector<std::string>& parts);
// The parts applied from `cwd` (absolute) one after the other, an absolute
// part replacing what came before; always an absolute, normalised path.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// Everything before the last name: "." when there is none, "/" at the root.
std::string dirname(std::string_view path);
// The last name, without a trailing "/"; `suffix` taken off its end unless
// that would leave nothing.
std::string basename(std::string_view path, std::string_view suffix = {});
// The last name's extension with its dot ("a.tar.gz" gives ".gz"), or ""
// when it has none or only a leading dot (".profile").
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace orvane::shell::path_arith
