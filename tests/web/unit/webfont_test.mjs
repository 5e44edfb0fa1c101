// The font tool on the real console font: the cells the canvas draws, and
// the web font (its tables read back from the WOFF file) whose outlines
// cover the same pixels and whose cmap maps every code page 437 character.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { GLYPHS } from '../../../src/platform/web/page/cp437.js';
import { parseFontFile } from '../../../src/platform/web/page/screen.js';
import { cellRows, parsePsf } from '../../../src/platform/web/tools/make_webfont.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const tool = path.join(source, 'src/platform/web/tools/make_webfont.mjs');
const kFont = '/usr/share/consolefonts/Uni2-VGA16.psf.gz';
const kCopyright = '/usr/share/doc/console-setup-linux/copyright.fonts.gz';

let directory;
let woff;
let cells;

before(() => {
  directory = fs.mkdtempSync(path.join(os.tmpdir(), 'tavo-webfont-'));
  execFileSync(process.execPath, [tool, kFont, kCopyright, directory]);
  woff = fs.readFileSync(path.join(directory, 'vga16.woff'));
  cells = parseFontFile(woff.buffer.slice(woff.byteOffset, woff.byteOffset + woff.byteLength));
});
after(() => fs.rmSync(directory, { recursive: true, force: true }));

const lit = (code, x, y) => (cells.rows[code * cells.height + y] & (0x8000 >> x)) !== 0;
const litCount = (code) => {
  let count = 0;
  for (let y = 0; y < cells.height; ++y) for (let x = 0; x < cells.width; ++x) count += lit(code, x, y) ? 1 : 0;
  return count;
};

describe('the cells', () => {
  test('are 9 x 16, for 256 codes', () => {
    assert.equal(cells.width, 9);
    assert.equal(cells.height, 16);
    assert.equal(cells.rows.length, 256 * 16);
  });

  test('only codes C0h-DFh reach into the ninth column, repeating the eighth', () => {
    for (let code = 0; code < 256; ++code) {
      for (let y = 0; y < 16; ++y) {
        const expected = code >= 0xc0 && code <= 0xdf ? lit(code, 7, y) : false;
        assert.equal(lit(code, 8, y), expected, `code ${code.toString(16)} row ${y}`);
      }
    }
  });

  // code, lit rectangle [x0, x1) x [y0, y1) of the 9 x 16 cell
  const halves = [
    { name: 'upper half', code: 0xdf, x: [0, 9], y: [0, 8] },
    { name: 'lower half', code: 0xdc, x: [0, 9], y: [8, 16] },
    { name: 'left half', code: 0xdd, x: [0, 4], y: [0, 16] },
    { name: 'right half', code: 0xde, x: [4, 9], y: [0, 16] },
    { name: 'full block', code: 0xdb, x: [0, 9], y: [0, 16] },
    { name: 'blank of code 0', code: 0x00, x: [0, 0], y: [0, 0] },
    { name: 'blank', code: 0x20, x: [0, 0], y: [0, 0] },
  ];
  for (const c of halves) {
    test(`${c.name} is exact`, () => {
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 9; ++x) {
          const inside = x >= c.x[0] && x < c.x[1] && y >= c.y[0] && y < c.y[1];
          assert.equal(lit(c.code, x, y), inside, `x ${x} y ${y}`);
        }
      }
    });
  }

  test('a letter looks like itself: A has ink, its foot and its bar', () => {
    const A = 0x41;
    assert.ok(litCount(A) > 20);
    assert.notDeepEqual([...cells.rows.subarray(A * 16, A * 16 + 16)], [...cells.rows.subarray(0x42 * 16, 0x42 * 16 + 16)]);
  });

  test('the licence notice is the u_vga16 one', () => {
    const notice = fs.readFileSync(path.join(directory, 'fonts-LICENSE.txt'), 'utf8');
    assert.match(notice, /== u_vga16\.bdf/);
    assert.match(notice, /Dmitry Bolkhovityanov/);
    assert.match(notice, /Permission is hereby granted/);
    assert.doesNotMatch(notice, /Terminus|unifont/);
  });
});

