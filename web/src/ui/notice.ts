// A small toast at the bottom of the window with an optional progress bar.
import type { Notice } from '../documents/documents';

export function createNotice(doc: Document = document): Notice & { element: HTMLElement } {
  const element = doc.createElement('div');
  element.className = 'notice';
  element.id = 'notice';
  element.setAttribute('role', 'status');
  element.hidden = true;
  const text = doc.createElement('div');
  text.className = 'notice-text';
  const track = doc.createElement('div');
  track.className = 'notice-track';
  const bar = doc.createElement('div');
  bar.className = 'notice-bar';
  track.appendChild(bar);
  element.append(text, track);
  doc.body.appendChild(element);

  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    element,
    show(message, durationMs) {
      clearTimeout(timer);
      text.textContent = message;
      element.hidden = false;
      if (durationMs !== undefined) {
        timer = setTimeout(() => {
          element.hidden = true;
          bar.style.width = '0';
        }, durationMs);
      }
    },
    progress(percent) {
      bar.style.width = `${Math.max(0, Math.min(100, percent))}%`;
    },
  };
}
