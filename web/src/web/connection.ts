// The application's one WebSocket to the product web host. Messages are JSON
// objects with a numeric `code`; replies to a request carry the same code.
import { dispatchServerPush } from './server_push';

export const PRODUCT_HOST = 'orvane.cloud';
export const WS_PATH = '/ws';
export const REQUEST_TIMEOUT_MS = 15000;
const RECONNECT_MS = [1000, 2000, 5000, 10000, 30000];

export function serverUrl(loc: Location, native: boolean): string {
  // Only the public web deployment shares its origin with the server.
  if (native || (loc.protocol !== 'https:' && loc.protocol !== 'http:')) return `wss://${PRODUCT_HOST}${WS_PATH}`;
  return `${loc.protocol === 'https:' ? 'wss' : 'ws'}://${loc.host}${WS_PATH}`;
}

export type Message = { code: number; [key: string]: unknown };

export class ServerConnection {
  private socket: WebSocket | null = null;
  private attempts = 0;
  private closed = false;
  private waiting = new Map<number, (message: Message) => void>();

  constructor(private readonly url: string) {}

  open(): void {
    this.closed = false;
    if (this.socket || typeof WebSocket === 'undefined') return;
    let socket: WebSocket;
    try {
      socket = new WebSocket(this.url);
    } catch {
      this.retry();
      return;
    }
    this.socket = socket;
    socket.addEventListener('open', () => {
      this.attempts = 0;
    });
    socket.addEventListener('message', (event) => this.receive(event.data));
    socket.addEventListener('close', () => {
      this.socket = null;
      this.retry();
    });
  }

  close(): void {
    this.closed = true;
    this.socket?.close();
    this.socket = null;
  }

  // Sends `message` and resolves with the next message of the same code.
  request(message: Message): Promise<Message> {
    return new Promise((resolve, reject) => {
      const socket = this.socket;
      if (!socket || socket.readyState !== WebSocket.OPEN) {
        reject('Could not reach the server. Check the connection and try again.');
        return;
      }
      const timer = setTimeout(() => {
        this.waiting.delete(message.code);
        reject('The server did not answer in time. Try again.');
      }, REQUEST_TIMEOUT_MS);
      this.waiting.set(message.code, (reply) => {
        clearTimeout(timer);
        resolve(reply);
      });
      socket.send(JSON.stringify(message));
    });
  }

  private receive(data: unknown): void {
    let message: Message;
    try {
      message = JSON.parse(String(data));
    } catch {
      return;
    }
    if (dispatchServerPush(message)) return;
    const waiter = this.waiting.get(Number(message?.code));
    if (waiter) {
      this.waiting.delete(Number(message.code));
      waiter(message);
    }
  }

  private retry(): void {
    if (this.closed) return;
    const delay = RECONNECT_MS[Math.min(this.attempts, RECONNECT_MS.length - 1)];
    this.attempts += 1;
    setTimeout(() => this.open(), delay);
  }
}
