// Every screen of the flow in the browser, against the golden screens of the
// simulated platform: the cells (characters, attributes, cursor) through the
// test hook, the canvas's pixels against the screenshot tool's picture of
// the same cells, and the words of the accessible text layer. Each path
// types the keys that lead to its goldens on the simulated platform
// (tests/app/flow_test.cpp), with real key events.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { accessibleText, canvasPixels, kDecorativeBlocks, wordsOf } from './support/capture.mjs';
import { openTavo, sleep, useBrowser } from './support/browser.mjs';
import { decodePng, differingCells, toolPicture } from './support/pixels.mjs';

const shared = useBrowser();

// A step: keys typed (US layout; "\r" is Enter, {press} a named key), then
// the golden screen that must come. A screen that waits for a key is also
// compared pixel for pixel and word for word; one that stands only for a
// moment (a notice, the home screen's pause) by its cells alone.
const kPaths = [
  {
    name: 'home screen, menu, its notices and the information screen',
    steps: [
      { golden: 'home_screen', moment: true },
      { golden: 'menu' },
      { keys: '5', golden: 'menu_notice_wrong', moment: true },
      { golden: 'menu' },
      { keys: '2', golden: 'menu_notice_inactive', moment: true },
      { golden: 'menu' },
      { keys: '3', golden: 'info_screen' },
      { keys: ' ', golden: 'menu' },
    ],
  },
  {
    name: 'one calculation after another from the result screen',
    steps: [
      { golden: 'menu' },
      { keys: '1100\r5\r', golden: 'cost_100_5' },
      { keys: '12000\r3\r', golden: 'cost_2000_3' },
      { keys: '160\r2.5\r', golden: 'cost_60_2_5' },
      { keys: '11000\r1\r', golden: 'cost_1000_1' },
      { keys: '10\r0\r', golden: 'cost_0_0' },
      { keys: '1-100\r5\r', golden: 'cost_minus100_5' },
    ],
  },
  {
    name: 'a wrong choice on the result screen',
    steps: [
      { golden: 'menu' },
      { keys: '1100\r5\r', golden: 'cost_100_5' },
      { keys: 'x', golden: 'result_wrong_choice', moment: true },
      { golden: 'menu_after_cost' },
    ],
  },
  {
    name: 'a refused line is asked for again below',
    steps: [
      { golden: 'menu' },
      { keys: '112abc\r100\r5\r', golden: 'cost_refused_line' },
    ],
  },
  {
    name: 'an overflow asks for the hours again',
    steps: [
      { golden: 'menu' },
      { keys: '11E30\r1E10\r2\r', golden: 'cost_overflow' },
    ],
  },
  {
    name: 'printing: the prompt, the wait and the menu after it',
    steps: [
      { golden: 'menu' },
      { keys: '1100\r5\r', golden: 'cost_100_5' },
      { keys: '3', press: 'F1', golden: 'print_prompt' },
      { keys: '\r', golden: 'printing_bars', moment: true },
      { golden: 'printing_notice' },
      { golden: 'menu_after_printing', timeoutMs: 30000 },
      { keys: '11E30\r1E10\r2\r', golden: 'cost_overflow_after_print' },
    ],
  },
  {
    name: 'a print that cannot start: the printer dialog',
    // A page that cannot print at all, as in a frame without window.print.
    initScripts: ['window.print = undefined;'],
    steps: [
      { golden: 'menu' },
      { keys: '1100\r5\r', golden: 'cost_100_5' },
      { keys: '3\r', golden: 'failure_dialog' },
      { keys: '1', golden: 'failure_resume_home', moment: true },
      { golden: 'failure_resume_menu' },
      { keys: '1100\r5\r3\r', golden: 'failure_dialog_second' },
    ],
  },
];

async function checkPixels(tavo, screen) {
  const picture = toolPicture(screen);
  let found = [];
  // The canvas may be drawn in the animation frame after the cells changed.
  for (let attempt = 0; attempt < 20; ++attempt) {
    found = differingCells(await canvasPixels(tavo.page), picture);
    if (found.length === 0) return;
    await sleep(50);
  }
  assert.fail(`the canvas differs from the screenshot tool's picture:\n  ${found.join('\n  ')}`);
}

async function checkWords(tavo, screen) {
  const text = await accessibleText(tavo.page);
  const missing = wordsOf(screen).filter((word) => !text.includes(word));
  assert.deepEqual(missing, [], `words not in the accessible text:\n${text}`);
  assert.doesNotMatch(text, kDecorativeBlocks, 'decorative blocks are read out');
}

for (const path of kPaths) {
  test(path.name, async (t) => {
    const tavo = await openTavo(shared, { initScripts: path.initScripts });
    try {
      for (const step of path.steps) {
        if (step.keys) await tavo.type(step.keys);
        if (step.press) await tavo.page.keyboard.press(step.press);
        const screen = await tavo.waitForGolden(step.golden, step.timeoutMs);
        if (step.moment) continue;
        await t.test(`${step.golden}: pixels`, () => checkPixels(tavo, screen));
        await t.test(`${step.golden}: words`, () => checkWords(tavo, screen));
      }
      assert.deepEqual(tavo.errors, [], 'errors in the page');
    } finally {
      await tavo.close();
    }
  });
}

