// Accessibility: axe-core finds no violation on the page's states (the
// menu, a result, the information screen, the printer dialog, the help, the
// print view, the ended program, a phone); the spoken layer follows the
// screen politely and leaves the decorative blocks out; and selecting the
// screen's text and copying it gives its characters in Unicode.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openTavo, useBrowser } from './support/browser.mjs';
import { readGolden } from './support/golden.mjs';
import { requireModule } from './support/paths.mjs';

const shared = useBrowser();
const kAxe = requireModule.resolve('axe-core/axe.min.js');

async function violations(tavo) {
  await tavo.page.addScriptTag({ path: kAxe });
  const found = await tavo.page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => `${v.id} (${v.impact}): ${v.help}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return found;
}

const kCountPrintDialogs = 'window.print = () => {};';

const kStates = [
  { name: 'the menu', reach: async (tavo) => tavo.waitForGolden('menu') },
  {
    name: 'a result',
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.type('12000\r3\r');
      await tavo.waitForGolden('cost_2000_3');
    },
  },
  {
    name: 'the information screen',
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.type('3');
      await tavo.waitForGolden('info_screen');
    },
  },
  {
    name: 'the printer dialog',
    initScripts: ['window.print = undefined;'],
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.type('1100\r5\r3\r');
      await tavo.waitForGolden('failure_dialog');
    },
  },
  {
    name: 'the print view',
    initScripts: [kCountPrintDialogs],
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.type('1100\r5\r3\r');
      await tavo.page.getByRole('button', { name: 'Salva come testo' }).waitFor({ timeout: 20000 });
    },
  },
  {
    name: 'the help',
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.page.getByRole('button', { name: 'Aiuto' }).click();
      await tavo.page.getByRole('dialog').waitFor();
    },
  },
  {
    name: 'the ended program',
    reach: async (tavo) => {
      await tavo.waitForGolden('menu');
      await tavo.type('4');
      await tavo.waitForStatus((s) => !s.running, 'ended');
    },
  },
  {
    name: 'a phone',
    options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
    reach: async (tavo) => tavo.waitForGolden('menu'),
  },
];

test('axe-core finds no violation', async (t) => {
  for (const state of kStates) {
    await t.test(state.name, async () => {
      const tavo = await openTavo(shared, { ...state.options, initScripts: state.initScripts });
      try {
        await state.reach(tavo);
        assert.deepEqual(await violations(tavo), []);
      } finally {
        await tavo.close();
      }
    });
  }
});

// The live region a screen reader follows, as text.
async function spokenText(tavo) {
  return tavo.page.evaluate(() =>
    Array.from(document.querySelectorAll('[aria-live]'), (region) => region.textContent).join('\n'),
  );
}

test('the spoken layer follows the screen politely, without the blocks', async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.waitForGolden('menu');
    const live = await tavo.page.evaluate(() => Array.from(document.querySelectorAll('[aria-live]'), (r) => r.getAttribute('aria-live')));
    assert.deepEqual(live, ['polite']);
    assert.match(await spokenText(tavo), /MENU' PRINCIPALE/);
    await tavo.type('3');
    await tavo.waitForGolden('info_screen');
    const spoken = await spokenText(tavo);
    assert.match(spoken, /Informazioni su\.\.\. TAVO/);
    assert.doesNotMatch(spoken, /[█▄▀▌▐░▒▓]/u);
  } finally {
    await tavo.close();
  }
});

test("selecting and copying the screen gives its characters in Unicode", async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.url });
    await tavo.waitForGolden('menu');
    // Drag across the whole screen, as a mouse selects it.
    const box = await tavo.page.locator('canvas').first().boundingBox();
    await tavo.page.mouse.move(box.x + 1, box.y + 1);
    await tavo.page.mouse.down();
    await tavo.page.mouse.move(box.x + box.width - 1, box.y + box.height - 1, { steps: 10 });
    await tavo.page.mouse.up();
    await tavo.page.keyboard.press('Control+C');
    const copied = await tavo.page.evaluate(() => navigator.clipboard.readText());
    const rows = copied.split(/\r?\n/).map((row) => row.trimEnd());
    const expected = readGolden('menu').characters.map((row) => row.trimEnd());
    // The menu's rows as the screen shows them, box lines and blocks included.
    for (const row of [0, 1, 6, 8, 22]) assert.ok(rows.includes(expected[row]), `row ${row + 1} "${expected[row]}" in:\n${copied}`);
    // The copy was the browser's, not a key for the program.
    assert.equal((await tavo.status()).running, true);
  } finally {
    await tavo.close();
  }
});
