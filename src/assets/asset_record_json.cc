/*
 * Converts the asset store's state-file records to and from compact JSON. Encoding builds an
 * ordered object key by key, so the text always lists the keys in the same order. Decoding gives
 * json::read_struct a table of readers, each with a key, a required flag and a target field.
 * read_active nests read_previous for the optional "previous" key. Status failures from the struct
 * reader come back as the Error of the returned Result.
 */
#include "assets/asset_record_json.h"

#include <array>
#include <utility>

#include "json/struct_reader.h"
#include "json/writer.h"

namespace orvane::assets {
namespace {

using json::Decoder;
using json::FieldReader;
using json::into;
using json::OrderedJson;

Status read_previous(Decoder& decoder, PreviousAsset& record) {
  // All three keys are required (true), so a rollback target missing any one of them fails the
  // whole read.
  const std::array<FieldReader, 3> fields{{
      {"generation", true, into(record.generation)},
      {"label", true, into(record.label)},
      {"dir", true, into(record.dir)},
  }};
  return json::read_struct(decoder, "PreviousAsset", fields);
}

Status read_active(Decoder& decoder, ActiveAsset& record) {
  // The nested record is read into a local and assigned only after its read succeeds, so a failed
  // nested read leaves record.previous empty.
  auto read_optional_previous = [&record](Decoder& d) -> Status {
    PreviousAsset previous;
    if (Status read = read_previous(d, previous); !read) return read;
    record.previous = std::move(previous);
    return {};
  };
  const std::array<FieldReader, 5> fields{{
      {"generation", true, into(record.generation)},
      {"label", true, into(record.label)},
      {"dir", true, into(record.dir)},
      {"shellVersion", true, into(record.shell_version)},
      {"previous", false, json::nullable(read_optional_previous)},
  }};
  return json::read_struct(decoder, "ActiveAsset", fields);
}

}  // namespace

Result<std::string> encode_active_asset(const ActiveAsset& record) {
  OrderedJson object = OrderedJson::object();
  object["generation"] = record.generation;
  object["label"] = record.label;
  object["dir"] = record.dir;
  object["shellVersion"] = record.shell_version;
  // Writing null first fixes the key's place after "shellVersion"; assigning the nested object
  // below reuses that place instead of appending a new key.
  object["previous"] = nullptr;
  if (record.previous) {
    OrderedJson previous = OrderedJson::object();
    previous["generation"] = record.previous->generation;
    previous["label"] = record.previous->label;
    previous["dir"] = record.previous->dir;
    object["previous"] = std::move(previous);
  }
  return json::to_compact_text(object);
}

Result<std::string> encode_confirm_asset(const ConfirmAsset& record) {
  OrderedJson object = OrderedJson::object();
  object["generation"] = record.generation;
  return json::to_compact_text(object);
}

Result<ActiveAsset> decode_active_asset(std::string_view text) {
  return json::read_document<ActiveAsset>(text, [](Decoder& decoder) -> Result<ActiveAsset> {
    ActiveAsset record;
    // A Status failure is rewrapped as the Error of the Result, keeping the reader's text.
    if (Status read = read_active(decoder, record); !read) return Error{read.error()};
    return record;
  });
}

Result<ConfirmAsset> decode_confirm_asset(std::string_view text) {
  return json::read_document<ConfirmAsset>(text, [](Decoder& decoder) -> Result<ConfirmAsset> {
    ConfirmAsset record;
    const std::array<FieldReader, 1> fields{{{"generation", true, into(record.generation)}}};
    if (Status read = json::read_struct(decoder, "ConfirmAsset", fields); !read) return Error{read.error()};
    return record;
  });
}

// Keeps generation, label and dir and drops shell_version and previous, so a rollback target never
// carries its own rollback target.
PreviousAsset PreviousAsset::from_active(const ActiveAsset& active) {
  return PreviousAsset{active.generation, active.label, active.dir};
}

}  // namespace orvane::assets
