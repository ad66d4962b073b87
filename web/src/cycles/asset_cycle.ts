// Keeps the front-end pack current inside the native host: confirms the
// running pack, checks for a newer one and switches to it by reloading.
// Every guard lives in this object, so each page load starts afresh.
import type { NativeHost } from '../native/bridge';
import { showCheckCounts } from './check_counts';

export const FIRST_ASSET_CHECK_DELAY_MS = 1800;
export const ASSET_VERSION_EVENT = 'orvane-asset-version';

export interface AssetStatus {
  updateAvailable?: boolean;
  pendingGeneration?: number | null;
  [key: string]: unknown;
}

export interface AssetVersionPush {
  assetGeneration?: unknown;
  reason?: unknown;
}

export interface AssetCycleOptions {
  host: NativeHost;
  reload: () => void;
  win?: Window;
  doc?: Document;
}

export interface AssetCycle {
  check(force: boolean): Promise<void>;
  stop(): void;
}

export function startAssetCycle({ host, reload, win = window, doc = document }: AssetCycleOptions): AssetCycle {
  let checking = false;
  let applying = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const counts = showCheckCounts('asset', doc.documentElement);

  async function apply(): Promise<void> {
    applying = true;
    try {
      const status = await host.invoke<AssetStatus>('asset_status', {});
      if (status?.pendingGeneration === null || status?.pendingGeneration === undefined) {
        applying = false;
        return;
      }
      await host.invoke('asset_apply', {});
    } catch {
      applying = false;
      return;
    }
    // Stays "applying" until the page is gone.
    reload();
  }

  async function check(force: boolean): Promise<void> {
    if (checking) return;
    checking = true;
    counts.start();
    try {
      const answer = await host.invoke<AssetStatus>('asset_check', { force });
      const pending = answer?.pendingGeneration;
      if (answer?.updateAvailable === true && pending !== null && pending !== undefined && !applying) {
        await apply();
      }
    } catch {
      // The current pack keeps running.
    } finally {
      checking = false;
      counts.end();
    }
  }

  const onPush = (event: Event) => {
    const detail = ((event as CustomEvent).detail ?? {}) as AssetVersionPush;
    const generation = Number(detail.assetGeneration);
    if (!Number.isFinite(generation) || generation <= 0) return;
    void check(detail.reason === 'broadcast');
  };
  const onVisible = () => {
    if (doc.visibilityState === 'visible') void check(false);
  };
  const onOnline = () => void check(false);

  win.addEventListener(ASSET_VERSION_EVENT, onPush);
  doc.addEventListener('visibilitychange', onVisible);
  win.addEventListener('online', onOnline);

  host.invoke('asset_ready', {}).then(
    () => {
      timer = setTimeout(() => void check(false), FIRST_ASSET_CHECK_DELAY_MS);
    },
    () => undefined,
  );

  return {
    check,
    stop() {
      clearTimeout(timer);
      win.removeEventListener(ASSET_VERSION_EVENT, onPush);
      doc.removeEventListener('visibilitychange', onVisible);
      win.removeEventListener('online', onOnline);
    },
  };
}
