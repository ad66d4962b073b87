import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNativeHost, errorText, isNativeHost, type OrvaneBridge } from '../src/native/bridge';

// A stand-in for the bridge that the desktop shell injects.
function installBridge(answer: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  const callbacks = new Map<number, (message: unknown) => void>();
  let next = 1;
  const bridge: OrvaneBridge = {
    invoke: vi.fn((command: string, args: Record<string, unknown> = {}) => answer(command, args)),
    registerCallback: vi.fn((callback: (message: unknown) => void) => {
      callbacks.set(next, callback);
      return next++;
    }),
    unregisterCallback: vi.fn((id: number) => void callbacks.delete(id)),
  };
  window.__ORVANE_BRIDGE__ = bridge;
  return { bridge, callbacks };
}

afterEach(() => {
  delete window.__ORVANE_BRIDGE__;
});

describe('native bridge', () => {
  it('detects the host by its bridge', () => {
    expect(isNativeHost()).toBe(false);
    installBridge(async () => ({}));
    expect(isNativeHost()).toBe(true);
  });

  it('passes commands through and keeps error texts unchanged', async () => {
    installBridge(async (command) => {
      if (command === 'asset_status') return { available: true };
      throw 'asset check task failed: boom';
    });
    const host = createNativeHost();
    await expect(host.invoke('asset_status')).resolves.toEqual({ available: true });
    await expect(host.invoke('asset_check', { force: true })).rejects.toBe('asset check task failed: boom');
  });

  it('listens through the shell event commands and hands over the payload', async () => {
    const { bridge, callbacks } = installBridge(async (command) => (command === 'core:event|listen' ? 17 : null));
    const host = createNativeHost();
    const seen: unknown[] = [];
    const unlisten = await host.listen('orvane-download-progress', (payload) => seen.push(payload));
    expect(bridge.invoke).toHaveBeenCalledWith(
      'core:event|listen',
      { event: 'orvane-download-progress', target: { kind: 'Any' }, handler: 1 },
      undefined,
    );
    callbacks.get(1)?.({ event: 'orvane-download-progress', id: 17, payload: { state: 'done' } });
    expect(seen).toEqual([{ state: 'done' }]);
    unlisten();
    expect(callbacks.size).toBe(0);
    expect(bridge.invoke).toHaveBeenLastCalledWith('core:event|unlisten', { event: 'orvane-download-progress', eventId: 17 }, undefined);
  });

  it('drops the callback when listening is refused', async () => {
    const { callbacks } = installBridge(async () => {
      throw 'event name is not allowed';
    });
    await expect(createNativeHost().listen('x', () => undefined)).rejects.toBe('event name is not allowed');
    expect(callbacks.size).toBe(0);
  });

  it.each([
    { error: 'text', fallback: 'f', text: 'text' },
    { error: '', fallback: 'f', text: 'f' },
    { error: new Error('boom'), fallback: 'f', text: 'boom' },
    { error: { code: 1 }, fallback: 'f', text: 'f' },
    { error: null, fallback: 'f', text: 'f' },
  ])('error text of $error is $text', ({ error, fallback, text }) => {
    expect(errorText(error, fallback)).toBe(text);
  });
});
