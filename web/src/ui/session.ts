// The signed-in session and the paired business, as kept in local storage.
export const BUSINESS_CODE_KEY = 'orvane.businessCode';
export const SESSION_KEYS = ['token', 'uid', 'bi'] as const;
export const SWITCH_BUSINESS_URL = '/native/setup.html?switch=1';

export interface Session {
  token: string;
  uid: string;
  bi: string;
}

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function businessCode(): string | null {
  const code = read(BUSINESS_CODE_KEY)?.trim() ?? '';
  return /^[0-9]{4}$/.test(code) ? code : null;
}

export function currentSession(): Session | null {
  const [token, uid, bi] = SESSION_KEYS.map(read);
  return token && uid && bi ? { token, uid, bi } : null;
}

export function saveSession(session: Session): void {
  for (const key of SESSION_KEYS) localStorage.setItem(key, session[key]);
}

export function clearSession(): void {
  try {
    for (const key of SESSION_KEYS) localStorage.removeItem(key);
  } catch {
    // Nothing stored that could be cleared.
  }
}

// Leaves the session and goes to the start page to pair another business.
export function switchBusiness(go: (url: string) => void = (url) => location.assign(url)): void {
  clearSession();
  go(SWITCH_BUSINESS_URL);
}
