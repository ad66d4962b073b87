// orvane_embed: turns a folder of front-end files into a compiled-in table.
//
//   orvane_embed --folder DIR --out DIR --name NAME --symbols PREFIX [--quality N]
//
// Writes OUT/NAME.S, OUT/NAME.cc and OUT/streams/. Exits non-zero with one line
// on standard error when anything fails.
#include <cstdio>
#include <map>
#include <string>

#include "table_model.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> args = {{"--quality", "11"}};
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--folder", "--out", "--name", "--symbols"}) {
    if (!args.count(required)) {
      std::fprintf(stderr, "orvane_embed: missing %s\n", required);
      return 2;
    }
  }
  int quality = 0;
  try {
    quality = std::stoi(args["--quality"]);
  } catch (const std::exception&) {
    quality = -1;
  }
  if (quality < 0 || quality > 11) {
    std::fprintf(stderr, "orvane_embed: --quality must be 0 to 11\n");
    return 2;
  }

  auto model = orvane::embed::collect_folder(args["--folder"]);
  orvane::Status status =
      model ? orvane::embed::compress_streams(*model, quality) : orvane::Status(orvane::make_error(model.error()));
  if (status) status = orvane::embed::write_table(*model, args["--out"], args["--name"], args["--symbols"]);
  if (!status) {
    std::fprintf(stderr, "orvane_embed: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}
