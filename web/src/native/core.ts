// Command calls over the shell's bridge.
import { nativeBridge } from './bridge';

export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject('The desktop bridge is not available.');
  return bridge.invoke(command, args, options) as Promise<T>;
}

export function registerCallback(callback: (message: unknown) => void, once = false): number {
  const bridge = nativeBridge();
  if (!bridge) throw new Error('The desktop bridge is not available.');
  return bridge.registerCallback(callback, once);
}

export function unregisterCallback(id: number): void {
  nativeBridge()?.unregisterCallback(id);
}
