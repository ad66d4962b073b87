import { readFileSync } from 'node:fs';
import { defineConfig, type Plugin } from 'vite';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };

// The application page is served at "/" and "/app/" with the same bytes, and
// so is the service worker. version.json stamps the build.
function orvanePages(): Plugin {
  return {
    name: 'orvane-pages',
    apply: 'build',
    // After Vite's own HTML step, which adds index.html to the bundle.
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
      const page = bundle['index.html'];
      if (page && page.type === 'asset') {
        this.emitFile({ type: 'asset', fileName: 'app/index.html', source: page.source });
      }
      this.emitFile({ type: 'asset', fileName: 'app/sw.js', source: readFileSync(new URL('./public/sw.js', import.meta.url)) });
      const epoch = process.env.SOURCE_DATE_EPOCH;
      const timestamp = new Date(epoch ? Number(epoch) * 1000 : Date.now()).toISOString();
      this.emitFile({
        type: 'asset',
        fileName: 'version.json',
        source: JSON.stringify({ version: pkg.version, timestamp }) + '\n',
      });
      },
    },
  };
}

export default defineConfig({
  plugins: [orvanePages()],
  build: {
    target: 'es2020',
    assetsInlineLimit: 0,
    rollupOptions: {
      input: { app: 'index.html' },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
});
