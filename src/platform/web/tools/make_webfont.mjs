#!/usr/bin/env node
// make_webfont: the VGA console font as the web page needs it.
//
// The build runs, from the top of the source tree:
//
//   node src/platform/web/tools/make_webfont.mjs \
//       /usr/share/consolefonts/Uni2-VGA16.psf.gz \
//       /usr/share/doc/console-setup-linux/copyright.fonts.gz \
//       OUT_DIR
//
// and it writes two files into OUT_DIR (which must exist):
//   vga16.woff        a WOFF 1.0 font "TAVO VGA" with an outline for every
//                     code page 437 character, mapped from its Unicode code
//                     point (so text set in it prints, and reads back from a
//                     PDF, as those characters); its private data block holds
//                     the 256 cells as the screen canvas draws them (below).
//   fonts-LICENSE.txt the font's copyright notice (the u_vga16 part of
//                     console-setup's copyright.fonts).
// Exit status 0 when both are written; 1, with a message, otherwise (also
// when the page's code page table, page/cp437.js, differs from the
// program's, src/pc/cp437.h, which the tool reads beside itself).
//
// The cells are drawn exactly as the screenshot tool (tools/screenshots)
// draws them, so that the canvas and its pictures agree pixel for pixel:
// the glyph that the font's Unicode table gives first for the character
// the PC shows for the code, a question mark for one the font lacks, the
// four half blocks as exact halves, and the VGA's ninth column, blank but
// for codes C0h-DFh, which repeat their eighth column there.
//
// The private data block: "VGA1", then width, height (one byte each: 9, 16),
// then for each code 0-255 its rows top to bottom as 16-bit big-endian words,
// the cell's leftmost pixel in the top bit.

import { readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync, deflateSync } from 'node:zlib';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { GLYPHS } from '../page/cp437.js';

const CELL_WIDTH = 9; // the font's 8 columns and the VGA's ninth dot
const FIRST_STRETCHED = 0xc0;
const LAST_STRETCHED = 0xdf;
const QUESTION_MARK = 0x3f;
// The baseline lies under glyph row 11, where capitals end: rows 0-11
// ascend, 12-15 descend.
const ASCENT_ROWS = 12;
// 2026-01-01 in seconds since 1904, the font's date of making.
const MADE_MAC_SECONDS = Date.UTC(2026, 0, 1) / 1000 + 2082844800;
const FAMILY = 'TAVO VGA';

// The half blocks, drawn as exact halves: the lit part in halves of the glyph.
const HALF_BLOCKS = new Map([
  [0x2580, { left: 0, right: 2, top: 0, bottom: 1 }], // ▀ upper half
  [0x2584, { left: 0, right: 2, top: 1, bottom: 2 }], // ▄ lower half
  [0x258c, { left: 0, right: 1, top: 0, bottom: 2 }], // ▌ left half
  [0x2590, { left: 1, right: 2, top: 0, bottom: 2 }], // ▐ right half
]);

function fail(message) {
  throw new Error(message);
}

export function readMaybeGzipped(path) {
  const bytes = readFileSync(path);
  return bytes[0] === 0x1f && bytes[1] === 0x8b ? gunzipSync(bytes) : bytes;
}

// --- the console font ------------------------------------------------------

// A PSF font: its glyph bitmaps and, per Unicode character, its first glyph.
class PsfFont {
  constructor(width, height, glyphCount, bitmaps) {
    this.width = width;
    this.height = height;
    this.bytesPerRow = Math.ceil(width / 8);
    this.glyphCount = glyphCount;
    this.bitmaps = bitmaps;
    this.glyphOf = new Map();
  }

  note(ch, glyph) {
    if (!this.glyphOf.has(ch)) this.glyphOf.set(ch, glyph);
  }

  pixel(glyph, x, y) {
    const row = (glyph * this.height + y) * this.bytesPerRow;
    return (this.bitmaps[row + (x >> 3)] & (0x80 >> (x & 7))) !== 0;
  }
}

