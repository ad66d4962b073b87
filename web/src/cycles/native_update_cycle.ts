// Finds and installs newer releases of the desktop program. The install needs
// no prompt: the native side downloads, verifies and hands over to it.
import { errorText, type NativeHost } from '../native/bridge';
import { showCheckCounts } from './check_counts';

export const FIRST_NATIVE_CHECK_DELAY_MS = 6000;
export const RESUME_NATIVE_CHECK_DELAY_MS = 2000;
export const NATIVE_CHECK_INTERVAL_MS = 30 * 60 * 1000;
export const NATIVE_CHECK_MIN_GAP_MS = 5 * 60 * 1000;
export const NATIVE_VERSION_EVENT = 'orvane-native-version';
export const INSTALLABLE_PLATFORMS = ['windows', 'linux', 'android'];

export interface NativeUpdateState {
  supported?: boolean;
  platform?: string;
  currentVersion?: string;
  available?: boolean;
  version?: string | null;
  notes?: string | null;
  date?: string | null;
  size?: number | null;
  installPermission?: unknown;
  state: string;
  message: string;
  error?: string;
  downloaded: number;
  total: number | null;
  percent: number | null;
}

export interface NativeUpdateProgress {
  downloaded?: number;
  total?: number | null;
  percent?: number | null;
}

export interface NativeUpdateCycleOptions {
  host: NativeHost;
  onChange?: (state: NativeUpdateState) => void;
  win?: Window;
  doc?: Document;
}

export interface NativeUpdateCycle {
  state(): NativeUpdateState;
  check(force: boolean): Promise<void>;
  stop(): void;
}

// The version a release push names for `platform`. The push carries either a
// map of platforms or one version, optionally with the platform it is for.
export function pushedVersion(detail: unknown, platform: string): string {
  if (!detail || typeof detail !== 'object') return '';
  const push = detail as Record<string, unknown>;
  const pick = (value: unknown): string => {
    if (typeof value === 'string') return value;
    if (value && typeof value === 'object') {
      const version = (value as Record<string, unknown>).version;
      return typeof version === 'string' ? version : '';
    }
    return '';
  };
  if (push.platforms && typeof push.platforms === 'object') {
    return pick((push.platforms as Record<string, unknown>)[platform]);
  }
  if (push[platform] !== undefined) return pick(push[platform]);
  if (push.platform === undefined || push.platform === platform) return pick(push.version);
  return '';
}

export function detectPlatform(userAgent: string): string {
  if (/android/i.test(userAgent)) return 'android';
  if (/windows/i.test(userAgent)) return 'windows';
  if (/mac os/i.test(userAgent)) return 'macos';
  if (/linux/i.test(userAgent)) return 'linux';
  return '';
}

export function applyProgress(state: NativeUpdateState, progress: NativeUpdateProgress): void {
  if (progress.downloaded !== undefined) state.downloaded = progress.downloaded;
  if (progress.total !== undefined && progress.total !== null) state.total = progress.total;
  if (progress.percent !== undefined && progress.percent !== null) {
    state.percent = progress.percent;
  } else if (state.total !== null && state.total > 0) {
    state.percent = Math.min(100, Math.round((state.downloaded * 100) / state.total));
  }
  if (state.state === 'available') state.state = 'downloading';
}

export function startNativeUpdateCycle({
  host,
  onChange = () => undefined,
  win = window,
  doc = document,
}: NativeUpdateCycleOptions): NativeUpdateCycle {
  const state: NativeUpdateState = { state: 'idle', message: '', downloaded: 0, total: null, percent: null };
  let checking = false;
  let installing = false;
  let installedVersion: string | null = null;
  let lastCheckStart: number | null = null;
  let scheduled: ReturnType<typeof setTimeout> | undefined;
  const counts = showCheckCounts('native', doc.documentElement);
  const changed = () => onChange({ ...state });

  async function install(): Promise<void> {
    const version = state.version;
    if (installing || !state.available || typeof version !== 'string' || version === '') return;
    if (!INSTALLABLE_PLATFORMS.includes(state.platform ?? '') || version === installedVersion) return;
    installing = true;
    installedVersion = version;
    state.state = 'installing';
    state.message = 'Downloading and installing the update\u2026';
    changed();
    try {
      Object.assign(state, await host.invoke<Partial<NativeUpdateState>>('native_update_install', {}));
    } catch (error) {
      installedVersion = null;
      state.error = errorText(error, 'The update could not be installed.');
      state.message = state.error;
      state.state = 'error';
    } finally {
      installing = false;
    }
    changed();
  }

  async function check(force: boolean): Promise<void> {
    if (checking) return;
    if (!force && lastCheckStart !== null && Date.now() - lastCheckStart < NATIVE_CHECK_MIN_GAP_MS) return;
    checking = true;
    counts.start();
    lastCheckStart = Date.now();
    let answer: Partial<NativeUpdateState>;
    try {
      answer = await host.invoke<Partial<NativeUpdateState>>('native_update_check', {});
    } catch (error) {
      state.error = errorText(error, 'The update check failed.');
      state.message = state.error;
      if (!state.available) state.state = 'error';
      checking = false;
      changed();
      counts.end();
      return;
    }
    Object.assign(state, answer);
    checking = false;
    changed();
    counts.end();
    if (state.available === true) void install();
  }

  function schedule(delay: number): void {
    clearTimeout(scheduled);
    scheduled = setTimeout(() => {
      scheduled = undefined;
      void check(false);
    }, delay);
  }

  const onPush = (event: Event) => {
    const platform = state.platform ?? detectPlatform(win.navigator?.userAgent ?? '');
    const version = pushedVersion((event as CustomEvent).detail, platform);
    if (version !== '' && version !== state.currentVersion && version !== state.version) void check(true);
  };
  const onVisible = () => {
    if (doc.visibilityState === 'visible') schedule(RESUME_NATIVE_CHECK_DELAY_MS);
  };
  const onOnline = () => schedule(RESUME_NATIVE_CHECK_DELAY_MS);

  const unlisteners: Promise<(() => void) | undefined>[] = [
    host
      .listen<NativeUpdateProgress>('native-update-progress', (progress) => {
        applyProgress(state, progress ?? {});
        changed();
      })
      .catch(() => undefined),
    host
      .listen('native-update-restarting', () => {
        state.state = 'installing';
        state.message = 'Restarting with the new version\u2026';
        changed();
      })
      .catch(() => undefined),
  ];
  win.addEventListener(NATIVE_VERSION_EVENT, onPush);
  doc.addEventListener('visibilitychange', onVisible);
  win.addEventListener('online', onOnline);
  const interval = setInterval(() => schedule(0), NATIVE_CHECK_INTERVAL_MS);
  schedule(FIRST_NATIVE_CHECK_DELAY_MS);

  return {
    state: () => ({ ...state }),
    check,
    stop() {
      clearTimeout(scheduled);
      clearInterval(interval);
      win.removeEventListener(NATIVE_VERSION_EVENT, onPush);
      doc.removeEventListener('visibilitychange', onVisible);
      win.removeEventListener('online', onOnline);
      for (const pending of unlisteners) void pending.then((unlisten) => unlisten?.());
    },
  };
}
