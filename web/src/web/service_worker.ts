// Outside the native host the public deployment runs under "/app/" with its
// own service worker; an older root-scope worker is removed first.
export const ASSET_GENERATION_KEY = 'orvane.assetGeneration';

export async function setUpServiceWorkers(
  container: ServiceWorkerContainer | undefined = navigator.serviceWorker,
  origin: string = location.origin,
): Promise<void> {
  if (!container) return;
  try {
    for (const registration of await container.getRegistrations()) {
      const worker = registration.active ?? registration.waiting ?? registration.installing;
      if (registration.scope === `${origin}/` && worker && new URL(worker.scriptURL).pathname === '/sw.js') {
        await registration.unregister();
      }
    }
    await container.register('/app/sw.js', { scope: '/app/' });
  } catch {
    // The page works without a service worker.
  }
}

// Remembers the front-end generation that the server last announced.
export function rememberAssetGeneration(detail: unknown, storage: Storage = localStorage): void {
  const generation = Number((detail as { assetGeneration?: unknown } | null)?.assetGeneration);
  if (!Number.isFinite(generation) || generation <= 0) return;
  try {
    storage.setItem(ASSET_GENERATION_KEY, String(generation));
  } catch {
    // Storage full or blocked: nothing to remember then.
  }
}
