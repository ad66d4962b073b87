// Offers a desktop shortcut when the native side supports one and it is missing.
import type { NativeHost } from '../native/bridge';
import { desktopShortcutStatus, installDesktopShortcut } from '../native/desktop_shortcut';
import { h } from './dom';

export function shortcutOffer(host: NativeHost, userAgent: string): HTMLElement {
  const text = h('span', { class: 'muted', id: 'desktop-shortcut-text' });
  const button = h('button', { id: 'desktop-shortcut-install', type: 'button' }, 'Add a desktop shortcut');
  const element = h('div', { class: 'tool-row', id: 'desktop-shortcut', hidden: true }, button, text);
  button.addEventListener('click', async () => {
    button.disabled = true;
    const result = await installDesktopShortcut(host);
    text.textContent = result.text;
    button.hidden = result.ok;
    button.disabled = false;
  });
  void desktopShortcutStatus(host, userAgent).then((status) => {
    element.hidden = !status?.supported || status.installed;
  });
  return element;
}
