import { describe, expect, it, vi } from 'vitest';
import {
  applyProgress,
  NATIVE_VERSION_EVENT,
  pushedVersion,
  startNativeUpdateCycle,
  type NativeUpdateCycle,
  type NativeUpdateState,
} from '../src/cycles/native_update_cycle';
import { deferred, FakeHost, fakePage, trackCycles } from './fake_host';

const MINUTE = 60_000;
const upToDate = { supported: true, platform: 'linux', currentVersion: '1.0.4', available: false, version: null, state: 'idle', message: 'Up to date' };
const offer = (version: string, platform = 'linux') => ({ ...upToDate, platform, available: true, version, state: 'available', message: '' });

const track = trackCycles<NativeUpdateCycle>();

function start(answers: Record<string, unknown>, userAgent?: string) {
  const host = new FakeHost(answers);
  const page = fakePage(userAgent);
  const states: NativeUpdateState[] = [];
  const cycle = track(startNativeUpdateCycle({ host, onChange: (state) => states.push(state), win: page.win, doc: page.doc }));
  return { host, page, cycle, states };
}

describe('native update cycle', () => {
  it('listens for progress and restart, and checks first after 6 s', async () => {
    const { host } = start({ native_update_check: upToDate });
    expect(host.listen.mock.calls.map((call) => call[0])).toEqual(['native-update-progress', 'native-update-restarting']);
    await vi.advanceTimersByTimeAsync(5999);
    expect(host.count('native_update_check')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.calls).toEqual([{ command: 'native_update_check', args: {} }]);
  });

  it('checks every 30 minutes', async () => {
    const { host } = start({ native_update_check: upToDate });
    await vi.advanceTimersByTimeAsync(91 * MINUTE);
    expect(host.count('native_update_check')).toBe(4);
  });

  it.each([
    { name: 'long after the last check', wait: 6 * MINUTE, checks: 2 },
    { name: 'within 5 minutes of the last check', wait: 2 * MINUTE, checks: 1 },
  ])('two visibility changes within 2 s, $name, give $checks checks in all', async ({ wait, checks }) => {
    const { host, page } = start({ native_update_check: upToDate });
    await vi.advanceTimersByTimeAsync(6000 + wait);
    page.becomeVisible();
    await vi.advanceTimersByTimeAsync(1500);
    page.becomeVisible();
    await vi.advanceTimersByTimeAsync(1999);
    expect(host.count('native_update_check')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.count('native_update_check')).toBe(checks);
  });

  it('an online notice replaces the first scheduled check', async () => {
    const { host, page } = start({ native_update_check: upToDate });
    await vi.advanceTimersByTimeAsync(1000);
    page.goOnline();
    await vi.advanceTimersByTimeAsync(2000);
    expect(host.count('native_update_check')).toBe(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.count('native_update_check')).toBe(1);
  });

  it('skips a check while one runs', async () => {
    const answer = deferred();
    const { host, cycle } = start({ native_update_check: () => answer.promise });
    void cycle.check(true);
    void cycle.check(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('native_update_check')).toBe(1);
    answer.resolve(upToDate);
  });

  it.each([
    { platform: 'windows', version: '1.1.0', installs: 1 },
    { platform: 'linux', version: '1.1.0', installs: 1 },
    { platform: 'android', version: '1.1.0', installs: 1 },
    { platform: 'macos', version: '1.1.0', installs: 0 },
    { platform: 'linux', version: '', installs: 0 },
  ])('an offer of $version on $platform installs $installs time(s)', async ({ platform, version, installs }) => {
    const { host, cycle } = start({ native_update_check: offer(version, platform), native_update_install: { state: 'installing' } });
    await cycle.check(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('native_update_install')).toBe(installs);
  });

  it('installs an offered version once per page load, and again after a failed install', async () => {
    let installs = 0;
    const { host, cycle, states } = start({
      native_update_check: offer('1.1.0'),
      native_update_install: () => (++installs === 1 ? Promise.reject('signature does not match') : { state: 'installing' }),
    });
    await cycle.check(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(states.map((s) => [s.state, s.message])).toContainEqual(['installing', 'Downloading and installing the update\u2026']);
    expect(cycle.state()).toMatchObject({ state: 'error', message: 'signature does not match' });
    await cycle.check(true);
    await vi.advanceTimersByTimeAsync(0);
    await cycle.check(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('native_update_check')).toBe(3);
    expect(host.count('native_update_install')).toBe(2);
  });

  it('merges every key of the check answer into its state', async () => {
    const { cycle } = start({ native_update_check: { ...upToDate, notes: 'Fixes', size: 42 } });
    await cycle.check(true);
    expect(cycle.state()).toMatchObject({ ...upToDate, notes: 'Fixes', size: 42 });
  });

  it.each([
    { known: null, state: 'error' },
    { known: offer('1.1.0'), state: 'installing' },
  ])('a failed check stores its text; state $state', async ({ known, state }) => {
    let checks = 0;
    const { cycle } = start({
      native_update_check: () => (++checks === 1 && known ? known : Promise.reject('feed unreachable')),
      native_update_install: () => new Promise(() => undefined),
    });
    if (known) await cycle.check(true);
    await cycle.check(true);
    expect(cycle.state()).toMatchObject({ state, message: 'feed unreachable' });
  });

  it.each([
    { name: 'a new version', detail: { version: '1.2.0' }, checks: 2 },
    { name: 'a map of platforms', detail: { platforms: { linux: { version: '1.2.0' }, windows: '1.3.0' } }, checks: 2 },
    { name: 'the running version', detail: { version: '1.0.4' }, checks: 1 },
    { name: 'the version already offered', detail: { version: '1.1.0' }, checks: 1 },
    { name: 'another platform only', detail: { platform: 'windows', version: '1.2.0' }, checks: 1 },
    { name: 'an empty version', detail: { version: '' }, checks: 1 },
  ])('a push of $name forces a check: $checks checks in all', async ({ detail, checks }) => {
    const { host, page, cycle } = start({ native_update_check: offer('1.1.0'), native_update_install: () => new Promise(() => undefined) });
    await cycle.check(true);
    // Within the 5-minute gap: only a forced check gets through.
    page.push(NATIVE_VERSION_EVENT, detail);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('native_update_check')).toBe(checks);
  });

  it('a push does not start a second check while one runs', async () => {
    const answer = deferred();
    const { host, page, cycle } = start({ native_update_check: () => answer.promise });
    void cycle.check(true);
    page.push(NATIVE_VERSION_EVENT, { version: '2.0.0' });
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('native_update_check')).toBe(1);
    answer.resolve(upToDate);
  });

  it('shows on the root element how many checks started and how many have their answer', async () => {
    const answers = [deferred(), deferred()];
    let call = 0;
    const { page, cycle } = start({ native_update_check: () => answers[call++].promise });
    expect(page.checkCounts('native')).toBe('0/0');
    void cycle.check(true);
    page.push(NATIVE_VERSION_EVENT, { version: '2.0.0' });
    expect(page.checkCounts('native')).toBe('1/0');
    answers[0].reject('feed unreachable');
    await vi.advanceTimersByTimeAsync(0);
    expect(page.checkCounts('native')).toBe('1/1');
    // Within the 5-minute gap an unforced check does not start.
    void cycle.check(false);
    expect(page.checkCounts('native')).toBe('1/1');
    page.push(NATIVE_VERSION_EVENT, { version: '2.0.0' });
    expect(page.checkCounts('native')).toBe('2/1');
    answers[1].resolve(upToDate);
    await vi.advanceTimersByTimeAsync(0);
    expect(page.checkCounts('native')).toBe('2/2');
  });

  it('shows the restart notice', async () => {
    const { host, cycle } = start({});
    await vi.advanceTimersByTimeAsync(0);
    host.emit('native-update-restarting', null);
    expect(cycle.state()).toMatchObject({ state: 'installing', message: 'Restarting with the new version\u2026' });
  });
});

