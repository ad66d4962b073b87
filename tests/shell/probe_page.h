// The page of the command probe, served by the probe's own scheme and, for
// tests of other origins, by a loopback server. probe() tells what the page
// sees of the shell and sends a hand-made message to the call channel; in a
// frame, the page posts that to its parent.
#pragma once

namespace orvane::testing {

inline constexpr const char* PROBE_PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe page</title></head>
<body style="margin:0"><script>
async function probe() {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvaneIpc;
  const out = { origin: location.origin, bridge: typeof window.__ORVANE_BRIDGE__, channel: typeof channel };
  if (!channel) return out;
  try {
    const message = { cmd: 'core:app|version', callback: 1, error: 2, payload: {} };
    const answer = await channel.postMessage(JSON.stringify(message));
    out.answer = { resolved: answer === undefined ? null : answer };
  } catch (e) {
    out.answer = { rejected: typeof e === 'string' ? e : e.message };
  }
  return out;
}
if (window.parent !== window) probe().then((seen) => window.parent.postMessage(seen, '*'));
</script></body></html>)HTML";

}  // namespace orvane::testing
