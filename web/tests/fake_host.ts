import { afterEach, beforeEach, vi } from 'vitest';
import type { NativeHost } from '../src/native/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

// A native side whose commands answer from `answers` (a value, or a function
// of the arguments; throw to reject). Unknown commands resolve with {}.
export class FakeHost implements NativeHost {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly listeners = new Map<string, ((payload: unknown) => void)[]>();
  readonly listen = vi.fn(async <T>(event: string, handler: (payload: T) => void) => {
    const list = this.listeners.get(event) ?? [];
    list.push(handler as (payload: unknown) => void);
    this.listeners.set(event, list);
    return () => undefined;
  });

  constructor(public answers: Record<string, Handler | unknown> = {}) {}

  invoke = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    this.calls.push({ command, args });
    const answer = this.answers[command];
    return (typeof answer === 'function' ? await (answer as Handler)(args) : (answer ?? {})) as T;
  };

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }

  count(command: string): number {
    return this.calls.filter((call) => call.command === command).length;
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }
}

// A promise with its resolve and reject handles, for answers that arrive later.
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function rejectWith(text: string): Handler {
  return () => Promise.reject(text);
}

// Window and document stand-ins that the tests drive by hand.
export function fakePage(userAgent = 'Mozilla/5.0 (X11; Linux x86_64)') {
  const win = Object.assign(new EventTarget(), { navigator: { userAgent } }) as unknown as Window;
  const doc = Object.assign(new EventTarget(), {
    visibilityState: 'visible',
    documentElement: document.createElement('html'),
  }) as unknown as Document;
  return {
    win,
    doc,
    // The check counts a cycle shows on the root element, as "started/ended".
    checkCounts(name: string) {
      const data = doc.documentElement.dataset;
      return `${data[`${name}ChecksStarted`]}/${data[`${name}ChecksEnded`]}`;
    },
    becomeVisible() {
      doc.dispatchEvent(new Event('visibilitychange'));
    },
    goOnline() {
      win.dispatchEvent(new Event('online'));
    },
    push(event: string, detail: unknown) {
      win.dispatchEvent(new CustomEvent(event, { detail }));
    },
  };
}

// Runs each test under fake timers and stops the cycles it started.
export function trackCycles<T extends { stop(): void }>(): (cycle: T) => T {
  const started: T[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    for (const cycle of started.splice(0)) cycle.stop();
    vi.useRealTimers();
  });
  return (cycle) => {
    started.push(cycle);
    return cycle;
  };
}