// The tables of the WOFF file, inflated.
function woffTables(file) {
  assert.equal(file.toString('latin1', 0, 4), 'wOFF');
  const tables = new Map();
  for (let i = 0; i < file.readUInt16BE(12); ++i) {
    const at = 44 + 20 * i;
    const offset = file.readUInt32BE(at + 4);
    const stored = file.readUInt32BE(at + 8);
    const length = file.readUInt32BE(at + 12);
    const data = file.subarray(offset, offset + stored);
    tables.set(file.toString('latin1', at, at + 4), stored < length ? zlib.inflateSync(data) : data);
  }
  return tables;
}

// The glyph of a character, from the format 4 cmap.
function glyphOfChar(cmap, ch) {
  const sub = cmap.readUInt32BE(8);
  const segments = cmap.readUInt16BE(sub + 6) / 2;
  const ends = sub + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  for (let i = 0; i < segments; ++i) {
    if (cmap.readUInt16BE(ends + 2 * i) < ch) continue;
    if (cmap.readUInt16BE(starts + 2 * i) > ch) return 0;
    return (ch + cmap.readUInt16BE(deltas + 2 * i)) & 0xffff;
  }
  return 0;
}

// The signed area of a simple glyph's outline (negative when clockwise).
function outlineArea(glyf, offset, end) {
  if (end === offset) return 0;
  const contours = glyf.readInt16BE(offset);
  const ends = Array.from({ length: contours }, (_, i) => glyf.readUInt16BE(offset + 10 + 2 * i));
  const points = ends[contours - 1] + 1;
  let at = offset + 10 + 2 * contours;
  at += 2 + glyf.readUInt16BE(at);
  const flags = Array.from({ length: points }, () => glyf[at++]);
  const read = (short, same) => {
    let value = 0;
    return flags.map((flag) => {
      if (flag & short) value += (flag & same ? 1 : -1) * glyf[at++];
      else if (!(flag & same)) value += glyf.readInt16BE((at += 2) - 2);
      return value;
    });
  };
  const xs = read(0x02, 0x10);
  const ys = read(0x04, 0x20);
  let area = 0;
  let first = 0;
  for (const last of ends) {
    for (let i = first; i <= last; ++i) {
      const j = i === last ? first : i + 1;
      area += xs[i] * ys[j] - xs[j] * ys[i];
    }
    first = last + 1;
  }
  return area / 2;
}

describe('the web font', () => {
  test('maps every character of the page to its own glyph, 9 units wide', () => {
    const tables = woffTables(woff);
    const glyphs = new Map();
    for (const ch of GLYPHS) {
      const glyph = glyphOfChar(tables.get('cmap'), ch);
      assert.notEqual(glyph, 0, `U+${ch.toString(16)}`);
      glyphs.set(ch, glyph);
    }
    assert.equal(new Set(glyphs.values()).size, glyphs.size);
    const hmtx = tables.get('hmtx');
    for (const glyph of glyphs.values()) assert.equal(hmtx.readUInt16BE(4 * glyph), 9);
    assert.equal(tables.get('head').readUInt16BE(18), 16); // units per em: one a dot
  });

  test('each outline covers exactly the lit pixels of its cell', () => {
    const tables = woffTables(woff);
    const loca = tables.get('loca');
    const glyf = tables.get('glyf');
    GLYPHS.forEach((ch, code) => {
      const glyph = glyphOfChar(tables.get('cmap'), ch);
      const area = outlineArea(glyf, loca.readUInt32BE(4 * glyph), loca.readUInt32BE(4 * glyph + 4));
      if (code === 0) return; // shares the blank's glyph
      assert.equal(0 - area, litCount(code), `code ${code.toString(16)}`);
    });
  });

  test('the sfnt checksum adjustment holds', () => {
    const tables = woffTables(woff);
    const sum = (data) => {
      const padded = Buffer.concat([data, Buffer.alloc((4 - (data.length % 4)) % 4)]);
      let total = 0;
      for (let i = 0; i < padded.length; i += 4) total = (total + padded.readUInt32BE(i)) >>> 0;
      return total;
    };
    const tags = [...tables.keys()].sort();
    const directory = Buffer.alloc(12 + 16 * tags.length);
    directory.writeUInt32BE(0x00010000, 0);
    directory.writeUInt16BE(tags.length, 4);
    const selector = Math.floor(Math.log2(tags.length));
    directory.writeUInt16BE(16 * 2 ** selector, 6);
    directory.writeUInt16BE(selector, 8);
    directory.writeUInt16BE(16 * tags.length - 16 * 2 ** selector, 10);
    let offset = directory.length;
    const bodies = [];
    tags.forEach((tag, i) => {
      const data = tables.get(tag);
      const checksummed = tag === 'head' ? Buffer.concat([data.subarray(0, 8), Buffer.alloc(4), data.subarray(12)]) : data;
      directory.write(tag, 12 + 16 * i, 'latin1');
      directory.writeUInt32BE(sum(checksummed), 16 + 16 * i);
      directory.writeUInt32BE(offset, 20 + 16 * i);
      directory.writeUInt32BE(data.length, 24 + 16 * i);
      const padded = Buffer.concat([checksummed, Buffer.alloc((4 - (data.length % 4)) % 4)]);
      bodies.push(padded);
      offset += padded.length;
    });
    const whole = sum(Buffer.concat([directory, ...bodies]));
    assert.equal(tables.get('head').readUInt32BE(8), (0xb1b0afba - whole) >>> 0);
  });
});

