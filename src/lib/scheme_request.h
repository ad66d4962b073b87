// The handler of the `orvane` scheme. Access rule: any page of the
// application's windows may read any file of the served front end; nothing
// else is reachable through it.
#pragma once

#include "shell/http.h"
#include "shell/scheme.h"

namespace orvane::lib {

inline constexpr const char* SCHEME_NAME = "orvane";

// Serves the request from the active bundle of the registered asset store,
// or from the embedded files. Never fails: every outcome is a response.
shell::HttpResponse serve_asset_request(shell::AppHandle& app, const shell::HttpRequest& request);

// Hands the response of serve_asset_request to the responder unchanged. The
// UI thread answers only what needs no decoding and no file read (embedded
// files decoded before, kept by the handler's EmbeddedFileCache); the rest is
// served on the blocking pool.
void respond_scheme_request(const shell::SchemeRequestContext& ctx, const shell::HttpRequest& request,
                            const shell::Responder& responder);

}  // namespace orvane::lib
