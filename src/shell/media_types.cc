/*
 * Finds a file extension's media type by scanning a fixed table in order and comparing letters
 * without regard to case. media_type_or_fallback puts a fixed type in place of a failed lookup, so
 * its caller always gets a type.
 */
#include "shell/media_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace orvane::shell {
namespace {

// Extension → media type. An extension may appear more than once; the first
// row wins. Front-end types first, then common document, image, audio,
// video, font and archive types.
constexpr std::array<std::pair<std::string_view, std::string_view>, 88> MEDIA_TYPES = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"cjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"xml", "text/xml"},
    {"xml", "application/xml"},
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"log", "text/plain"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"md", "text/markdown"},
    {"markdown", "text/markdown"},
    {"ics", "text/calendar"},
    {"vcf", "text/vcard"},
    {"xhtml", "application/xhtml+xml"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"rtf", "application/rtf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tgz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"7z", "application/x-7z-compressed"},
    {"rar", "application/vnd.rar"},
    {"bz2", "application/x-bzip2"},
    {"xz", "application/x-xz"},
    {"br", "application/x-brotli"},
    {"bin", "application/octet-stream"},
    {"exe", "application/octet-stream"},
    {"msi", "application/x-msdownload"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"epub", "application/epub+zip"},
    {"rss", "application/rss+xml"},
    {"atom", "application/atom+xml"},
    {"jsonld", "application/ld+json"},
    {"yaml", "application/yaml"},
    {"yml", "application/yaml"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"cur", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"apng", "image/apng"},
    {"heic", "image/heic"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"eot", "application/vnd.ms-fontobject"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/opus"},
    {"m4a", "audio/mp4"},
    {"aac", "audio/aac"},
    {"flac", "audio/flac"},
    {"weba", "audio/webm"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"mpeg", "video/mpeg"},
}};

// Sizes are compared first, which also keeps std::equal from reading past the end of b; the bytes
// are then folded one at a time with std::tolower.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast is needed because std::tolower takes an int that must fit in an unsigned
           // char or be EOF; a byte above 0x7F held in a signed char would otherwise be negative.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Linear scan in table order, so for a repeated extension the earlier row wins: "xml" yields
// "text/xml", not "application/xml". "PNG" matches "png" and yields "image/png". The extension
// must come without its dot, so ".png" and "tar.gz" find nothing; since no row is empty, an empty
// extension finds nothing either.
std::optional<std::string_view> lookup_media_type(std::string_view extension) {
  for (const auto& [ext, type] : MEDIA_TYPES) {
    if (equals_ignoring_case(ext, extension)) return type;
  }
  return std::nullopt;
}

// "xyz" finds no row and yields "application/octet-stream", the same text that "bin" and "exe" get
// from the table itself.
std::string_view media_type_or_fallback(std::string_view extension) {
  return lookup_media_type(extension).value_or(FALLBACK_MEDIA_TYPE);
}

}  // namespace orvane::shell
