// The screenshot tool's picture of some cells (tavo_screenshots --cells),
// and the comparison of a canvas's or a screenshot's pixels with it, cell by cell.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { paths } from './paths.mjs';
import { formatDump, kColumns, kRows } from './golden.mjs';

export const kCellWidth = 9;
export const kCellHeight = 16;

function paeth(a, b, c) {
  const p = a + b - c;
  const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The pixels of an 8-bit RGB or RGBA PNG without interlacing (the tool's,
// and Chromium's screenshots), as RGB.
export function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('not an 8-bit RGB(A) PNG');
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      rows[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) rows.copy(rgb, p * 3, p * channels, p * channels + 3);
  return { width, height, rgb };
}

const pictures = new Map();

// The tool's picture of a screen (the golden form), drawn once per dump.
export function toolPicture(screen) {
  const dump = formatDump(screen);
  if (!pictures.has(dump)) {
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'tavo-pixels-'));
    try {
      fs.writeFileSync(path.join(directory, 'cells.txt'), dump);
      execFileSync(paths.screenshots, ['--cells', path.join(directory, 'cells.txt'), paths.font, path.join(directory, 'cells.png')]);
      pictures.set(dump, decodePng(fs.readFileSync(path.join(directory, 'cells.png'))));
    } finally {
      fs.rmSync(directory, { recursive: true, force: true });
    }
  }
  return pictures.get(dump);
}

// The cells whose pixels differ between a canvas ({width, height, rgba},
// four channels unless channels says three; scale a whole multiple of the
// picture's) and the tool's picture: [] when equal.
export function differingCells(canvas, picture, most = 12) {
  const scale = canvas.width / picture.width;
  if (!Number.isInteger(scale) || canvas.height !== picture.height * scale) {
    return [`canvas ${canvas.width}x${canvas.height}, picture ${picture.width}x${picture.height}`];
  }
  const found = [];
  let count = 0;
  for (let row = 0; row < kRows; ++row) {
    for (let column = 0; column < kColumns; ++column) {
      const wrong = firstWrongPixel(canvas, picture, scale, row, column);
      if (wrong === null) continue;
      if (++count <= most) found.push(`row ${row + 1} column ${column + 1}: ${wrong}`);
    }
  }
  if (count > most) found.push(`... ${count - most} more cells`);
  return found;
}

function hex(r, g, b) {
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

function firstWrongPixel(canvas, picture, scale, row, column) {
  for (let dy = 0; dy < kCellHeight; ++dy) {
    for (let dx = 0; dx < kCellWidth; ++dx) {
      const x = column * kCellWidth + dx;
      const y = row * kCellHeight + dy;
      const p = (y * picture.width + x) * 3;
      const c = (y * scale * canvas.width + x * scale) * (canvas.channels ?? 4);
      const [r, g, b] = [canvas.rgba[c], canvas.rgba[c + 1], canvas.rgba[c + 2]];
      if (r !== picture.rgb[p] || g !== picture.rgb[p + 1] || b !== picture.rgb[p + 2]) {
        return `pixel (${dx},${dy}) ${hex(r, g, b)}, expected ${hex(picture.rgb[p], picture.rgb[p + 1], picture.rgb[p + 2])}`;
      }
    }
  }
  return null;
}
