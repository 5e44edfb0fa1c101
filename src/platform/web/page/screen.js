// The PC's 80x25 colour text screen on a web page: the cells drawn on a
// canvas in the VGA font and colours, scaled by whole device pixels; the
// blinking cells and the cursor animated by CSS (style.css), so that a
// screen that waits for a key wakes nothing; and two layers of text kept in
// step with the cells, one to select and copy, one for screen readers.
//
//   const screen = new Screen(rootElement, await loadFont('vga16.woff'));
//   screen.present(video, { row, column, shape });  // only when something changed

import { cp437ToUnicode } from './cp437.js';

export const COLUMNS = 80;
export const ROWS = 25;
export const FONT_FAMILY = 'TAVO VGA';

const PAGE0_BYTES = COLUMNS * ROWS * 2;
const BLINK_BIT = 0x80;

// The VGA text palette, by PC colour number, as 0xRRGGBB.
const VGA_RGB = Object.freeze([
  0x000000, // 0 black
  0x0000aa, // 1 blue
  0x00aa00, // 2 green
  0x00aaaa, // 3 cyan
  0xaa0000, // 4 red
  0xaa00aa, // 5 magenta
  0xaa5500, // 6 brown: the DAC halves dark yellow's green
  0xaaaaaa, // 7 light grey
  0x555555, // 8 dark grey
  0x5555ff, // 9 light blue
  0x55ff55, // 10 light green
  0x55ffff, // 11 light cyan
  0xff5555, // 12 light red
  0xff55ff, // 13 light magenta
  0xffff55, // 14 yellow
  0xffffff, // 15 white
]);

// The same colours as ImageData pixels (bytes R, G, B, A in memory, read as
// one little-endian word).
const PIXEL = VGA_RGB.map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0);
const TRANSPARENT = 0;

// The scan lines the cursor covers in each of its shapes, in a 16-line cell:
// the last scan line in overwrite mode, the lower half in insert mode.
const CURSOR_LINES = Object.freeze({
  underline: { first: 15, last: 15 },
  block: { first: 8, last: 15 },
});

// Runs of these are decoration (box lines, blocks, shades, squares): a
// screen reader is not made to read them out.
const DECORATION = /[\u2500-\u259f\u25a0\u25ac]+/g;

// --- the font ----------------------------------------------------------------

// The cells of the VGA font from the private data block of the site's WOFF
// file (written by src/platform/web/tools/make_webfont.mjs): width, height,
// and for each code 0-255 its rows, the leftmost pixel in the top bit.
export function parseFontFile(buffer) {
  const view = new DataView(buffer);
  if (view.getUint32(0) !== 0x774f4646) throw new Error('not a WOFF font'); // "wOFF"
  const offset = view.getUint32(36);
  const length = view.getUint32(40);
  if (length < 6 || offset + length > buffer.byteLength) throw new Error('the font holds no cells');
  const magic = String.fromCharCode(...new Uint8Array(buffer, offset, 4));
  if (magic !== 'VGA1') throw new Error('the font holds no cells');
  const width = view.getUint8(offset + 4);
  const height = view.getUint8(offset + 5);
  if (width > 16 || length < 6 + 256 * height * 2) throw new Error('short font cells');
  const rows = new Uint16Array(256 * height);
  for (let i = 0; i < rows.length; ++i) rows[i] = view.getUint16(offset + 6 + 2 * i);
  return { width, height, rows };
}

// Fetches the site's font: its cells for the canvas, and its outlines as the
// web font FONT_FAMILY for the text layer and the print view.
export async function loadFont(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const buffer = await response.arrayBuffer();
  const font = parseFontFile(buffer);
  if (typeof FontFace === 'function' && document.fonts) {
    const face = new FontFace(FONT_FAMILY, buffer);
    document.fonts.add(face);
    face.load().catch(() => {}); // without it, text falls back to monospace
  }
  return font;
}

// --- pure decisions ---------------------------------------------------------

// How big a dot of the screen is drawn in a space of width x height CSS
// pixels: a whole number of device pixels, the most that fits, so that every
// dot is the same square. Two cases fit the space instead: where not even
// one device pixel a dot fits (drawn smoothed), and on a dense display (two
// or more device pixels to the CSS pixel, as on phones) where the whole
// number would leave more than a quarter of the width or height unused;
// there the dots differ by one small device pixel at most.
export function chooseScale(widthCss, heightCss, devicePixelRatio, screenWidthDots, screenHeightDots) {
  const ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  const fits = Math.max(Math.min((widthCss * ratio) / screenWidthDots, (heightCss * ratio) / screenHeightDots), 0.1);
  const whole = Math.floor(fits);
  const fill = whole >= 1 && (ratio < 2 || whole / fits >= 0.75);
  const devicePixels = fill ? whole : fits;
  return { devicePixelsPerDot: devicePixels, cssPixelsPerDot: devicePixels / ratio, smooth: devicePixels < 1 };
}