describe('native update progress', () => {
  const base = (): NativeUpdateState => ({ state: 'available', message: '', downloaded: 10, total: 200, percent: 5 });

  it.each([
    { progress: { downloaded: 50, total: 200, percent: 25 }, expected: { downloaded: 50, total: 200, percent: 25 } },
    { progress: { downloaded: 50 }, expected: { downloaded: 50, total: 200, percent: 25 } },
    { progress: { downloaded: 51, total: null }, expected: { downloaded: 51, total: 200, percent: 26 } },
    { progress: { downloaded: 400 }, expected: { downloaded: 400, total: 200, percent: 100 } },
    { progress: { total: 1000 }, expected: { downloaded: 10, total: 1000, percent: 1 } },
    { progress: { downloaded: 30, total: 0 }, expected: { downloaded: 30, total: 0, percent: 5 } },
  ])('$progress gives $expected', ({ progress, expected }) => {
    const state = base();
    applyProgress(state, progress);
    expect(state).toMatchObject({ ...expected, state: 'downloading' });
  });

  it('keeps the last percent when the total is unknown', () => {
    const state: NativeUpdateState = { state: 'installing', message: '', downloaded: 0, total: null, percent: 12 };
    applyProgress(state, { downloaded: 99 });
    expect(state).toMatchObject({ downloaded: 99, total: null, percent: 12, state: 'installing' });
  });

  it('reaches the state through the progress event', async () => {
    const { host, cycle } = start({});
    await vi.advanceTimersByTimeAsync(0);
    host.emit('native-update-progress', { downloaded: 5, total: 10 });
    expect(cycle.state()).toMatchObject({ downloaded: 5, total: 10, percent: 50 });
  });
});

describe('pushed release versions', () => {
  it.each([
    { detail: { version: '2.0.0' }, platform: 'linux', version: '2.0.0' },
    { detail: { platform: 'linux', version: '2.0.0' }, platform: 'linux', version: '2.0.0' },
    { detail: { platform: 'windows', version: '2.0.0' }, platform: 'linux', version: '' },
    { detail: { linux: { version: '2.1.0' } }, platform: 'linux', version: '2.1.0' },
    { detail: { platforms: { windows: '2.2.0' } }, platform: 'windows', version: '2.2.0' },
    { detail: { platforms: { windows: '2.2.0' } }, platform: 'linux', version: '' },
    { detail: { version: 3 }, platform: 'linux', version: '' },
    { detail: null, platform: 'linux', version: '' },
  ])('$detail for $platform is $version', ({ detail, platform, version }) => {
    expect(pushedVersion(detail, platform)).toBe(version);
  });
});
