// A phone: a small viewport with touch and no keyboard. A tap on the screen
// brings up the soft keyboard (a focused text input), whose digits, Enter
// and Backspace reach the program; the on-screen keys give the rest. A
// whole calculation is done so, the program ended with Esc and started
// again with a tap.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openTavo, useBrowser } from './support/browser.mjs';

const shared = useBrowser();

const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

function onScreenKey(tavo, name) {
  return tavo.page.getByRole('group', { name: 'Tasti sullo schermo' }).getByRole('button', { name, exact: true });
}

// What a soft keyboard sends: the text as an edit of the focused input,
// with no key event (as most Android keyboards do).
async function softType(tavo, text) {
  await tavo.page.keyboard.insertText(text);
}

// A soft keyboard's Enter or Backspace: a key event with no physical key.
async function softKey(tavo, key, keyCode) {
  await tavo.sendKey({ code: '', key, keyCode });
}

test('a calculation with taps, the soft keyboard and the on-screen keys', async () => {
  const tavo = await openTavo(shared, kPhone);
  try {
    await tavo.waitForGolden('menu');
    await onScreenKey(tavo, '1').tap();
    await tavo.waitForText(8, 5, 'Inserisci la potenza');

    await tavo.page.locator('#screen').tap();
    const focused = await tavo.page.evaluate(() => document.activeElement?.tagName);
    assert.equal(focused, 'INPUT', 'a tap on the screen focuses a text input for the soft keyboard');

    await softType(tavo, '20009');
    await tavo.waitForText(8, 65, '20009');
    await softKey(tavo, 'Backspace', 8);
    await tavo.waitForScreen('20009 less its 9', (s) => Array.from(s.characters[7]).slice(64).join('').split('█')[0].trimEnd() === '2000');
    await softKey(tavo, 'Enter', 13);
    await tavo.waitForText(9, 5, 'Inserisci il tempo di utilizzo (in ore)');

    // The same with the on-screen keys.
    await softType(tavo, '35');
    await onScreenKey(tavo, 'Backspace').tap();
    await onScreenKey(tavo, 'Invio').tap();
    // The results of 2000 W for 3 hours (the corrected cells stay blank).
    await tavo.waitForText(15, 43, ' 2000 ');
    await tavo.waitForText(16, 43, ' 3 ');
    await tavo.waitForText(18, 42, '£.1506 ');

    await onScreenKey(tavo, 'Esc').tap();
    const status = await tavo.waitForStatus((s) => !s.running, 'ended');
    assert.equal(status.exitCode, 0);
    await tavo.page.locator('#screen').tap();
    await tavo.waitForStatus((s) => s.running, 'running again');
    await tavo.waitForGolden('menu');
    assert.deepEqual(tavo.errors, []);
  } finally {
    await tavo.close();
  }
});

test('the screen fits the phone', async () => {
  const tavo = await openTavo(shared, kPhone);
  try {
    await tavo.waitForGolden('menu');
    const box = await tavo.page.evaluate(() => {
      const canvas = document.querySelector('canvas');
      const rect = canvas.getBoundingClientRect();
      return { left: rect.left, right: rect.right, width: rect.width, height: rect.height, window: window.innerWidth };
    });
    assert.ok(box.left >= 0 && box.right <= box.window + 0.5, `the screen ${JSON.stringify(box)} is inside the window`);
    assert.ok(Math.abs(box.width / box.height - 720 / 400) < 0.01, `the screen keeps its shape: ${JSON.stringify(box)}`);
  } finally {
    await tavo.close();
  }
});
