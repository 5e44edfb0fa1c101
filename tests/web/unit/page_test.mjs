// The page's pure parts, in node: the code page (the font tool checks its
// table against the program's), the scale, the spoken text, the cursor's
// colour, print jobs and the soft keyboard's edits.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { cp437ToUnicode } from '../../../src/platform/web/page/cp437.js';
import { chooseScale, cursorColor, spokenText } from '../../../src/platform/web/page/screen.js';
import { canPrint, jobFileName, jobPages, jobText } from '../../../src/platform/web/page/print_view.js';
import { codeOfCharacter, keysOfEdit } from '../../../src/platform/web/page/touch_keys.js';

describe('code page 437', () => {
  test('bytes become their characters, one each', () => {
    assert.equal(cp437ToUnicode(new Uint8Array([0xc9, 0xcd, 0xbb, 0x20, 0x8a, 0x9c, 0x00, 0xff, 0x01])),
                 '╔═╗ è£ \u00a0☺');
  });
});

describe('scale of the screen', () => {
  // space in CSS pixels, device pixel ratio -> device pixels a dot
  const cases = [
    { name: 'exact fit at 1x', width: 720, height: 400, ratio: 1, dots: 1 },
    { name: 'one pixel short shrinks to fit, smoothed', width: 719, height: 400, ratio: 1, dots: 719 / 720 },
    { name: 'width limits', width: 1500, height: 2000, ratio: 1, dots: 2 },
    { name: 'height limits', width: 4000, height: 1199, ratio: 1, dots: 2 },
    { name: 'three times', width: 2160, height: 1200, ratio: 1, dots: 3 },
    { name: 'at 1x a whole number even when far from the fit', width: 1430, height: 1000, ratio: 1, dots: 1 },
    { name: 'fractional ratio still whole device pixels', width: 1000, height: 700, ratio: 1.5, dots: 2 },
    { name: 'retina, near its fit, whole', width: 1296, height: 1000, ratio: 2, dots: 3 },
    { name: 'retina exact', width: 1440, height: 900, ratio: 2, dots: 4 },
    { name: 'phone upright fills its width', width: 390, height: 600, ratio: 3, dots: 1.625 },
    { name: 'phone sideways, whole', width: 844, height: 300, ratio: 3, dots: 2 },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const scale = chooseScale(c.width, c.height, c.ratio, 720, 400);
      assert.equal(scale.devicePixelsPerDot, c.dots);
      assert.equal(scale.cssPixelsPerDot, c.dots / c.ratio);
      assert.equal(scale.smooth, c.dots < 1);
      assert.ok(720 * scale.cssPixelsPerDot <= c.width && 400 * scale.cssPixelsPerDot <= c.height);
    });
  }
});

describe('what a screen reader hears of a row', () => {
  const cases = [
    { name: 'a framed title', row: '█████│     MENU\' PRINCIPALE     │████', spoken: "MENU' PRINCIPALE" },
    { name: 'box lines alone', row: '┌──────────┐', spoken: '' },
    { name: 'blocks between words', row: 'Data: 24-12-2026████Quarvenzio', spoken: 'Data: 24-12-2026 Quarvenzio' },
    { name: 'shades and half blocks', row: '░▒▓▀▄▌▐ Stampa ■', spoken: 'Stampa' },
    { name: 'no-break spaces and blanks', row: '  £.\u00a0 1506   ', spoken: '£. 1506' },
    { name: 'accented words stay', row: 'Questo programma è stato', spoken: 'Questo programma è stato' },
  ];
  for (const c of cases) test(c.name, () => assert.equal(spokenText(c.row), c.spoken));
});

describe('colour of the cursor', () => {
  // attribute of the cell, of the cell to its left -> PC colour
  const cases = [
    { name: 'the cell foreground', attribute: 0x1b, before: 0x1b, color: 11 },
    { name: 'blinking cell keeps its foreground', attribute: 0x9e, before: null, color: 14 },
    { name: 'black on black takes the typed colour', attribute: 0x00, before: 0x0b, color: 11 },
    { name: 'black on black at column 1', attribute: 0x00, before: null, color: 7 },
    { name: 'left cell invisible too', attribute: 0x11, before: 0x11, color: 7 },
    { name: 'grey on grey becomes black', attribute: 0x77, before: 0x77, color: 0 },
    { name: 'bright background bit ignored', attribute: 0x99, before: null, color: 9 },
  ];
  for (const c of cases) test(c.name, () => assert.equal(cursorColor(c.attribute, c.before), c.color));
});