// Version 1: 8 pixels wide, 256 or 512 glyphs, a table of 16-bit codes.
function parsePsf1(file) {
  const mode = file[2];
  if ((mode & 0x02) === 0) fail('the font has no Unicode table');
  const height = file[3];
  const count = (mode & 0x01) !== 0 ? 512 : 256;
  const start = 4 + count * height;
  if (file.length < start) fail('short font bitmaps');
  const font = new PsfFont(8, height, count, file.subarray(4, start));
  let glyph = 0;
  let inSequence = false;
  for (let at = start; at + 1 < file.length && glyph < count; at += 2) {
    const code = file[at] | (file[at + 1] << 8);
    if (code === 0xffff) {
      ++glyph;
      inSequence = false;
    } else if (code === 0xfffe) {
      inSequence = true; // combining sequences are not needed here
    } else if (!inSequence) {
      font.note(code, glyph);
    }
  }
  return font;
}

// Version 2: any size, a table of UTF-8 texts.
function parsePsf2(file) {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const headerBytes = view.getUint32(8, true);
  const flags = view.getUint32(12, true);
  const count = view.getUint32(16, true);
  const glyphBytes = view.getUint32(20, true);
  const height = view.getUint32(24, true);
  const width = view.getUint32(28, true);
  if ((flags & 1) === 0) fail('the font has no Unicode table');
  if (glyphBytes !== Math.ceil(width / 8) * height) fail('odd glyph size');
  const start = headerBytes + count * glyphBytes;
  if (file.length < start) fail('short font bitmaps');
  const font = new PsfFont(width, height, count, file.subarray(headerBytes, start));
  const table = new TextDecoder().decode(file.subarray(start));
  let glyph = 0;
  let inSequence = false;
  // 0xFF and 0xFE are no UTF-8: the decoder turns each into U+FFFD.
  let at = start;
  for (const ch of table) {
    if (glyph >= count) break;
    const byte = file[at];
    if (ch === '\ufffd' && (byte === 0xff || byte === 0xfe)) {
      inSequence = byte === 0xfe;
      if (!inSequence) ++glyph;
      at += 1;
      continue;
    }
    const code = ch.codePointAt(0);
    if (!inSequence) font.note(code, glyph);
    at += Buffer.byteLength(ch);
  }
  return font;
}

export function parsePsf(file) {
  if (file[0] === 0x36 && file[1] === 0x04) return parsePsf1(file);
  if (file[0] === 0x72 && file[1] === 0xb5 && file[2] === 0x4a && file[3] === 0x86) return parsePsf2(file);
  return fail('not a PSF font');
}

// --- the cells -------------------------------------------------------------

function halfBlockLit(block, width, height, x, y) {
  return 2 * x >= block.left * width && 2 * x < block.right * width &&
         2 * y >= block.top * height && 2 * y < block.bottom * height;
}

// Whether the font's pixel (x < font width) of a code's cell is lit.
function glyphPixelOf(font, code) {
  const ch = GLYPHS[code];
  const block = HALF_BLOCKS.get(ch);
  if (block) return (x, y) => halfBlockLit(block, font.width, font.height, x, y);
  const glyph = font.glyphOf.get(ch) ?? font.glyphOf.get(QUESTION_MARK);
  if (glyph === undefined) fail(`no glyph for U+${ch.toString(16)} and no question mark`);
  return (x, y) => font.pixel(glyph, x, y);
}

// The 256 cells, CELL_WIDTH x font height: one word a row, leftmost pixel
// in the top bit.
export function cellRows(font) {
  if (font.width !== CELL_WIDTH - 1) fail(`the font is ${font.width} pixels wide, not 8`);
  const rows = new Uint16Array(256 * font.height);
  for (let code = 0; code < 256; ++code) {
    const lit = glyphPixelOf(font, code);
    const stretched = code >= FIRST_STRETCHED && code <= LAST_STRETCHED;
    for (let y = 0; y < font.height; ++y) {
      let word = 0;
      for (let x = 0; x < CELL_WIDTH; ++x) {
        const on = x < font.width ? lit(x, y) : stretched && lit(font.width - 1, y);
        if (on) word |= 0x8000 >> x;
      }
      rows[code * font.height + y] = word;
    }
  }
  return rows;
}

