// Shows the progress of a desktop update while one is under way or failed.
import type { NativeUpdateState } from '../cycles/native_update_cycle';
import { h } from './dom';

export function createUpdateBanner(doc: Document = document) {
  const text = h('span', { class: 'update-text' });
  const bar = h('div', { class: 'update-bar' });
  const element = h('div', { class: 'update-banner', id: 'update-banner', role: 'status', hidden: true }, text, h('div', { class: 'update-track' }, bar));
  doc.body.appendChild(element);
  return {
    element,
    update(state: NativeUpdateState) {
      const busy = state.state === 'downloading' || state.state === 'installing';
      element.hidden = !(busy || state.state === 'error');
      let message = state.message;
      if (state.state === 'downloading' && !message) message = 'Downloading the update\u2026';
      text.textContent = state.percent !== null && busy ? `${message} ${state.percent}%` : message;
      bar.style.width = `${state.percent ?? 0}%`;
    },
  };
}