describe('print jobs', () => {
  const bytes = (text) => Uint8Array.from(text, (ch) => ch.charCodeAt(0));
  const cases = [
    { name: 'CR LF lines', job: '\xda\xc4\xbf\r\n\xb3A\xb3\r\n', pages: [['┌─┐', '│A│']] },
    { name: 'no end on the last line', job: 'a\r\nb', pages: [['a', 'b']] },
    { name: 'bare LF and CR', job: 'a\nb\rc\r\n', pages: [['a', 'b', 'c']] },
    { name: 'empty lines kept', job: 'a\r\n\r\nb\r\n', pages: [['a', '', 'b']] },
    { name: 'form feed starts a page', job: 'a\r\n\x0cb\r\n', pages: [['a'], ['b']] },
    { name: 'form feed at the end', job: 'a\r\n\x0c', pages: [['a']] },
    { name: 'tab kept', job: 'a\tb\r\n', pages: [['a\tb']] },
  ];
  for (const c of cases) test(`pages: ${c.name}`, () => assert.deepEqual(jobPages(bytes(c.job)), c.pages));

  test('the text file is the job in UTF-8, its controls unchanged', () => {
    assert.equal(jobText(bytes('\xc9\xcd\xbb \x9c.1506\r\n\x0c')), '╔═╗ £.1506\r\n\f');
  });

  // A frame element with the given sandbox tokens (null: no sandbox).
  const frame = (tokens) => ({
    hasAttribute: (name) => name === 'sandbox' && tokens !== null,
    sandbox: { contains: (token) => (tokens ?? []).includes(token) },
  });
  const print = () => {};
  const windows = [
    { name: 'a top window', view: { print, frameElement: null }, can: true },
    { name: 'no print at all', view: { frameElement: null }, can: false },
    { name: 'a plain frame', view: { print, frameElement: frame(null) }, can: true },
    { name: 'a sandbox without dialogs', view: { print, frameElement: frame(['allow-scripts']) }, can: false },
    { name: 'a sandbox with dialogs', view: { print, frameElement: frame(['allow-scripts', 'allow-modals']) }, can: true },
    {
      name: 'a frame of another origin',
      view: { print, get frameElement() { throw new Error('cross-origin'); } },
      can: true,
    },
  ];
  for (const c of windows) test(`can print: ${c.name}`, () => assert.equal(canPrint(c.view), c.can));

  test('the file is named by the local time', () => {
    assert.equal(jobFileName(new Date(2026, 11, 24, 9, 5, 7)), 'tavo-stampa-2026-12-24-090507.txt');
  });
});

describe('soft keyboard', () => {
  const cases = [
    { name: 'digits', type: 'insertText', data: '20', keys: [['Digit2', '2'], ['Digit0', '0']] },
    { name: 'decimal point', type: 'insertText', data: '.', keys: [['Period', '.']] },
    { name: 'letter', type: 'insertText', data: 'x', keys: [['KeyX', 'x']] },
    { name: 'accented letter has no key', type: 'insertText', data: 'é', keys: [['', 'é']] },
    { name: 'backspace', type: 'deleteContentBackward', data: null, keys: [['Backspace', 'Backspace']] },
    { name: 'delete', type: 'deleteContentForward', data: null, keys: [['Delete', 'Delete']] },
    { name: 'enter', type: 'insertLineBreak', data: null, keys: [['Enter', 'Enter']] },
    { name: 'pasted newline', type: 'insertFromPaste', data: '1\n', keys: [['Digit1', '1'], ['Enter', 'Enter']] },
    { name: 'formatting is no key', type: 'formatBold', data: null, keys: [] },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(keysOfEdit(c.type, c.data), c.keys));

  test('a character a US key types is named by that key', () => {
    assert.equal(codeOfCharacter('7'), 'Digit7');
    assert.equal(codeOfCharacter('Q'), 'KeyQ');
    assert.equal(codeOfCharacter(' '), 'Space');
    assert.equal(codeOfCharacter('£'), '');
  });
});
