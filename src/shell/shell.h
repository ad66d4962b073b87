// Orvane's desktop web-view shell.
//
// Owns the application builder, plugins, shared state, windows and their web
// views, the call channel between pages and native commands (with access
// control of the shell's own command groups), native-to-page events, custom
// URL schemes, the per-window job queue onto the UI thread and restart.
//
// The thread that calls Builder::run becomes the UI thread; set-up hooks,
// scheme handlers and command handlers run there. Resolvers, emit() and
// post_ui_job() may be used from any thread. Only src/shell/gtk/ touches
// GTK or WebKit.
#pragma once

#include "shell/app_context.h"
#include "shell/app_handle.h"
#include "shell/builder.h"
#include "shell/http.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/scheme.h"
#include "shell/state_registry.h"
#include "shell/window.h"
#include "shell/window_config.h"
