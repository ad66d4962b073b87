import { describe, expect, it, vi } from 'vitest';
import { desktopShortcutStatus, installDesktopShortcut } from '../src/native/desktop_shortcut';
import { shortcutOffer } from '../src/ui/shortcut_offer';
import { FakeHost, rejectWith } from './fake_host';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)';
const status = (supported: boolean, installed: boolean) => ({ supported, installed, appimagePath: null, shortcutPath: null, message: null });

describe('desktop shortcut', () => {
  it.each([
    { agent: LINUX, asks: true },
    { agent: ANDROID, asks: false },
    { agent: WINDOWS, asks: false },
  ])('asks for the status only on Linux desktops: $agent', async ({ agent, asks }) => {
    const host = new FakeHost({ desktop_shortcut_status: status(true, false) });
    expect((await desktopShortcutStatus(host, agent)) !== null).toBe(asks);
    expect(host.commands()).toEqual(asks ? ['desktop_shortcut_status'] : []);
  });

  it.each([
    { answer: { ...status(true, true), message: 'Shortcut created.' }, result: { ok: true, text: 'Shortcut created.' } },
    { answer: status(true, true), result: { ok: true, text: 'The desktop shortcut is in place.' } },
    { answer: rejectWith('desktop folder is not writable'), result: { ok: false, text: 'desktop folder is not writable' } },
    { answer: rejectWith(''), result: { ok: false, text: 'Could not add the desktop shortcut.' } },
  ])('install answers $result', async ({ answer, result }) => {
    expect(await installDesktopShortcut(new FakeHost({ desktop_shortcut_install: answer }))).toEqual(result);
  });

  it.each([
    { answer: status(true, false), shown: true },
    { answer: status(true, true), shown: false },
    { answer: status(false, false), shown: false },
    { answer: rejectWith('unknown command'), shown: false },
  ])('offers the shortcut for $answer: $shown', async ({ answer, shown }) => {
    const element = shortcutOffer(new FakeHost({ desktop_shortcut_status: answer }), LINUX);
    await vi.waitFor(() => expect(element.hidden).toBe(!shown));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(element.hidden).toBe(!shown);
  });

  it('installs on request and hides the button once the shortcut is there', async () => {
    const host = new FakeHost({ desktop_shortcut_status: status(true, false), desktop_shortcut_install: { ...status(true, true), message: 'Done.' } });
    const element = shortcutOffer(host, LINUX);
    const button = element.querySelector('button') as HTMLButtonElement;
    button.click();
    await vi.waitFor(() => expect(element.textContent).toContain('Done.'));
    expect(button.hidden).toBe(true);
    expect(host.count('desktop_shortcut_install')).toBe(1);
  });
});