function cellBlock(rows, height) {
  const block = Buffer.alloc(6 + rows.length * 2);
  block.write('VGA1', 0, 'latin1');
  block[4] = CELL_WIDTH;
  block[5] = height;
  rows.forEach((word, i) => block.writeUInt16BE(word, 6 + 2 * i));
  return block;
}

// --- outlines --------------------------------------------------------------

// The outline of a cell's lit pixels, one font unit a pixel, y up from the
// baseline: closed contours of on-curve points, clockwise around ink. Each
// pixel edge between ink and paper becomes a directed edge (ink on its
// right); the edges chain into contours, and points in a straight line drop.
export function contoursOf(rows, code, height) {
  const lit = (x, y) => x >= 0 && x < CELL_WIDTH && y >= 0 && y < height &&
                        (rows[code * height + y] & (0x8000 >> x)) !== 0;
  const edges = new Map(); // "x,y" of a start -> list of ends
  const add = (x0, y0, x1, y1) => {
    const key = `${x0},${y0}`;
    if (!edges.has(key)) edges.set(key, []);
    edges.get(key).push([x1, y1]);
  };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < CELL_WIDTH; ++x) {
      if (!lit(x, y)) continue;
      const top = ASCENT_ROWS - y;
      const bottom = top - 1;
      if (!lit(x, y - 1)) add(x, top, x + 1, top);
      if (!lit(x + 1, y)) add(x + 1, top, x + 1, bottom);
      if (!lit(x, y + 1)) add(x + 1, bottom, x, bottom);
      if (!lit(x - 1, y)) add(x, bottom, x, top);
    }
  }
  const contours = [];
  for (const [key, ends] of edges) {
    while (ends.length > 0) {
      const [sx, sy] = key.split(',').map(Number);
      const points = [[sx, sy]];
      let [x, y] = ends.pop();
      while (x !== sx || y !== sy) {
        points.push([x, y]);
        [x, y] = edges.get(`${x},${y}`).pop();
      }
      contours.push(withoutStraightPoints(points));
    }
  }
  return contours;
}

function withoutStraightPoints(points) {
  return points.filter((point, i) => {
    const before = points[(i + points.length - 1) % points.length];
    const after = points[(i + 1) % points.length];
    const cross = (point[0] - before[0]) * (after[1] - point[1]) - (point[1] - before[1]) * (after[0] - point[0]);
    return cross !== 0;
  });
}

// --- the TrueType tables ---------------------------------------------------

class Writer {
  constructor() {
    this.bytes = [];
  }
  u8(v) {
    this.bytes.push(v & 0xff);
    return this;
  }
  u16(v) {
    return this.u8(v >> 8).u8(v);
  }
  u32(v) {
    return this.u16(v >>> 16).u16(v & 0xffff);
  }
  tag(text) {
    for (const c of text) this.u8(c.charCodeAt(0));
    return this;
  }
  buffer() {
    return Buffer.from(this.bytes);
  }
}

// A simple glyph: its contours with all points on the curve.
function glyphRecord(contours) {
  if (contours.length === 0) return { data: Buffer.alloc(0), xMin: 0, yMin: 0, xMax: 0, yMax: 0, points: 0 };
  const all = contours.flat();
  const xs = all.map((p) => p[0]);
  const ys = all.map((p) => p[1]);
  const box = { xMin: Math.min(...xs), yMin: Math.min(...ys), xMax: Math.max(...xs), yMax: Math.max(...ys) };
  const w = new Writer().u16(contours.length).u16(box.xMin).u16(box.yMin).u16(box.xMax).u16(box.yMax);
  let end = -1;
  for (const contour of contours) w.u16((end += contour.length));
  w.u16(0); // no instructions
  const flags = [];
  const xBytes = [];
  const yBytes = [];
  let [px, py] = [0, 0];
  for (const [x, y] of all) {
    let flag = 0x01; // on the curve
    const dx = x - px;
    const dy = y - py;
    if (dx === 0) flag |= 0x10;
    else {
      flag |= 0x02 | (dx > 0 ? 0x10 : 0);
      xBytes.push(Math.abs(dx));
    }
    if (dy === 0) flag |= 0x20;
    else {
      flag |= 0x04 | (dy > 0 ? 0x20 : 0);
      yBytes.push(Math.abs(dy));
    }
    flags.push(flag);
    [px, py] = [x, y];
  }
  for (const b of [...flags, ...xBytes, ...yBytes]) w.u8(b);
  return { ...box, data: w.buffer(), points: all.length };
}

