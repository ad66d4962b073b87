// Events from the native side. The shell's listen command takes a callback
// number and answers with an event id that the unlisten command needs.
import { invoke, registerCallback, unregisterCallback } from './core';

export const LISTEN_COMMAND = 'core:event|listen';
export const UNLISTEN_COMMAND = 'core:event|unlisten';

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const callback = registerCallback((message) => handler((message as EventMessage<T>).payload), false);
  let eventId: number;
  try {
    eventId = await invoke<number>(LISTEN_COMMAND, { event, target: { kind: 'Any' }, handler: callback });
  } catch (error) {
    unregisterCallback(callback);
    throw error;
  }
  return () => {
    unregisterCallback(callback);
    void invoke(UNLISTEN_COMMAND, { event, eventId }).catch(() => undefined);
  };
}
