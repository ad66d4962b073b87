// Draws the brand artwork (simple geometric marks) into public/.
// The output is committed; run `npm run artwork` only when the designs change.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import jpeg from 'jpeg-js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', 'public');

// ---- PNG writer -----------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0; // filter: none
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- shapes (signed distances in unit coordinates, -1..1) -----------------

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

function roundedSquare(x, y, half, radius) {
  const qx = Math.abs(x) - half + radius;
  const qy = Math.abs(y) - half + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
}

const marks = {
  // A ring with a wedge cut out at the upper right and a dot in it.
  orvane(x, y) {
    const ring = Math.abs(Math.hypot(x, y) - 0.5) - 0.15;
    const angle = Math.atan2(-y, x);
    const cut = angle > 0.25 && angle < 1.1 ? 1 : -1;
    const dot = Math.hypot(x - 0.52, y + 0.52) - 0.12;
    return Math.min(cut > 0 ? Math.max(ring, 0.02) : ring, dot);
  },
  // An upward triangle over a bar.
  talvenn(x, y) {
    const tri = Math.max(y - 0.3, (Math.abs(x) * 0.85 - 0.55 * (y + 0.55)) / Math.hypot(0.85, 0.55));
    const bar = roundedSquare(x, (y - 0.5) * 6, 0.6, 0.3) / 6;
    return Math.min(tri, bar);
  },
  // A diamond with a round hole.
  quilba(x, y) {
    const diamond = (Math.abs(x) + Math.abs(y) - 0.72) / Math.SQRT2;
    const hole = 0.22 - Math.hypot(x, y);
    return Math.max(diamond, hole);
  },
};

const palettes = {
  orvane: { bg: ['#0b3a7a', '#061a3a'], mark: '#4cc3ff' },
  talvenn: { bg: ['#1f7a4d', '#0c3b26'], mark: '#f4f7fc' },
  quilba: { bg: ['#6b3fa0', '#2e1650'], mark: '#ffd166' },
};

// Renders one image with 4x4 supersampling. `plate` is 'round' (rounded tile),
// 'full' (full-bleed square, for maskable and touch icons) or 'none'.
function render(size, brand, plate, markScale) {
  const { bg, mark } = palettes[brand];
  const top = hex(bg[0]);
  const bottom = hex(bg[1]);
  const ink = hex(mark);
  const out = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = ((px + (sx + 0.5) / n) / size) * 2 - 1;
          const y = ((py + (sy + 0.5) / n) / size) * 2 - 1;
          const t = (y + 1) / 2;
          let c = null;
          if (plate === 'full' || (plate === 'round' && roundedSquare(x, y, 0.94, 0.34) <= 0)) {
            c = top.map((v, i) => v + (bottom[i] - v) * t);
          }
          if (marks[brand](x / markScale, y / markScale) <= 0) c = ink;
          if (c) {
            r += c[0]; g += c[1]; b += c[2]; a += 1;
          }
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        out[o] = Math.round(r / a);
        out[o + 1] = Math.round(g / a);
        out[o + 2] = Math.round(b / a);
      }
      out[o + 3] = Math.round((a / (n * n)) * 255);
    }
  }
  return out;
}

function writeFile(path, data) {
  const full = join(root, path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, data);
}

const icon = (size, brand) => png(size, render(size, brand, 'round', 0.78));
const fullIcon = (size, brand) => png(size, render(size, brand, 'full', 0.62));
const maskable = (size, brand) => png(size, render(size, brand, 'full', 0.5));

function ogImage(brand) {
  const width = 1200;
  const height = 630;
  const { bg } = palettes[brand];
  const top = hex(bg[0]);
  const bottom = hex(bg[1]);
  const tile = 360;
  const art = render(tile, brand, 'none', 0.9);
  const data = Buffer.alloc(width * height * 4);
  const ox = 120;
  const oy = (height - tile) >> 1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const t = (x / width + y / height) / 2;
      let c = top.map((v, i) => v + (bottom[i] - v) * t);
      // Soft diagonal bands on the right.
      if ((x + y) % 160 < 6 && x > 600) c = c.map((v) => v + 14);
      const tx = x - ox;
      const ty = y - oy;
      if (tx >= 0 && ty >= 0 && tx < tile && ty < tile) {
        const o = (ty * tile + tx) * 4;
        const alpha = art[o + 3] / 255;
        c = c.map((v, i) => v * (1 - alpha) + art[o + i] * alpha);
      }
      const o = (y * width + x) * 4;
      data[o] = c[0]; data[o + 1] = c[1]; data[o + 2] = c[2]; data[o + 3] = 255;
    }
  }
  return jpeg.encode({ data, width, height }, 82).data;
}