function nameTable(notice) {
  const records = [
    [0, notice],
    [1, FAMILY],
    [2, 'Regular'],
    [3, 'TAVO VGA Regular'],
    [4, 'TAVO VGA Regular'],
    [5, 'Version 1.0'],
    [6, 'TAVOVGA-Regular'],
  ];
  const header = new Writer().u16(0).u16(records.length).u16(6 + 12 * records.length);
  const strings = [];
  let offset = 0;
  for (const [id, text] of records) {
    const utf16 = Buffer.from(text, 'utf16le').swap16();
    header.u16(3).u16(1).u16(0x409).u16(id).u16(utf16.length).u16(offset);
    strings.push(utf16);
    offset += utf16.length;
  }
  return Buffer.concat([header.buffer(), ...strings]);
}

// A format 4 cmap for the Basic Multilingual Plane, one segment a code point
// (plus the closing one), under Unicode and Windows Unicode BMP.
function cmapTable(glyphOfChar) {
  const chars = [...glyphOfChar.keys()].sort((a, b) => a - b);
  const segments = [...chars.map((ch) => [ch, glyphOfChar.get(ch)]), [0xffff, 0]];
  const n = segments.length;
  const searchRange = 2 * 2 ** Math.floor(Math.log2(n));
  const sub = new Writer().u16(4).u16(16 + 8 * n).u16(0);
  sub.u16(2 * n).u16(searchRange).u16(Math.log2(searchRange / 2)).u16(2 * n - searchRange);
  for (const [ch] of segments) sub.u16(ch);
  sub.u16(0);
  for (const [ch] of segments) sub.u16(ch);
  for (const [ch, glyph] of segments) sub.u16((glyph - ch + 0x10000) & 0xffff);
  for (let i = 0; i < n; ++i) sub.u16(0);
  const body = sub.buffer();
  const head = new Writer().u16(0).u16(2).u16(0).u16(3).u32(20).u16(3).u16(1).u32(20);
  return Buffer.concat([head.buffer(), body]);
}

function checksum(data) {
  let sum = 0;
  const padded = Buffer.concat([data, Buffer.alloc((4 - (data.length % 4)) % 4)]);
  for (let i = 0; i < padded.length; i += 4) sum = (sum + padded.readUInt32BE(i)) >>> 0;
  return sum;
}

// The glyphs: .notdef, then one for each Unicode character of code page 437.
function glyphTable(rows, height) {
  const glyphs = [glyphRecord([])];
  const glyphOfChar = new Map();
  GLYPHS.forEach((ch, code) => {
    if (glyphOfChar.has(ch)) return;
    glyphOfChar.set(ch, glyphs.length);
    glyphs.push(glyphRecord(contoursOf(rows, code, height)));
  });
  return { glyphs, glyphOfChar };
}

