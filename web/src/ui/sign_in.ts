// The sign-in screen.
import { errorText } from '../native/bridge';
import type { ServerConnection } from '../web/connection';
import { h } from './dom';
import { businessCode, saveSession, switchBusiness } from './session';

export const SIGN_IN_CODE = 1;

export interface SignInOptions {
  connection: ServerConnection;
  native: boolean;
  onSignedIn: () => void;
}

export function signInView({ connection, native, onSignedIn }: SignInOptions): HTMLElement {
  const code = businessCode();
  const username = h('input', { id: 'username', name: 'username', type: 'text', autocomplete: 'username', required: true });
  const password = h('input', { id: 'password', name: 'password', type: 'password', autocomplete: 'current-password', required: true });
  const error = h('p', { class: 'form-error', id: 'sign-in-error', role: 'alert' });
  const button = h('button', { type: 'submit', id: 'sign-in', class: 'primary' }, 'Sign in');

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!username.value.trim() || !password.value) {
      error.textContent = 'Enter your user name and password.';
      return;
    }
    button.disabled = true;
    button.textContent = 'Signing in\u2026';
    error.textContent = '';
    try {
      const reply = await connection.request({
        code: SIGN_IN_CODE,
        businessCode: code,
        username: username.value.trim(),
        password: password.value,
      });
      if (reply.ok !== true || typeof reply.token !== 'string') {
        throw typeof reply.message === 'string' ? reply.message : 'The user name or password is not right.';
      }
      saveSession({ token: reply.token, uid: String(reply.uid ?? ''), bi: String(reply.bi ?? '') });
      onSignedIn();
    } catch (failure) {
      error.textContent = errorText(failure, 'Could not sign in. Try again.');
      button.disabled = false;
      button.textContent = 'Sign in';
    }
  };

  return h(
    'section',
    { class: 'sign-in', id: 'sign-in-view' },
    h(
      'form',
      { class: 'sign-in-card', onsubmit: submit, novalidate: true },
      h('img', { src: '/brand/orvane/mark.svg', alt: 'Orvane', class: 'sign-in-mark' }),
      h('h1', {}, 'Welcome back'),
      h('p', { class: 'muted' }, 'Sign in to your workspace'),
      code ? h('p', { class: 'business', id: 'business' }, 'Business ', h('strong', {}, code)) : null,
      h('label', { for: 'username' }, 'User name'),
      username,
      h('label', { for: 'password' }, 'Password'),
      password,
      error,
      button,
      native
        ? h('button', { type: 'button', id: 'switch-business', class: 'link', onclick: () => switchBusiness() }, 'Switch business')
        : null,
    ),
  );
}