// A small PSF font: three 8 x 16 glyphs, glyph n all rows n + 1, and its
// Unicode table as entries of code points; 'seq' starts a sequence.
function psf2(entries) {
  const header = Buffer.alloc(32);
  header.set([0x72, 0xb5, 0x4a, 0x86]);
  [0, 32, 1, entries.length, 16, 16, 8].forEach((v, i) => header.writeUInt32LE(v, 4 + 4 * i));
  const bitmaps = Buffer.concat(entries.map((_, glyph) => Buffer.alloc(16, glyph + 1)));
  const table = entries.map((entry) => Buffer.concat([
    ...entry.map((ch) => (ch === 'seq' ? Buffer.from([0xfe]) : Buffer.from(String.fromCodePoint(ch), 'utf8'))),
    Buffer.from([0xff]),
  ]));
  return Buffer.concat([header, bitmaps, ...table]);
}

function psf1(entries) {
  const header = Buffer.from([0x36, 0x04, 0x02, 16]);
  const bitmaps = Buffer.concat(Array.from({ length: 256 }, (_, glyph) => Buffer.alloc(16, glyph + 1)));
  const words = entries.flatMap((entry) => [...entry.map((ch) => (ch === 'seq' ? 0xfffe : ch)), 0xffff]);
  const table = Buffer.alloc(2 * 256 * 2, 0xff);
  words.forEach((word, i) => table.writeUInt16LE(word, 2 * i));
  return Buffer.concat([header, bitmaps, table]);
}

describe('reading a PSF font as the screenshot tool reads it', () => {
  // B's entry goes on into a sequence (e, combining acute) that maps
  // nothing; a character a later glyph names again keeps its first glyph.
  const entries = [[0x41], [0x42, 'seq', 0x65, 0x301], [0xe9, 0x41]];
  for (const [name, file] of [['version 2', psf2(entries)], ['version 1', psf1(entries)]]) {
    test(`${name}: the first glyph of each character, sequences left out`, () => {
      const font = parsePsf(file);
      assert.equal(font.width, 8);
      assert.equal(font.height, 16);
      assert.deepEqual([...font.glyphOf.entries()].sort((a, b) => a[0] - b[0]), [[0x41, 0], [0x42, 1], [0xe9, 2]]);
    });
  }

  test('a character the font lacks is drawn as its question mark', () => {
    const font = parsePsf(psf2([[0x41], [0x3f]]));
    const rows = cellRows(font);
    const row = (code) => rows[code * 16];
    assert.equal(row(0x41), 0x01 << 8); // glyph 0: every row 00000001, in the top byte
    assert.equal(row(0x42), 0x02 << 8); // no B: the question mark, glyph 1
    assert.equal(row(0xdf), 0xff80); // the upper half block is drawn exact, font or not
  });

  test('a font without a question mark is refused', () => {
    assert.throws(() => cellRows(parsePsf(psf2([[0x41]]))), /no glyph/);
  });
});
