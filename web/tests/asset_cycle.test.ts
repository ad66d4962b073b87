import { describe, expect, it, vi } from 'vitest';
import { ASSET_VERSION_EVENT, startAssetCycle, type AssetCycle } from '../src/cycles/asset_cycle';
import { deferred, FakeHost, fakePage, rejectWith, trackCycles } from './fake_host';

const track = trackCycles<AssetCycle>();

function start(answers: Record<string, unknown>) {
  const host = new FakeHost(answers);
  const page = fakePage();
  const reload = vi.fn();
  const cycle = track(startAssetCycle({ host, reload, win: page.win, doc: page.doc }));
  return { host, page, reload, cycle };
}

describe('asset cycle', () => {
  it('confirms the pack at start and checks 1.8 s after the confirmation', async () => {
    const { host } = start({});
    expect(host.commands()).toEqual(['asset_ready']);
    await vi.advanceTimersByTimeAsync(1799);
    expect(host.count('asset_check')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.calls[1]).toEqual({ command: 'asset_check', args: { force: false } });
  });

  it('schedules nothing when the confirmation fails, but still checks on visibility and online', async () => {
    const { host, page } = start({ asset_ready: rejectWith('no store') });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.commands()).toEqual(['asset_ready']);
    page.becomeVisible();
    await vi.advanceTimersByTimeAsync(0);
    page.goOnline();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.slice(1)).toEqual([
      { command: 'asset_check', args: { force: false } },
      { command: 'asset_check', args: { force: false } },
    ]);
  });

  it('ignores a visibility change to hidden', async () => {
    const { host, page } = start({ asset_ready: rejectWith('') });
    (page.doc as unknown as { visibilityState: string }).visibilityState = 'hidden';
    page.becomeVisible();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('asset_check')).toBe(0);
  });

  it.each([
    { name: 'nothing new', check: { updateAvailable: false, pendingGeneration: null }, status: {}, apply: {}, calls: ['asset_check'], reloads: 0 },
    { name: 'available without a pending generation', check: { updateAvailable: true, pendingGeneration: null }, status: {}, apply: {}, calls: ['asset_check'], reloads: 0 },
    { name: 'pending but not flagged available', check: { updateAvailable: false, pendingGeneration: 4 }, status: {}, apply: {}, calls: ['asset_check'], reloads: 0 },
    { name: 'status lost the pending pack', check: { updateAvailable: true, pendingGeneration: 4 }, status: { pendingGeneration: null }, apply: {}, calls: ['asset_check', 'asset_status'], reloads: 0 },
    { name: 'status fails', check: { updateAvailable: true, pendingGeneration: 4 }, status: rejectWith('busy'), apply: {}, calls: ['asset_check', 'asset_status'], reloads: 0 },
    { name: 'apply fails', check: { updateAvailable: true, pendingGeneration: 4 }, status: { pendingGeneration: 4 }, apply: rejectWith('could not switch'), calls: ['asset_check', 'asset_status', 'asset_apply'], reloads: 0 },
    { name: 'apply succeeds', check: { updateAvailable: true, pendingGeneration: 4 }, status: { pendingGeneration: 4 }, apply: {}, calls: ['asset_check', 'asset_status', 'asset_apply'], reloads: 1 },
  ])('on $name calls $calls', async ({ check, status, apply, calls, reloads }) => {
    const { host, reload } = start({ asset_check: check, asset_status: status, asset_apply: apply });
    await vi.advanceTimersByTimeAsync(1800);
    expect(host.commands().slice(1)).toEqual(calls);
    expect(reload).toHaveBeenCalledTimes(reloads);
  });

  it('applies again on a later check after a failed apply', async () => {
    let applies = 0;
    const { host, page, reload } = start({
      asset_check: { updateAvailable: true, pendingGeneration: 4 },
      asset_status: { pendingGeneration: 4 },
      asset_apply: () => (++applies === 1 ? Promise.reject('locked') : {}),
    });
    await vi.advanceTimersByTimeAsync(1800);
    expect(reload).not.toHaveBeenCalled();
    page.goOnline();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('asset_apply')).toBe(2);
    expect(reload).toHaveBeenCalledOnce();
  });

  it('confirms the new pack after the reload that an apply caused', async () => {
    const host = new FakeHost({ asset_check: { updateAvailable: true, pendingGeneration: 2 }, asset_status: { pendingGeneration: 2 } });
    const page = fakePage();
    const reload = vi.fn(() => {
      track(startAssetCycle({ host, reload: () => undefined, win: page.win, doc: page.doc }));
    });
    track(startAssetCycle({ host, reload, win: page.win, doc: page.doc }));
    await vi.advanceTimersByTimeAsync(1800);
    expect(host.commands()).toEqual(['asset_ready', 'asset_check', 'asset_status', 'asset_apply', 'asset_ready']);
  });

  it('runs one check at a time', async () => {
    const answer = deferred();
    const { host, page } = start({ asset_ready: rejectWith(''), asset_check: () => answer.promise });
    page.becomeVisible();
    page.goOnline();
    page.push(ASSET_VERSION_EVENT, { assetGeneration: 9, reason: 'broadcast' });
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('asset_check')).toBe(1);
    answer.resolve({ updateAvailable: false });
    await vi.advanceTimersByTimeAsync(0);
    page.goOnline();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('asset_check')).toBe(2);
  });

  it('shows on the root element how many checks started and how many have their answer', async () => {
    const answers = [deferred(), deferred()];
    let call = 0;
    const { page } = start({ asset_ready: rejectWith(''), asset_check: () => answers[call++].promise });
    expect(page.checkCounts('asset')).toBe('0/0');
    page.goOnline();
    page.goOnline();
    expect(page.checkCounts('asset')).toBe('1/0');
    answers[0].reject('offline');
    await vi.advanceTimersByTimeAsync(0);
    expect(page.checkCounts('asset')).toBe('1/1');
    page.push(ASSET_VERSION_EVENT, { assetGeneration: 9, reason: 'broadcast' });
    expect(page.checkCounts('asset')).toBe('2/1');
    answers[1].resolve({ updateAvailable: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(page.checkCounts('asset')).toBe('2/2');
  });

  it.each([
    { detail: { assetGeneration: 7, reason: 'broadcast' }, force: true },
    { detail: { assetGeneration: 7, reason: 'publish' }, force: false },
    { detail: { assetGeneration: '7' }, force: false },
    { detail: { assetGeneration: 0, reason: 'broadcast' }, force: null },
    { detail: { assetGeneration: -3 }, force: null },
    { detail: { reason: 'broadcast' }, force: null },
    { detail: null, force: null },
  ])('a push of $detail checks with force $force', async ({ detail, force }) => {
    const { host, page } = start({ asset_ready: rejectWith('') });
    page.push(ASSET_VERSION_EVENT, detail);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.slice(1)).toEqual(force === null ? [] : [{ command: 'asset_check', args: { force } }]);
  });
});
