import { afterEach, describe, expect, it, vi } from 'vitest';
import { mountApp } from '../src/ui/app';
import { AREAS } from '../src/ui/home';
import { serverUrl, type Message, type ServerConnection } from '../src/web/connection';

function fakeConnection(reply: (message: Message) => Promise<Message>) {
  return { request: vi.fn(reply) } as unknown as ServerConnection & { request: ReturnType<typeof vi.fn> };
}

function mount(options: { native?: boolean; reply?: (message: Message) => Promise<Message> } = {}) {
  const root = document.createElement('div');
  document.body.appendChild(root);
  const connection = fakeConnection(options.reply ?? (() => Promise.reject('offline')));
  mountApp(root, { connection, native: options.native ?? false, host: null, documents: null });
  return { root, connection };
}

async function signIn(root: HTMLElement, user: string, password: string) {
  (root.querySelector('#username') as HTMLInputElement).value = user;
  (root.querySelector('#password') as HTMLInputElement).value = password;
  (root.querySelector('#sign-in') as HTMLButtonElement).click();
  await vi.waitFor(() => expect((root.querySelector('#sign-in') as HTMLButtonElement | null)?.disabled ?? false).toBe(false));
}

afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

describe('application shell', () => {
  it.each([
    { native: true, switchButton: true },
    { native: false, switchButton: false },
  ])('shows sign-in without a session; switch action when native is $native', ({ native, switchButton }) => {
    localStorage.setItem('orvane.businessCode', '0042');
    const { root } = mount({ native });
    expect(root.querySelector('#sign-in-view')).not.toBeNull();
    expect(root.querySelector('#business')?.textContent).toBe('Business 0042');
    expect(root.querySelector('#switch-business') !== null).toBe(switchButton);
  });

  it('signs in over the connection, keeps the session and lists the areas', async () => {
    localStorage.setItem('orvane.businessCode', '0042');
    const { root, connection } = mount({
      reply: async () => ({ code: 1, ok: true, token: 't0k', uid: 7, bi: 3 }),
    });
    await signIn(root, ' ada ', 'secret');
    expect(connection.request).toHaveBeenCalledWith({ code: 1, businessCode: '0042', username: 'ada', password: 'secret' });
    expect({ ...localStorage }).toMatchObject({ token: 't0k', uid: '7', bi: '3' });
    expect(root.querySelectorAll('#areas li')).toHaveLength(AREAS.length);
    (root.querySelector('#sign-out') as HTMLButtonElement).click();
    expect(root.querySelector('#sign-in-view')).not.toBeNull();
    expect(localStorage.getItem('token')).toBeNull();
  });

  it.each([
    { name: 'a refusal', reply: async () => ({ code: 1, ok: false, message: 'Unknown user.' }), text: 'Unknown user.' },
    { name: 'a refusal without text', reply: async () => ({ code: 1, ok: false }), text: 'The user name or password is not right.' },
    { name: 'no connection', reply: () => Promise.reject('Could not reach the server. Check the connection and try again.'), text: 'Could not reach the server. Check the connection and try again.' },
  ])('shows $name and stays on sign-in', async ({ reply, text }) => {
    const { root } = mount({ reply });
    await signIn(root, 'ada', 'pw');
    expect(root.querySelector('#sign-in-error')?.textContent).toBe(text);
    expect(localStorage.getItem('token')).toBeNull();
  });

  it('asks for both fields before calling the server', async () => {
    const { root, connection } = mount();
    await signIn(root, '  ', 'pw');
    expect(root.querySelector('#sign-in-error')?.textContent).toBe('Enter your user name and password.');
    expect(connection.request).not.toHaveBeenCalled();
  });

  it('opens home directly with a stored session', () => {
    for (const key of ['token', 'uid', 'bi']) localStorage.setItem(key, 'x');
    const { root } = mount();
    expect(root.querySelector('#home-view')).not.toBeNull();
  });
});

describe('server address', () => {
  it.each([
    { url: 'orvane://localhost/index.html', native: true, ws: 'wss://orvane.cloud/ws' },
    { url: 'orvane://localhost/index.html', native: false, ws: 'wss://orvane.cloud/ws' },
    { url: 'https://shop.example/app/', native: false, ws: 'wss://shop.example/ws' },
    { url: 'http://localhost:5173/', native: false, ws: 'ws://localhost:5173/ws' },
  ])('$url (native $native) talks to $ws', ({ url, native, ws }) => {
    const parsed = new URL(url);
    expect(serverUrl({ protocol: parsed.protocol, host: parsed.host } as Location, native)).toBe(ws);
  });
});