const svgMarks = {
  orvane: (color) =>
    `<path d="M32 13a19 19 0 1 0 19 19h-8.6A10.4 10.4 0 1 1 32 21.6z" fill="${color}"/>` +
    `<circle cx="48.6" cy="15.4" r="4.6" fill="${color}"/>`,
  talvenn: (color) =>
    `<path d="M32 12 50 44H14z" fill="${color}"/><rect x="13" y="48" width="38" height="5" rx="2" fill="${color}"/>`,
  quilba: (color) =>
    `<path fill-rule="evenodd" d="M32 9 55 32 32 55 9 32zM32 25a7 7 0 1 0 0 14 7 7 0 1 0 0-14z" fill="${color}"/>`,
};

function markSvg(brand) {
  const { bg, mark } = palettes[brand];
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${bg[0]}"/><stop offset="1" stop-color="${bg[1]}"/></linearGradient></defs>
<rect x="2" y="2" width="60" height="60" rx="14" fill="url(#g)"/>
${svgMarks[brand](mark)}
</svg>
`;
}

const loginBg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1600 1000" preserveAspectRatio="xMidYMid slice">
<defs>
<linearGradient id="sky" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#0b3a7a"/><stop offset="1" stop-color="#061a3a"/></linearGradient>
<radialGradient id="glow" cx="0.8" cy="0.2" r="0.6"><stop offset="0" stop-color="#4cc3ff" stop-opacity="0.35"/><stop offset="1" stop-color="#4cc3ff" stop-opacity="0"/></radialGradient>
</defs>
<rect width="1600" height="1000" fill="url(#sky)"/>
<rect width="1600" height="1000" fill="url(#glow)"/>
<g fill="none" stroke="#4cc3ff" stroke-opacity="0.12" stroke-width="2">
<circle cx="1300" cy="220" r="180"/><circle cx="1300" cy="220" r="300"/><circle cx="1300" cy="220" r="420"/>
<path d="M0 820C300 720 520 900 820 800S1300 640 1600 720"/>
<path d="M0 900C320 800 560 980 860 880S1320 720 1600 800"/>
</g>
</svg>
`;

for (const brand of ['orvane', 'talvenn', 'quilba']) {
  const dir = `brand/${brand}`;
  writeFile(`${dir}/favicon-16.png`, icon(16, brand));
  writeFile(`${dir}/favicon-32.png`, icon(32, brand));
  writeFile(`${dir}/icon-192.png`, icon(192, brand));
  writeFile(`${dir}/apple-touch-icon.png`, fullIcon(180, brand));
  writeFile(`${dir}/mark.svg`, markSvg(brand));
  // Talvenn's large icon is its maskable icon as well.
  writeFile(`${dir}/icon-512.png`, brand === 'talvenn' ? maskable(512, brand) : icon(512, brand));
  writeFile(`${dir}/maskable-512.png`, maskable(512, brand));
  if (brand !== 'talvenn') writeFile(`${dir}/og-image.jpg`, ogImage(brand));
}
writeFile('brand/orvane/icon-48.png', icon(48, 'orvane'));
writeFile('brand/orvane/mark.png', png(256, render(256, 'orvane', 'none', 0.92)));
writeFile('brand/orvane/login-bg.svg', loginBg);

writeFile('fav.png', icon(64, 'orvane'));
writeFile('icons/favicon-16.png', icon(16, 'orvane'));
writeFile('icons/favicon-32.png', icon(32, 'orvane'));
writeFile('icons/apple-touch-icon.png', fullIcon(180, 'orvane'));
writeFile('icons/icon-192.png', icon(192, 'orvane'));
writeFile('icons/icon-512.png', icon(512, 'orvane'));
writeFile('icons/maskable-192.png', maskable(192, 'orvane'));
writeFile('icons/maskable-512.png', maskable(512, 'orvane'));