// What a screen reader hears of a row: its words, without the decoration.
export function spokenText(rowText) {
  return rowText.replace(DECORATION, ' ').replace(/\s+/g, ' ').trim();
}

// The colour of the cursor on a cell (attribute), given the attribute of the
// cell to its left (null in column 1): the VGA draws it in the cell's
// foreground, which is no help where that equals the background (a cell
// not yet typed on a band of blanks); there it takes the colour just typed
// on its left, or else light grey (black on a light grey cell).
export function cursorColor(attribute, attributeBefore) {
  const visibleOn = (a) => a !== null && (a & 0x0f) !== ((a >> 4) & 0x07);
  if (visibleOn(attribute)) return attribute & 0x0f;
  const background = (attribute >> 4) & 0x07;
  if (visibleOn(attributeBefore) && (attributeBefore & 0x0f) !== background) return attributeBefore & 0x0f;
  return background === 7 ? 0 : 7;
}

// --- the screen -------------------------------------------------------------

function element(document, tag, className, parent) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  parent.append(node);
  return node;
}

export class Screen {
  // Builds the screen inside root (emptied first) with the font of loadFont.
  constructor(root, font) {
    this.root = root;
    this.font = font;
    this.widthDots = COLUMNS * font.width;
    this.heightDots = ROWS * font.height;
    this.shown = new Uint8Array(PAGE0_BYTES).fill(0xff); // no cell is drawn yet
    this.cursor = { row: 0, column: 0, shape: 'hidden' };
    this.scale = null;
    this.build(root.ownerDocument);
    this.observeSize();
  }

  build(document) {
    this.root.replaceChildren();
    this.root.classList.add('tavo-screen');
    const stage = element(document, 'div', 'tavo-stage', this.root);
    this.stage = stage;
    this.cellsCanvas = this.canvas(document, 'tavo-cells', stage);
    this.blinkCanvas = this.canvas(document, 'tavo-blink', stage);
    this.cursorBox = element(document, 'div', 'tavo-cursor', stage);
    this.cursorBox.hidden = true;
    const text = element(document, 'div', 'tavo-text', stage);
    text.setAttribute('aria-hidden', 'true'); // the spoken layer below says it
    text.style.fontFamily = `"${FONT_FAMILY}", monospace`;
    this.textRowsBoxes = Array.from({ length: ROWS }, () => element(document, 'div', 'tavo-row', text));
    this.textLayer = text;
    const spoken = element(document, 'div', 'tavo-spoken', this.root);
    spoken.setAttribute('aria-live', 'polite');
    spoken.setAttribute('lang', 'it');
    this.spokenRows = Array.from({ length: ROWS }, () => element(document, 'div', '', spoken));
    this.cellsContext = this.cellsCanvas.getContext('2d');
    this.blinkContext = this.blinkCanvas.getContext('2d');
    this.cells = this.cellsContext.createImageData(this.widthDots, this.heightDots);
    this.blink = this.blinkContext.createImageData(this.widthDots, this.heightDots);
    this.cellPixels = new Uint32Array(this.cells.data.buffer);
    this.blinkPixels = new Uint32Array(this.blink.data.buffer);
  }

  canvas(document, className, parent) {
    const canvas = element(document, 'canvas', className, parent);
    canvas.width = this.widthDots;
    canvas.height = this.heightDots;
    canvas.setAttribute('aria-hidden', 'true');
    return canvas;
  }

  // The canvas of the steady phase: blinking cells in their shown phase.
  canvasElement() {
    return this.cellsCanvas;
  }

  // The 25 rows as the text layer holds them, in Unicode.
  textRows() {
    return this.textRowsBoxes.map((row) => row.textContent);
  }

  // Draws the cells of page 0 (char, attribute pairs) that changed since the
  // last call, and places the cursor ({row, column} from 0, shape 'hidden',
  // 'underline' or 'block').
  present(video, cursor) {
    let first = ROWS;
    let last = -1;
    for (let row = 0; row < ROWS; ++row) {
      if (!this.presentRow(video, row)) continue;
      first = Math.min(first, row);
      last = row;
    }
    if (last >= 0) {
      const y = first * this.font.height;
      const height = (last - first + 1) * this.font.height;
      this.cellsContext.putImageData(this.cells, 0, 0, 0, y, this.widthDots, height);
      this.blinkContext.putImageData(this.blink, 0, 0, 0, y, this.widthDots, height);
      this.stage.classList.toggle('tavo-blinking', this.anyBlinking());
    }
    this.placeCursor(cursor);
  }

