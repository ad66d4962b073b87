// The page side of the desktop shell. The shell injects `__ORVANE_BRIDGE__`
// into every page of its window; its presence is how the application knows
// that it runs inside the native host.

export interface OrvaneBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  registerCallback(callback: (message: unknown) => void, once: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __ORVANE_BRIDGE__?: OrvaneBridge;
  }
}

export function nativeBridge(): OrvaneBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__ORVANE_BRIDGE__;
}

export function isNativeHost(): boolean {
  return nativeBridge() !== undefined;
}

// What the application needs from the native side; the cycles and the
// document helpers depend on this only, so tests can hand in a fake.
export interface NativeHost {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Resolves with a function that stops listening.
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
}

// The wrappers are small modules of their own, loaded on first use.
export function createNativeHost(): NativeHost {
  return {
    async invoke<T>(command: string, args: Record<string, unknown> = {}) {
      const core = await import('./core');
      return core.invoke<T>(command, args);
    },
    async listen<T>(event: string, handler: (payload: T) => void) {
      const events = await import('./event');
      return events.listen<T>(event, handler);
    },
  };
}

// Error texts of the native side are plain strings; anything else is shown
// through `fallback`.
export function errorText(error: unknown, fallback = ''): string {
  if (typeof error === 'string') return error || fallback;
  if (error instanceof Error) return error.message || fallback;
  return fallback;
}
