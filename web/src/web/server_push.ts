// Server messages that concern the installed program become page events, so
// the update cycles need not know the connection.
export const PUSH_ASSET_GENERATION = 52;
export const PUSH_NATIVE_RELEASE = 55;

const EVENTS: Record<number, string> = {
  [PUSH_ASSET_GENERATION]: 'orvane-asset-version',
  [PUSH_NATIVE_RELEASE]: 'orvane-native-version',
};

// Returns true when the message was a push for the page.
export function dispatchServerPush(message: unknown, target: EventTarget = window): boolean {
  if (!message || typeof message !== 'object') return false;
  const name = EVENTS[Number((message as { code?: unknown }).code)];
  if (!name) return false;
  target.dispatchEvent(new CustomEvent(name, { detail: message }));
  return true;
}
