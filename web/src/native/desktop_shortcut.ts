// The desktop shortcut is offered on Linux desktops only; the native side
// tells whether it is supported and already in place.
import { errorText, type NativeHost } from './bridge';

export interface DesktopShortcutStatus {
  supported: boolean;
  installed: boolean;
  appimagePath: string | null;
  shortcutPath: string | null;
  message: string | null;
}

export function offersDesktopShortcut(userAgent: string): boolean {
  return /linux/i.test(userAgent) && !/android/i.test(userAgent);
}

export async function desktopShortcutStatus(host: NativeHost, userAgent: string): Promise<DesktopShortcutStatus | null> {
  if (!offersDesktopShortcut(userAgent)) return null;
  try {
    return await host.invoke<DesktopShortcutStatus>('desktop_shortcut_status', {});
  } catch {
    return null;
  }
}

// Resolves with the text to show: the native side's message or its error.
export async function installDesktopShortcut(host: NativeHost): Promise<{ ok: boolean; text: string }> {
  try {
    const status = await host.invoke<DesktopShortcutStatus>('desktop_shortcut_install', {});
    return { ok: status?.installed === true, text: status?.message || 'The desktop shortcut is in place.' };
  } catch (error) {
    return { ok: false, text: errorText(error, 'Could not add the desktop shortcut.') };
  }
}
