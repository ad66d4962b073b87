// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { JSDOM } from 'jsdom';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const web = resolve(__dirname, '..');
let out = '';
let files: string[] = [];

const read = (path: string) => readFileSync(join(out, path));
const text = (path: string) => read(path).toString('utf8');
const json = (path: string) => JSON.parse(text(path));
const inlineScripts = (html: string) =>
  Array.from(new JSDOM(html).window.document.querySelectorAll('script')).filter((s) => s.textContent !== '');

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? walk(full) : [relative(out, full)];
  });
}

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'orvane-web-'));
  await build({ root: web, configFile: join(web, 'vite.config.ts'), logLevel: 'silent', build: { outDir: out, emptyOutDir: true } });
  files = walk(out).sort();
}, 60_000);

afterAll(() => {
  if (out) rmSync(out, { recursive: true, force: true });
});

describe('build output', () => {
  it('holds the pages, data files, service workers and artwork', () => {
    const brand = (name: string, extra: string[]) =>
      ['apple-touch-icon.png', 'favicon-16.png', 'favicon-32.png', 'icon-192.png', 'icon-512.png', 'mark.svg', 'maskable-512.png', ...extra].map(
        (file) => `brand/${name}/${file}`,
      );
    const expected = [
      'index.html', 'app/index.html', 'native/setup.html', 'receipt.html',
      'sw.js', 'app/sw.js',
      'tenant.json', 'version.json', 'manifest.json', 'manifest.webmanifest', 'robots.txt', 'sitemap.xml',
      'fav.png',
      ...['apple-touch-icon.png', 'favicon-16.png', 'favicon-32.png', 'icon-192.png', 'icon-512.png', 'maskable-192.png', 'maskable-512.png'].map((f) => `icons/${f}`),
      ...brand('orvane', ['icon-48.png', 'login-bg.svg', 'mark.png', 'og-image.jpg']),
      ...brand('talvenn', []),
      ...brand('quilba', ['og-image.jpg']),
    ];
    const hashed = files.filter((file) => file.startsWith('assets/'));
    expect(files.filter((file) => !file.startsWith('assets/')).sort()).toEqual(expected.sort());
    for (const name of ['app', 'core', 'event']) {
      expect(hashed.filter((file) => new RegExp(`^assets/${name}-[A-Za-z0-9_-]{8}\\.js$`).test(file))).toHaveLength(1);
    }
    expect(hashed.filter((file) => /^assets\/app-[A-Za-z0-9_-]{8}\.css$/.test(file))).toHaveLength(1);
  });

  it('serves one application page under two paths, loading its script by src only', () => {
    expect(read('app/index.html').equals(read('index.html'))).toBe(true);
    expect(read('app/sw.js').equals(read('sw.js'))).toBe(true);
    const doc = new JSDOM(text('index.html')).window.document;
    expect(inlineScripts(text('index.html'))).toHaveLength(0);
    const script = doc.querySelector('script[type="module"]')?.getAttribute('src') ?? '';
    expect(files).toContain(script.slice(1));
    expect(script).toMatch(/^\/assets\/app-/);
    expect(files).toContain(doc.querySelector('link[rel="stylesheet"]')?.getAttribute('href')?.slice(1));
  });

  it('keeps the start page and receipt page byte for byte', () => {
    for (const page of ['native/setup.html', 'receipt.html']) {
      expect(read(page).equals(readFileSync(join(web, 'public', page)))).toBe(true);
    }
    expect(inlineScripts(text('native/setup.html'))).toHaveLength(2);
    expect(inlineScripts(text('receipt.html'))).toHaveLength(1);
    // The shell swaps the placeholder for a fresh nonce on every response.
    for (const page of ['native/setup.html', 'receipt.html']) {
      const styles = new JSDOM(text(page)).window.document.querySelectorAll('style');
      expect(Array.from(styles).map((style) => style.getAttribute('nonce'))).toEqual(['__ORVANE_STYLE_NONCE__']);
    }
  });

  it('loads the bridge wrappers as modules of their own', () => {
    const app = text(files.find((file) => /^assets\/app-.*\.js$/.test(file)) as string);
    const events = text(files.find((file) => /^assets\/event-.*\.js$/.test(file)) as string);
    expect(events).toContain('core:event|listen');
    expect(app).not.toContain('core:event|listen');
  });

  it('stamps the version', () => {
    const version = json('version.json');
    expect(Object.keys(version)).toEqual(['version', 'timestamp']);
    expect(version.version).toBe('1.0.4');
    expect(new Date(version.timestamp).toISOString()).toBe(version.timestamp);
  });

  it.each([
    { file: 'manifest.json', scope: '/' },
    { file: 'manifest.webmanifest', scope: '/app/' },
  ])('$file has scope $scope, the colours and existing icons', ({ file, scope }) => {
    const manifest = json(file);
    expect(manifest).toMatchObject({ scope, theme_color: '#061a3a', background_color: '#f4f7fc' });
    for (const icon of manifest.icons) expect(files).toContain(icon.src.slice(1));
  });

  it('describes the tenant with every key', () => {
    const tenant = json('tenant.json');
    expect(Object.keys(tenant)).toEqual(['slug', 'vertical', 'companyId', 'domain', 'appUrl', 'landingUrl', 'app', 'brand', 'contact', 'api', 'auth', 'landing']);
    expect(typeof tenant.companyId).toBe('number');
    expect(tenant.domain).toBe('orvane.cloud');
    expect(Object.keys(tenant.app)).toEqual(['name', 'shortName', 'description', 'tagline', 'descriptor', 'themeColor', 'backgroundColor', 'startUrl', 'scope', 'pwaId']);
    expect(Object.keys(tenant.brand)).toEqual(['logoMark', 'favicon16', 'favicon32', 'appleTouchIcon', 'icon192', 'icon512', 'maskable512', 'ogImage', 'colors', 'font', 'logo']);
    expect(Object.keys(tenant.brand.colors)).toEqual(['primary', 'primaryDark', 'secondary', 'accent', 'surface', 'ink']);
    expect(Object.keys(tenant.contact)).toEqual(['phone', 'whatsapp', 'email', 'address', 'mapUrl', 'hours']);
    expect(Object.keys(tenant.api)).toEqual(['wsPath', 'uploadsBase', 'updateBase', 'downloadBase']);
    expect(Object.keys(tenant.auth)).toEqual(['badge', 'title', 'subtitle', 'background', 'supportText']);
    expect(Object.keys(tenant.landing)).toEqual(['seo', 'nav', 'hero', 'trust', 'categories', 'about', 'services', 'gallery', 'testimonials', 'contact', 'cta', 'footer']);
    const local = JSON.stringify(tenant).match(/"\/(brand|icons)\/[^"]+"/g) ?? [];
    for (const path of local) expect(files).toContain(JSON.parse(path).slice(1));
  });

  it('has PNG icons of the sizes their names give', () => {
    for (const file of files.filter((f) => f.endsWith('.png'))) {
      const png = read(file);
      expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
      const size = /-(\d+)\.png$/.exec(file)?.[1] ?? (/apple-touch-icon/.test(file) ? '180' : null);
      if (size) expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([Number(size), Number(size)]);
    }
    expect(read('brand/orvane/og-image.jpg').subarray(0, 2)).toEqual(Buffer.from([0xff, 0xd8]));
  });
});
