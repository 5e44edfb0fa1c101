// Nothing wakes while the program waits for a key: no timer or animation
// frame callback at the menu, in the line input or at the printer dialog
// (whose title blinks by CSS alone), counted twice: by the page's own hook
// and by a wrapper this test puts around the page's timers before any of
// its scripts run. While ticks are counted (the printing wait) the program
// sleeps to the tick it needs: the notice's, once a second (the page blinks
// it by itself), never one a tick; and nothing once the wait is over.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openTavo, sleep, useBrowser } from './support/browser.mjs';

const shared = useBrowser();

const kTicksPerSecond = 1193182 / 65536;

// The second witness: every timer, interval, animation frame and idle
// callback the page runs, whoever asked for it.
const kWitness = `
  window.witnessedCallbacks = 0;
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame', 'requestIdleCallback']) {
    const original = window[name];
    if (typeof original !== 'function') continue;
    window[name] = function (callback, ...rest) {
      const counted = typeof callback === 'function'
        ? (...args) => { window.witnessedCallbacks += 1; return callback(...args); }
        : callback;
      return original.call(window, counted, ...rest);
    };
  }
`;

async function counts(tavo) {
  return tavo.page.evaluate(() => ({
    hook: window.tavo.timerCallbacks(),
    witness: window.witnessedCallbacks,
    frames: window.tavo.frames(),
  }));
}

function delta(before, after) {
  return { hook: after.hook - before.hook, witness: after.witness - before.witness, frames: after.frames - before.frames };
}

async function idleFor(tavo, seconds) {
  // What the last key or frame started (a cursor's first blink, a job's end) settles first.
  await sleep(500);
  const before = await counts(tavo);
  await sleep(seconds * 1000);
  return delta(before, await counts(tavo));
}

const kNone = { hook: 0, witness: 0, frames: 0 };

test('nothing wakes at the menu or in the line input over 10 s', async (t) => {
  const tavo = await openTavo(shared, { initScripts: [kWitness] });
  try {
    await tavo.waitForGolden('menu');
    await t.test('the menu', async () => assert.deepEqual(await idleFor(tavo, 10), kNone));
    await tavo.type('1');
    await tavo.waitForText(8, 5, 'Inserisci la potenza');
    await tavo.type('12');
    await tavo.waitForText(8, 65, '12');
    await t.test('the line input', async () => assert.deepEqual(await idleFor(tavo, 10), kNone));
  } finally {
    await tavo.close();
  }
});

test('the printing wait wakes for its notice, not every tick, and nothing after', async (t) => {
  const tavo = await openTavo(shared, { initScripts: [kWitness] });
  try {
    await tavo.waitForGolden('menu');
    await tavo.type('1100\r5\r3');
    await tavo.waitForGolden('print_prompt');
    await tavo.type('\r');
    await tavo.waitForText(20, 30, 'Stampa in corso...');
    // Five seconds in the middle of the 15-second wait, past the job's end.
    await sleep(3000);
    const start = { ...(await counts(tavo)), at: Date.now() };
    await sleep(5000);
    const end = { ...(await counts(tavo)), at: Date.now() };
    const seconds = (end.at - start.at) / 1000;
    const ticks = seconds * kTicksPerSecond;
    const { hook, witness } = delta(start, end);
    await t.test(`the printing wait: ${hook} callbacks in ${seconds.toFixed(1)} s`, () => {
      // The notice's sleep and at most its frame a second: far fewer than
      // the ticks counted meanwhile, and at least the notices themselves.
      assert.ok(hook <= 2 * seconds + 2, `${hook} callbacks for ${ticks.toFixed(0)} ticks`);
      assert.ok(hook >= seconds / 2, `${hook} callbacks in ${seconds.toFixed(1)} s`);
      assert.ok(witness >= hook && witness <= 2 * seconds + 2, `the witness saw ${witness}`);
    });
    await tavo.waitForGolden('menu_after_printing', 30000);
    await t.test('the menu after the wait', async () => assert.deepEqual(await idleFor(tavo, 5), kNone));
  } finally {
    await tavo.close();
  }
});

test('nothing wakes at the printer dialog, whose title blinks', async () => {
  const tavo = await openTavo(shared, { initScripts: [kWitness, 'window.print = undefined;'] });
  try {
    await tavo.waitForGolden('menu');
    await tavo.type('1100\r5\r3\r');
    await tavo.waitForGolden('failure_dialog');
    assert.deepEqual(await idleFor(tavo, 5), kNone);
  } finally {
    await tavo.close();
  }
});