function fontTables(rows, height, notice) {
  const { glyphs, glyphOfChar } = glyphTable(rows, height);
  const descent = height - ASCENT_ROWS;
  const padded = glyphs.map((g) => Buffer.concat([g.data, Buffer.alloc(g.data.length % 2)]));
  const loca = new Writer();
  let offset = 0;
  for (const data of padded) {
    loca.u32(offset);
    offset += data.length;
  }
  loca.u32(offset);
  const inked = glyphs.filter((g) => g.points > 0);
  const box = {
    xMin: Math.min(...inked.map((g) => g.xMin)),
    yMin: Math.min(...inked.map((g) => g.yMin)),
    xMax: Math.max(...inked.map((g) => g.xMax)),
    yMax: Math.max(...inked.map((g) => g.yMax)),
  };
  const s16 = (v) => v & 0xffff;
  const head = new Writer().u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0x0009).u16(height);
  head.u32(0).u32(MADE_MAC_SECONDS).u32(0).u32(MADE_MAC_SECONDS); // created, modified
  head.u16(s16(box.xMin)).u16(s16(box.yMin)).u16(box.xMax).u16(box.yMax);
  head.u16(0).u16(8).u16(2).u16(1).u16(0); // macStyle, lowest ppem, direction, long loca, format
  const hhea = new Writer().u32(0x00010000).u16(ASCENT_ROWS).u16(s16(-descent)).u16(0).u16(CELL_WIDTH);
  hhea.u16(0).u16(0).u16(box.xMax).u16(1).u16(0).u16(0).u32(0).u32(0).u16(0).u16(glyphs.length);
  const hmtx = new Writer();
  for (const g of glyphs) hmtx.u16(CELL_WIDTH).u16(g.xMin);
  const maxp = new Writer().u32(0x00010000).u16(glyphs.length);
  maxp.u16(Math.max(...glyphs.map((g) => g.points)));
  maxp.u16(Math.max(...glyphs.map((g) => (g.points ? g.data.readUInt16BE(0) : 0))));
  maxp.u16(0).u16(0).u16(2);
  for (let i = 0; i < 8; ++i) maxp.u16(0); // no twilight, storage, instructions or components
  const chars = [...glyphOfChar.keys()];
  const os2 = new Writer().u16(4).u16(CELL_WIDTH).u16(400).u16(5).u16(0);
  for (const v of [5, 6, 0, 1, 5, 6, 0, 5]) os2.u16(v); // sub- and superscripts
  os2.u16(1).u16(6).u16(0); // strikeout size and position, family class
  for (const v of [2, 11, 6, 9, 0, 0, 0, 0, 0, 0]) os2.u8(v); // panose: text, monospaced
  os2.u32(0x80000003).u32(0x10002000).u32(0).u32(0); // Latin, Greek, arrows, boxes, blocks
  os2.tag('TAVO').u16(0x00c0); // regular, typographic metrics
  os2.u16(Math.min(...chars)).u16(Math.max(...chars));
  os2.u16(ASCENT_ROWS).u16(s16(-descent)).u16(0).u16(ASCENT_ROWS).u16(descent);
  os2.u32(0x00000001).u32(0x00010000); // code pages: Latin 1 and 437
  os2.u16(7).u16(10).u16(0x20).u16(0x20).u16(1); // x-height, cap height, default, break, context
  const post = new Writer().u32(0x00030000).u32(0).u16(s16(-descent)).u16(1).u32(1);
  post.u32(0).u32(0).u32(0).u32(0);
  return new Map([
    ['OS/2', os2.buffer()],
    ['cmap', cmapTable(glyphOfChar)],
    ['glyf', Buffer.concat(padded)],
    ['head', head.buffer()],
    ['hhea', hhea.buffer()],
    ['hmtx', hmtx.buffer()],
    ['loca', loca.buffer()],
    ['maxp', maxp.buffer()],
    ['name', nameTable(notice)],
    ['post', post.buffer()],
  ]);
}

function align4(buffer) {
  return Buffer.concat([buffer, Buffer.alloc((4 - (buffer.length % 4)) % 4)]);
}

// The tables as an sfnt (TrueType) file.
function sfnt(tables) {
  const tags = [...tables.keys()].sort();
  const n = tags.length;
  const entrySelector = Math.floor(Math.log2(n));
  const searchRange = 16 * 2 ** entrySelector;
  const head = new Writer().u32(0x00010000).u16(n).u16(searchRange).u16(entrySelector).u16(16 * n - searchRange);
  let offset = 12 + 16 * n;
  const bodies = [];
  for (const tag of tags) {
    const data = tables.get(tag);
    head.tag(tag).u32(checksum(data)).u32(offset).u32(data.length);
    bodies.push(align4(data));
    offset += align4(data).length;
  }
  return Buffer.concat([head.buffer(), ...bodies]);
}

function withChecksumAdjustment(tables) {
  const font = sfnt(tables);
  const adjustment = (0xb1b0afba - checksum(font)) >>> 0;
  const head = Buffer.from(tables.get('head'));
  head.writeUInt32BE(adjustment, 8);
  return new Map([...tables, ['head', head]]);
}

