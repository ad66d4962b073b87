// The compiled-in application context. Built once, on the context thread, by
// `context_thread_body`; read-only afterwards. A value that fails to parse
// (a URL, the version, a grant's window pattern) throws ContextBuildError so
// that the context thread ends abnormally; the start-up code catches it in
// that thread and makes it the fatal stop.
#pragma once

#include <concepts>
#include <memory>
#include <stdexcept>
#include <utility>

#include "shell/app_context.h"
#include "shell/embedded_assets.h"

namespace orvane::config {

struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the context around an embedded-file table that it owns already.
shell::AppContext build_app_context_from(std::shared_ptr<const shell::EmbeddedAssets> assets);

// Copies the table record into a heap allocation of its own and builds the
// context around that copy. The record points into static data, so copies
// are cheap; the concrete type is needed to copy it.
template <typename Table>
requires std::derived_from<Table, shell::EmbeddedAssets> && std::copy_constructible<Table> shell::AppContext
build_app_context(const Table& table_record) {
  return build_app_context_from(std::make_shared<const Table>(table_record));
}

// The context thread's body: holds the record moved into the thread and
// returns the built context unchanged.
template <typename Table>
requires std::derived_from<Table, shell::EmbeddedAssets> && std::copy_constructible<Table> shell::AppContext
context_thread_body(Table table_record) {
  return build_app_context(std::as_const(table_record));
}

}  // namespace orvane::config
