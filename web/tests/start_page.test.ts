import { JSDOM } from 'jsdom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { webFile } from './files';

const html = webFile('public/native/setup.html');
const [headScript, bodyScript] = Array.from(new JSDOM(html).window.document.querySelectorAll('script')).map(
  (script) => script.textContent ?? '',
);

class FakeStorage {
  data = new Map<string, string>();
  failWrites = false;
  failReads = false;
  getItem(key: string) {
    if (this.failReads) throw new Error('SecurityError');
    return this.data.has(key) ? (this.data.get(key) as string) : null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.data.set(key, value);
  }
  removeItem(key: string) {
    this.data.delete(key);
  }
}

// Loads the page as stored and runs its two inline scripts in order, with the
// page's `location` and `localStorage` replaced by fakes.
function openPage({ stored, search = '', storage = new FakeStorage() }: { stored?: string; search?: string; storage?: FakeStorage }) {
  if (stored !== undefined) storage.data.set('orvane.businessCode', stored);
  for (const key of ['token', 'uid', 'bi']) storage.data.set(key, `${key}-value`);
  const dom = new JSDOM(html);
  const { window } = dom;
  const location = { search, replace: vi.fn() };
  const run = (code: string) =>
    new Function('window', 'document', 'location', 'localStorage', code)(window, window.document, location, storage);
  run(headScript);
  const checkingAfterHead = window.document.documentElement.classList.contains('orvane-checking');
  run(bodyScript);
  const $ = <T extends HTMLElement>(id: string) => window.document.getElementById(id) as T;
  const field = $<HTMLInputElement>('business-code');

  // Types one character the way a browser does: beforeinput, then input.
  const type = (text: string) => {
    for (const data of text) {
      const before = new window.InputEvent('beforeinput', { inputType: 'insertText', data, cancelable: true, bubbles: true });
      if (!field.dispatchEvent(before)) continue;
      field.value += data;
      field.dispatchEvent(new window.Event('input', { bubbles: true }));
    }
  };
  const pressEnter = () =>
    field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));

  return { window, storage, location, checkingAfterHead, $, field, type, pressEnter };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('start page', () => {
  it('keeps exactly two inline scripts and one style element', () => {
    const doc = new JSDOM(html).window.document;
    expect(Array.from(doc.querySelectorAll('script')).filter((s) => (s.textContent ?? '') !== '')).toHaveLength(2);
    expect(doc.querySelectorAll('script[src]')).toHaveLength(0);
    expect(doc.querySelectorAll('style')).toHaveLength(1);
    expect(doc.getElementById('version')?.textContent).toBe('Version 1.0.4');
    expect(doc.querySelector('img#mark')?.getAttribute('src')).toBe('/brand/orvane/mark.png');
  });

  it.each([
    { stored: '0042', redirects: true },
    { stored: ' 0042 ', redirects: true },
    { stored: '42', redirects: false },
    { stored: 'abcd', redirects: false },
    { stored: '00421', redirects: false },
    { stored: '', redirects: false },
    { stored: undefined, redirects: false },
  ])('with $stored stored, redirects: $redirects', ({ stored, redirects }) => {
    const page = openPage({ stored });
    expect(page.checkingAfterHead).toBe(redirects);
    if (redirects) {
      expect(page.location.replace).toHaveBeenCalledExactlyOnceWith('/index.html');
      expect(page.window.document.documentElement.classList.contains('orvane-checking')).toBe(true);
      expect(page.storage.data.get('token')).toBe('token-value');
    } else {
      expect(page.location.replace).not.toHaveBeenCalled();
      expect(page.window.document.documentElement.classList.contains('orvane-checking')).toBe(false);
    }
  });

  it('drops the splash after 8 seconds when the redirect does not happen', () => {
    vi.useFakeTimers();
    const storage = new FakeStorage();
    storage.data.set('orvane.businessCode', '1234');
    const { window } = new JSDOM(html);
    const location = { search: '', replace: vi.fn() };
    new Function('document', 'location', 'localStorage', headScript)(window.document, location, storage);
    const root = window.document.documentElement;
    vi.advanceTimersByTime(7999);
    expect(root.classList.contains('orvane-checking')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(root.classList.contains('orvane-checking')).toBe(false);
  });

  it('shows the form when storage cannot be read', () => {
    const storage = new FakeStorage();
    storage.failReads = true;
    const page = openPage({ storage });
    expect(page.checkingAfterHead).toBe(false);
    expect(page.location.replace).not.toHaveBeenCalled();
  });

  it.each([
    { stored: '0042', shown: '0042' },
    { stored: ' 0042 ', shown: '0042' },
    { stored: '42', shown: null },
    { stored: undefined, shown: null },
  ])('on switch=1 with $stored stored, shows $shown and clears the pairing', ({ stored, shown }) => {
    const page = openPage({ stored, search: '?switch=1' });
    expect(page.checkingAfterHead).toBe(false);
    expect(page.location.replace).not.toHaveBeenCalled();
    const current = page.$('current-business');
    expect(current.hidden).toBe(shown === null);
    if (shown !== null) {
      expect(current.textContent).toContain('Currently connected to business');
      expect(page.$('current-code').textContent).toBe(shown);
    }
    expect([...page.storage.data.keys()]).toEqual([]);
  });

  it.each([
    { typed: '12a3', value: '123' },
    { typed: '1234', value: '1234' },
    { typed: '12345', value: '1234' },
    { typed: 'x9y8z7w6v5', value: '9876' },
  ])('field turns typed $typed into $value', ({ typed, value }) => {
    const page = openPage({});
    page.type(typed);
    expect(page.field.value).toBe(value);
  });

  it('cleans pasted text down to four digits', () => {
    const page = openPage({});
    page.field.value = 'a1-2 3.45';
    page.field.dispatchEvent(new page.window.Event('input', { bubbles: true }));
    expect(page.field.value).toBe('1234');
  });

  it.each(['', '1', '123'])('refuses %j with a message and focus on the field', (typed) => {
    const page = openPage({});
    page.type(typed);
    page.pressEnter();
    expect(page.$('error').textContent).toBe('Enter the four-digit business code.');
    expect(page.window.document.activeElement).toBe(page.field);
    expect(page.location.replace).not.toHaveBeenCalled();
    expect(page.storage.data.has('orvane.businessCode')).toBe(false);
  });

  it.each([
    { submitBy: 'Enter', submit: (page: ReturnType<typeof openPage>) => page.pressEnter() },
    { submitBy: 'the button', submit: (page: ReturnType<typeof openPage>) => page.$<HTMLButtonElement>('continue').click() },
  ])('stores four digits and opens the application on $submitBy', ({ submit }) => {
    const page = openPage({});
    page.type('0815');
    submit(page);
    expect(Object.fromEntries(page.storage.data)).toEqual({ 'orvane.businessCode': '0815' });
    const button = page.$<HTMLButtonElement>('continue');
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Opening your workspace\u2026');
    expect(page.location.replace).toHaveBeenCalledExactlyOnceWith('/index.html');
  });

  it('stays on the form and explains when the code cannot be saved', () => {
    const storage = new FakeStorage();
    storage.failWrites = true;
    const page = openPage({ storage });
    page.type('4321');
    page.pressEnter();
    const button = page.$<HTMLButtonElement>('continue');
    expect(button.disabled).toBe(false);
    expect(button.textContent).toBe('Continue to Orvane');
    expect(page.$('error').textContent).toBe(
      'This device could not save the business code. Check that storage is available and try again.',
    );
    expect(page.location.replace).not.toHaveBeenCalled();
  });
});
