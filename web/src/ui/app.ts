// The root view: sign-in or home, swapped in place. Navigation stays in
// memory, so the address is always the application page.
import type { Documents } from '../documents/documents';
import type { NativeHost } from '../native/bridge';
import type { ServerConnection } from '../web/connection';
import { homeView } from './home';
import { currentSession } from './session';
import { signInView } from './sign_in';

export interface AppOptions {
  connection: ServerConnection;
  native: boolean;
  host: NativeHost | null;
  documents: Documents | null;
}

export function mountApp(root: HTMLElement, options: AppOptions): void {
  const show = () => {
    const view = currentSession()
      ? homeView({ host: options.host, documents: options.documents, onSignedOut: show })
      : signInView({ connection: options.connection, native: options.native, onSignedIn: show });
    root.replaceChildren(view);
  };
  show();
}