// The tables wrapped as WOFF 1.0, each compressed where that helps, with
// the private data block at the end.
function woff(tables, privateData) {
  const tags = [...tables.keys()].sort();
  const n = tags.length;
  let sfntSize = 12 + 16 * n;
  const directory = new Writer();
  const bodies = [];
  let offset = 44 + 20 * n;
  for (const tag of tags) {
    const data = tables.get(tag);
    const packed = deflateSync(data, { level: 9 });
    const stored = packed.length < data.length ? packed : data;
    directory.tag(tag).u32(offset).u32(stored.length).u32(data.length).u32(checksum(data));
    bodies.push(align4(stored));
    offset += align4(stored).length;
    sfntSize += align4(data).length;
  }
  const privOffset = offset;
  const total = privOffset + privateData.length;
  const header = new Writer().tag('wOFF').u32(0x00010000).u32(total).u16(n).u16(0).u32(sfntSize);
  header.u16(1).u16(0).u32(0).u32(0).u32(0).u32(privOffset).u32(privateData.length);
  return Buffer.concat([header.buffer(), directory.buffer(), ...bodies, privateData]);
}

// --- the code page ---------------------------------------------------------

// The page's code page table is a copy of the program's (src/pc/cp437.h):
// a font made from a copy that has drifted would draw other characters
// than the program means, so the copy is checked before any font is made.
function checkCodePage() {
  const header = readFileSync(new URL('../../../pc/cp437.h', import.meta.url), 'utf8');
  const table = header.slice(header.indexOf('kGlyphs'), header.indexOf('static_assert(kGlyphs'));
  const codes = [...table.matchAll(/0x([0-9A-Fa-f]{4})/g)].map((m) => parseInt(m[1], 16));
  const differs = codes.length !== GLYPHS.length || codes.some((ch, code) => ch !== GLYPHS[code]);
  if (differs) fail('src/platform/web/page/cp437.js differs from the table of src/pc/cp437.h');
}

// --- the licence notice ----------------------------------------------------

// The u_vga16 section of console-setup's copyright.fonts, with the lines
// before the first section that say how the console fonts stand.
function licenceNotice(copyright) {
  const text = copyright.toString('utf8');
  const preamble = text.slice(0, text.indexOf('\n== ')).trim();
  const start = text.indexOf('== u_vga16.bdf');
  if (start < 0) fail('no u_vga16 section in the copyright file');
  const next = text.indexOf('\n== ', start + 1);
  const section = text.slice(start, next < 0 ? undefined : next).trim();
  return [
    'The font of this site (vga16.woff, the family "TAVO VGA") is converted',
    "from Uni2-VGA16.psf.gz of Debian's console-setup-linux, whose VGA glyphs",
    'come from u_vga16.bdf. Its notice, from console-setup\'s copyright.fonts:',
    '',
    preamble,
    '',
    section,
    '',
  ].join('\n');
}

function main(argv) {
  if (argv.length !== 3) fail('usage: make_webfont.mjs FONT.psf[.gz] COPYRIGHT[.gz] OUT_DIR');
  const [fontPath, copyrightPath, outDir] = argv;
  checkCodePage();
  const font = parsePsf(readMaybeGzipped(fontPath));
  const rows = cellRows(font);
  const notice = licenceNotice(readMaybeGzipped(copyrightPath));
  const copyrightLine = 'Glyphs: u_vga16, Copyright (c) 2000, 2001 by Dmitry Bolkhovityanov; see fonts-LICENSE.txt';
  const tables = withChecksumAdjustment(fontTables(rows, font.height, copyrightLine));
  writeFileSync(join(outDir, 'vga16.woff'), woff(tables, cellBlock(rows, font.height)));
  // A byte order mark: a server that names no charset for .txt files still
  // has browsers read the notice's © as UTF-8.
  writeFileSync(join(outDir, 'fonts-LICENSE.txt'), `\ufeff${notice}`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`make_webfont: ${error.message}\n`);
    process.exit(1);
  }
}