  // Draws a row's changed cells; true when any changed.
  presentRow(video, row) {
    let changed = false;
    for (let column = 0; column < COLUMNS; ++column) {
      const at = (row * COLUMNS + column) * 2;
      const code = video[at];
      const attribute = video[at + 1];
      if (code === this.shown[at] && attribute === this.shown[at + 1]) continue;
      this.shown[at] = code;
      this.shown[at + 1] = attribute;
      this.drawCell(row, column, code, attribute);
      changed = true;
    }
    if (changed) this.writeRowText(row);
    return changed;
  }

  // The cell on the steady canvas, and on the blink canvas its hidden phase
  // (all background) when it blinks, else nothing.
  drawCell(row, column, code, attribute) {
    const { width, height, rows } = this.font;
    const foreground = PIXEL[attribute & 0x0f];
    const background = PIXEL[(attribute >> 4) & 0x07];
    const hidden = (attribute & BLINK_BIT) !== 0 ? background : TRANSPARENT;
    let at = row * height * this.widthDots + column * width;
    for (let y = 0; y < height; ++y, at += this.widthDots) {
      const bits = rows[code * height + y];
      for (let x = 0; x < width; ++x) {
        this.cellPixels[at + x] = (bits & (0x8000 >> x)) !== 0 ? foreground : background;
        this.blinkPixels[at + x] = hidden;
      }
    }
  }

  writeRowText(row) {
    const start = row * COLUMNS * 2;
    const codes = new Uint8Array(COLUMNS);
    for (let column = 0; column < COLUMNS; ++column) codes[column] = this.shown[start + column * 2];
    const text = cp437ToUnicode(codes);
    this.textRowsBoxes[row].textContent = text;
    const spoken = spokenText(text);
    if (this.spokenRows[row].textContent !== spoken) this.spokenRows[row].textContent = spoken;
  }

  anyBlinking() {
    for (let at = 1; at < PAGE0_BYTES; at += 2) {
      if ((this.shown[at] & BLINK_BIT) !== 0) return true;
    }
    return false;
  }

  // The cursor box over its cell, in the cell's foreground colour as the
  // VGA draws it; hidden for the hidden shape or a place off the screen.
  placeCursor(cursor) {
    this.cursor = { row: cursor.row, column: cursor.column, shape: cursor.shape };
    const lines = CURSOR_LINES[cursor.shape];
    const inside = cursor.row >= 0 && cursor.row < ROWS && cursor.column >= 0 && cursor.column < COLUMNS;
    this.cursorBox.hidden = !lines || !inside;
    if (this.cursorBox.hidden) return;
    const at = (cursor.row * COLUMNS + cursor.column) * 2;
    const before = cursor.column > 0 ? this.shown[at - 1] : null;
    const color = cursorColor(this.shown[at + 1], before);
    const { style } = this.cursorBox;
    style.setProperty('--tavo-cursor-column', cursor.column);
    style.setProperty('--tavo-cursor-row', cursor.row);
    style.setProperty('--tavo-cursor-first', lines.first);
    style.setProperty('--tavo-cursor-lines', lines.last - lines.first + 1);
    style.backgroundColor = `#${VGA_RGB[color].toString(16).padStart(6, '0')}`;
  }

  // Re-chooses the scale whenever the space for the screen changes size.
  observeSize() {
    const view = this.root.ownerDocument.defaultView;
    const fit = () => this.fit(view);
    if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(this.root);
    else view.addEventListener('resize', fit);
    this.watchPixelRatio(view, fit);
    fit();
  }

  // A page zoom or a move to another monitor changes the device pixel ratio
  // without always resizing the root.
  watchPixelRatio(view, fit) {
    if (typeof view.matchMedia !== 'function') return;
    const query = view.matchMedia(`(resolution: ${view.devicePixelRatio}dppx)`);
    query.addEventListener('change', () => {
      fit();
      this.watchPixelRatio(view, fit);
    }, { once: true });
  }

  fit(view) {
    const ratio = view.devicePixelRatio || 1;
    const scale = chooseScale(this.root.clientWidth, this.root.clientHeight, ratio, this.widthDots, this.heightDots);
    this.scale = scale;
    const { style } = this.stage;
    const widthCss = this.widthDots * scale.cssPixelsPerDot;
    const heightCss = this.heightDots * scale.cssPixelsPerDot;
    // Whole device pixels from the root's corner, so that the dots stay crisp.
    const left = Math.max(0, Math.floor(((this.root.clientWidth - widthCss) / 2) * ratio) / ratio);
    const top = Math.max(0, Math.floor(((this.root.clientHeight - heightCss) / 2) * ratio) / ratio);
    style.setProperty('--tavo-dot', `${scale.cssPixelsPerDot}px`);
    style.setProperty('--tavo-cell-width', this.font.width);
    style.setProperty('--tavo-cell-height', this.font.height);
    style.left = `${left}px`;
    style.top = `${top}px`;
    style.width = `${widthCss}px`;
    style.height = `${heightCss}px`;
    this.stage.classList.toggle('tavo-smooth', scale.smooth);
  }
}
