// Golden screens of the simulated platform (tests/app/golden/<name>.txt):
// 25 rows of characters between bars (UTF-8), 25 rows of attributes (two
// hexadecimal digits a cell) and the cursor line "cursor ROW COLUMN SHAPE"
// (1-based, shape 0 hidden, 1 underline, 2 block). The browser's cells are
// read into the same form and compared cell for cell.
import fs from 'node:fs';
import path from 'node:path';

import { paths } from './paths.mjs';
import { kToUnicode } from './cp437.mjs';

export const kRows = 25;
export const kColumns = 80;
export const kShapes = ['hidden', 'underline', 'block'];

// { characters: [25 strings of 80], attributes: Uint8Array(2000), cursor: {row, column, shape} }
export function parseDump(text) {
  const lines = text.split('\n');
  if (lines.length < 2 * kRows + 1) throw new Error('not a screen dump');
  const characters = lines.slice(0, kRows).map((line) => {
    const cells = Array.from(line);
    return cells.slice(1, cells.length - 1).join('');
  });
  const attributes = new Uint8Array(kRows * kColumns);
  lines.slice(kRows, 2 * kRows).forEach((line, row) => {
    for (let column = 0; column < kColumns; ++column) {
      attributes[row * kColumns + column] = parseInt(line.substr(2 * column, 2), 16);
    }
  });
  const [, row, column, shape] = lines[2 * kRows].split(' ').map(Number);
  return { characters, attributes, cursor: { row, column, shape: kShapes[shape] } };
}

export function readGolden(name) {
  return parseDump(fs.readFileSync(path.join(paths.golden, `${name}.txt`), 'utf8'));
}

// The same form from the page's 4000 bytes of video memory and its cursor
// (row and column from 0, as the hook gives them).
export function screenOf(video, cursor) {
  const characters = [];
  const attributes = new Uint8Array(kRows * kColumns);
  for (let row = 0; row < kRows; ++row) {
    let text = '';
    for (let column = 0; column < kColumns; ++column) {
      const at = row * kColumns + column;
      text += kToUnicode[video[2 * at]];
      attributes[at] = video[2 * at + 1];
    }
    characters.push(text);
  }
  return { characters, attributes, cursor: { row: cursor.row + 1, column: cursor.column + 1, shape: cursor.shape } };
}

// The screen written back as a dump, the form the screenshot tool draws.
export function formatDump(screen) {
  const hex = (value) => value.toString(16).toUpperCase().padStart(2, '0');
  const lines = screen.characters.map((row) => `|${row}|`);
  for (let row = 0; row < kRows; ++row) {
    lines.push(Array.from(screen.attributes.subarray(row * kColumns, (row + 1) * kColumns), hex).join(''));
  }
  const { row, column, shape } = screen.cursor;
  lines.push(`cursor ${row} ${column} ${kShapes.indexOf(shape)}`);
  return lines.join('\n') + '\n';
}

// The differences of two screens, as lines naming the cell; [] when equal.
export function differences(actual, expected, most = 20) {
  const found = [];
  for (let row = 0; row < kRows; ++row) {
    const got = Array.from(actual.characters[row]);
    const want = Array.from(expected.characters[row]);
    for (let column = 0; column < kColumns; ++column) {
      const at = row * kColumns + column;
      const gotAttribute = actual.attributes[at];
      const wantAttribute = expected.attributes[at];
      if (got[column] === want[column] && gotAttribute === wantAttribute) continue;
      found.push(
        `row ${row + 1} column ${column + 1}: '${got[column]}' ${gotAttribute.toString(16)}, ` +
          `expected '${want[column]}' ${wantAttribute.toString(16)}`,
      );
    }
  }
  const { cursor: a } = actual;
  const { cursor: e } = expected;
  if (a.row !== e.row || a.column !== e.column || a.shape !== e.shape) {
    found.push(`cursor ${a.row} ${a.column} ${a.shape}, expected ${e.row} ${e.column} ${e.shape}`);
  }
  return found.length > most ? [...found.slice(0, most), `... ${found.length - most} more`] : found;
}

// The screen as text, for a failure message.
export function showScreen(screen) {
  return screen.characters.map((row) => `|${row}|`).join('\n');
}
