import './style.css';
import { startAssetCycle } from './cycles/asset_cycle';
import { startNativeUpdateCycle } from './cycles/native_update_cycle';
import { Documents } from './documents/documents';
import { createNativeHost, isNativeHost } from './native/bridge';
import { mountApp } from './ui/app';
import { createNotice } from './ui/notice';
import { createUpdateBanner } from './ui/update_banner';
import { ServerConnection, serverUrl } from './web/connection';
import { rememberAssetGeneration, setUpServiceWorkers } from './web/service_worker';

const native = isNativeHost();
const host = native ? createNativeHost() : null;
const notice = createNotice();
const documents = host
  ? new Documents(host, notice, () => document.getElementById('printMe') as HTMLElement)
  : null;
const connection = new ServerConnection(serverUrl(location, native));

mountApp(document.getElementById('app') as HTMLElement, { connection, native, host, documents });

// Once per page load, after the root view is in place.
if (host) {
  startAssetCycle({ host, reload: () => location.reload() });
  const banner = createUpdateBanner();
  startNativeUpdateCycle({ host, onChange: (state) => banner.update(state) });
} else {
  void setUpServiceWorkers();
  window.addEventListener('orvane-asset-version', (event) => rememberAssetGeneration((event as CustomEvent).detail));
}
connection.open();