// A window made larger shows the screen at the larger whole scale.
test('the screen follows the window to a whole scale', async () => {
  const tavo = await openTavo(shared, { viewport: { width: 800, height: 600 } });
  try {
    await tavo.waitForGolden('menu');
    await tavo.page.setViewportSize({ width: 1600, height: 1000 });
    await tavo.until(
      () => tavo.page.locator('canvas').first().boundingBox(),
      (box) => (box.width === 1440 && box.height === 800 ? null : `the screen at ${JSON.stringify(box)}`),
      5000,
    );
  } finally {
    await tavo.close();
  }
});

// The screen is scaled to the window by whole pixels, so that it stays
// crisp: the largest whole scale that fits, never less than 1 where 1 fits.
for (const size of [
  { width: 800, height: 600, scale: 1 },
  { width: 1600, height: 1000, scale: 2 },
  { width: 2400, height: 1500, scale: 3 },
]) {
  test(`a ${size.width}x${size.height} window shows the screen at scale ${size.scale}`, async () => {
    const tavo = await openTavo(shared, { viewport: { width: size.width, height: size.height } });
    try {
      await tavo.waitForGolden('menu');
      const box = await tavo.page.locator('canvas').first().boundingBox();
      assert.deepEqual({ width: box.width, height: box.height }, { width: 720 * size.scale, height: 400 * size.scale });
      assert.ok(Number.isInteger(box.x) && Number.isInteger(box.y), `the screen stands on whole pixels: ${JSON.stringify(box)}`);
    } finally {
      await tavo.close();
    }
  });
}

// The cursor, an element over the canvas that CSS blinks, in the shapes the
// program sets: the cell's last scan line in overwrite mode, its lower half
// in insert mode, as the screenshot tool draws them. The window's pixels at
// scale 1, in the cursor's shown phase (its animation at its start). The
// cursor stands on a typed digit: on a cell whose foreground is its
// background the page draws it in the colour typed on its left, where the
// VGA's would not show.
test('the cursor as the screenshot tool draws it', async (t) => {
  const tavo = await openTavo(shared, { viewport: { width: 800, height: 600 } });
  try {
    await tavo.waitForGolden('menu');
    await tavo.type('112');
    for (const step of [
      { shape: 'underline', keys: ['ArrowLeft'] },
      { shape: 'block', keys: ['Insert'] },
    ]) {
      for (const key of step.keys) await tavo.page.keyboard.press(key);
      const screen = await tavo.waitForScreen(`the ${step.shape} cursor`, (s) => s.cursor.shape === step.shape);
      await t.test(step.shape, async () => {
        const box = await tavo.page.locator('canvas').first().boundingBox();
        const shot = decodePng(await tavo.page.screenshot({ clip: box, animations: 'disabled' }));
        const found = differingCells({ width: shot.width, height: shot.height, rgba: shot.rgb, channels: 3 }, toolPicture(screen));
        assert.deepEqual(found, []);
      });
    }
  } finally {
    await tavo.close();
  }
});

// Blinking at the VGA's rate, by CSS animations alone (no timer wakes for
// it): a cycle of 32 frames of the 70.086 Hz text mode for blinking cells,
// 16 for the cursor.
const kVgaFrameMs = 1000 / 70.086;

async function animations(tavo) {
  return tavo.page.evaluate(() =>
    document.getAnimations().map((a) => ({ running: a.playState === 'running', cycleMs: a.effect.getComputedTiming().duration })),
  );
}

test('blinking cells and the cursor blink at the VGA rate', async (t) => {
  const tavo = await openTavo(shared, { initScripts: ['window.print = undefined;'] });
  try {
    await tavo.waitForGolden('menu');
    await t.test('no animation where nothing blinks', async () => assert.deepEqual(await animations(tavo), []));
    await tavo.type('1');
    await tavo.waitForText(8, 5, 'Inserisci la potenza');
    await t.test('the cursor: 16 frames', async () => {
      const found = await animations(tavo);
      assert.equal(found.length, 1, JSON.stringify(found));
      assert.ok(found[0].running && Math.abs(found[0].cycleMs - 16 * kVgaFrameMs) < 0.5, JSON.stringify(found));
    });
    await tavo.type('100\r5\r3\r');
    await tavo.waitForGolden('failure_dialog');
    await t.test('the dialog title: 32 frames', async () => {
      const found = await animations(tavo);
      assert.equal(found.length, 1, JSON.stringify(found));
      assert.ok(found[0].running && Math.abs(found[0].cycleMs - 32 * kVgaFrameMs) < 0.5, JSON.stringify(found));
    });
  } finally {
    await tavo.close();
  }
});
