import { afterEach, describe, expect, it, vi } from 'vitest';
import { switchBusiness } from '../src/ui/session';
import { dispatchServerPush } from '../src/web/server_push';
import { ASSET_GENERATION_KEY, rememberAssetGeneration, setUpServiceWorkers } from '../src/web/service_worker';

afterEach(() => {
  localStorage.clear();
});

describe('server pushes', () => {
  it.each([
    { message: { code: 52, assetGeneration: 3, reason: 'broadcast' }, event: 'orvane-asset-version' },
    { message: { code: '55', windows: '1.1.0' }, event: 'orvane-native-version' },
    { message: { code: 53 }, event: null },
    { message: 'text', event: null },
    { message: null, event: null },
  ])('$message becomes $event', ({ message, event }) => {
    const target = new EventTarget();
    const seen: [string, unknown][] = [];
    for (const name of ['orvane-asset-version', 'orvane-native-version']) {
      target.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail]));
    }
    expect(dispatchServerPush(message, target)).toBe(event !== null);
    expect(seen).toEqual(event === null ? [] : [[event, message]]);
  });
});

describe('service workers outside the host', () => {
  const origin = 'https://orvane.cloud';
  const registration = (scope: string, script: string) => ({
    scope: origin + scope,
    active: { scriptURL: origin + script },
    unregister: vi.fn(async () => true),
  });

  it('removes the root worker and registers the app worker', async () => {
    const root = registration('/', '/sw.js');
    const app = registration('/app/', '/app/sw.js');
    const other = registration('/', '/push.js');
    const container = {
      getRegistrations: vi.fn(async () => [root, app, other]),
      register: vi.fn(async () => ({})),
    } as unknown as ServiceWorkerContainer;
    await setUpServiceWorkers(container, origin);
    expect(root.unregister).toHaveBeenCalledOnce();
    expect(app.unregister).not.toHaveBeenCalled();
    expect(other.unregister).not.toHaveBeenCalled();
    expect(container.register).toHaveBeenCalledWith('/app/sw.js', { scope: '/app/' });
  });

  it('does nothing without service workers and survives a failing registration', async () => {
    await expect(setUpServiceWorkers(undefined, origin)).resolves.toBeUndefined();
    const container = {
      getRegistrations: vi.fn(async () => []),
      register: vi.fn(async () => {
        throw new Error('insecure');
      }),
    } as unknown as ServiceWorkerContainer;
    await expect(setUpServiceWorkers(container, origin)).resolves.toBeUndefined();
  });

  it.each([
    { detail: { assetGeneration: 12 }, stored: '12' },
    { detail: { assetGeneration: 0 }, stored: null },
    { detail: {}, stored: null },
  ])('remembers the generation of $detail as $stored', ({ detail, stored }) => {
    rememberAssetGeneration(detail);
    expect(localStorage.getItem(ASSET_GENERATION_KEY)).toBe(stored);
  });
});

describe('switching business', () => {
  it('clears the session and opens the start page in switch mode', () => {
    for (const key of ['token', 'uid', 'bi', 'orvane.businessCode']) localStorage.setItem(key, 'x');
    const go = vi.fn();
    switchBusiness(go);
    expect(go).toHaveBeenCalledWith('/native/setup.html?switch=1');
    expect(Object.keys({ ...localStorage })).toEqual(['orvane.businessCode']);
  });
});
