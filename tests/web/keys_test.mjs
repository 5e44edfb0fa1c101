// Real key events through the browser's protocol: the PC keys in the line
// editor, by physical key (code) and character (key), with the German and
// French layouts' own characters, the keypad with NumLock on and off, Alt
// with keypad digits, Pause, Ctrl+Break and Ctrl+PrtSc; a paste; the keys
// the page takes from the browser; and the endings by Esc and by 4.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openTavo, sleep, useBrowser } from './support/browser.mjs';

const shared = useBrowser();

// The watts line of the cost screen: row 8, typed text from column 65.
const kLineRow = 8;
const kLineColumn = 65;

function lineOf(screen, row) {
  return screen.characters[row - 1];
}

function lineText(screen) {
  const rest = Array.from(screen.characters[kLineRow - 1]).slice(kLineColumn - 1).join('');
  return rest.split('█')[0].trimEnd();
}

// Keys: a name Playwright's keyboard presses (US layout), or the fields of
// one key event sent as they are (code, key, keyCode, text, modifiers).
async function press(tavo, keys) {
  for (const key of keys) {
    if (typeof key === 'string') await tavo.page.keyboard.press(key);
    else await tavo.sendKey(key);
  }
}

const kAlt = 1;
const kCtrl = 2;
const kShift = 8;
const numpad = (digit, key, keyCode) => ({ code: `Numpad${digit}`, key, keyCode, location: 3 });
const numpadDigit = (digit) => ({ ...numpad(digit, String(digit), 96 + digit), text: String(digit) });

// Each case starts on an empty line in overwrite mode; the cursor is the
// place in the line (from 0) after the keys.
const kLineCases = [
  { name: 'digits', keys: ['1', '2', '3', '4'], text: '1234', at: 4 },
  { name: 'Backspace', keys: ['1', '2', '3', 'Backspace'], text: '12', at: 2 },
  { name: 'Left and overwriting', keys: ['1', '2', '3', 'ArrowLeft', 'ArrowLeft', '9'], text: '193', at: 2 },
  { name: 'Right', keys: ['1', '2', 'Home', 'ArrowRight', '9'], text: '19', at: 2 },
  { name: 'Home and Delete', keys: ['1', '2', '3', 'Home', 'Delete'], text: '23', at: 0 },
  { name: 'End', keys: ['1', '2', 'Home', 'End', '3'], text: '123', at: 3 },
  { name: 'Ctrl+End deletes to the end', keys: ['1', '2', '3', '4', 'Home', 'ArrowRight', 'Control+End'], text: '1', at: 1 },
  { name: 'Ctrl+Left by words', keys: ['1', '2', ' ', '3', '4', 'Control+ArrowLeft', '9'], text: '12 94', at: 4 },
  { name: 'Ctrl+Right by words', keys: ['1', '2', ' ', '3', '4', 'Home', 'Control+ArrowRight', '9'], text: '12 94', at: 4 },
  { name: 'Tab to the next stop of 8', keys: ['1', 'Tab', '2'], text: '1       2', at: 9 },
  { name: 'Esc clears the line', keys: ['1', '2', '3', 'Escape'], text: '', at: 0 },
  // The PC's control keys of the editor: Ctrl+B and Ctrl+K move, Ctrl+E and Ctrl+U delete.
  { name: 'Ctrl+B by words', keys: ['1', '2', ' ', '3', '4', 'Control+KeyB', '9'], text: '12 94', at: 4 },
  { name: 'Ctrl+K to the start', keys: ['1', '2', 'Control+KeyK', '9'], text: '92', at: 1 },
  { name: 'Ctrl+E deletes to the end', keys: ['1', '2', '3', 'Home', 'ArrowRight', 'Control+KeyE'], text: '1', at: 1 },
  { name: 'Ctrl+U clears the line', keys: ['1', '2', 'Control+KeyU'], text: '', at: 0 },
  { name: 'Shift gives the shifted character', keys: ['Shift+Digit1', 'Shift+Equal'], text: '!+', at: 2 },
  { name: 'extended keys that edit nothing', keys: ['1', 'ArrowUp', 'ArrowDown', 'PageUp', 'F1', 'F10', 'F12'], text: '1', at: 1 },
  { name: 'keypad digits with NumLock on', keys: [numpadDigit(1), numpadDigit(9), { code: 'NumpadDecimal', key: '.', keyCode: 110, text: '.', location: 3 }, { code: 'NumpadSubtract', key: '-', keyCode: 109, text: '-', location: 3 }], text: '19.-', at: 4 },
  { name: 'keypad with NumLock off edits', keys: ['1', '2', numpad(4, 'ArrowLeft', 37), '9', numpad(7, 'Home', 36), numpad('Decimal', 'Delete', 46)], text: '9', at: 0 },
  // Alt+130 is é in code page 437.
  { name: 'Alt with keypad digits', keys: [{ code: 'AltLeft', key: 'Alt', keyCode: 18, modifiers: kAlt, location: 1, hold: true }, { ...numpad(1, '1', 97), modifiers: kAlt }, { ...numpad(3, '3', 99), modifiers: kAlt }, { ...numpad(0, '0', 96), modifiers: kAlt }, { code: 'AltLeft', key: 'Alt', keyCode: 18, release: true, location: 1 }], text: 'é', at: 1 },
  // German: z and y swapped, ö where the US ; is; French: a where q is, é on 2.
  { name: 'German z y ö', keys: [{ code: 'KeyY', key: 'z', keyCode: 90, text: 'z' }, { code: 'KeyZ', key: 'y', keyCode: 89, text: 'y' }, { code: 'Semicolon', key: 'ö', keyCode: 192, text: 'ö' }], text: 'zyö', at: 3 },
  { name: 'French a é', keys: [{ code: 'KeyQ', key: 'a', keyCode: 65, text: 'a' }, { code: 'Digit2', key: 'é', keyCode: 50, text: 'é' }, { code: 'KeyW', key: 'z', keyCode: 90, text: 'z' }], text: 'aéz', at: 3 },
  // AltGr+Q is @ on a German keyboard; Linux reports it with neither Ctrl nor Alt.
  { name: 'German AltGr+Q @', keys: [{ code: 'KeyQ', key: '@', keyCode: 81, text: '@' }], text: '@', at: 1 },
  // Ctrl goes by the letter the layout types: Ctrl+A (code 1, ☺) on the
  // French A, which is the US Q's key.
  { name: 'French Ctrl+A by its letter', keys: [{ code: 'KeyQ', key: 'a', keyCode: 65, modifiers: kCtrl }], text: '☺', at: 1 },
];

// A key held down (Alt for its keypad digits) or let go, beside the others.
async function pressCase(tavo, keys) {
  const cdp = await tavo.cdp();
  for (const key of keys) {
    if (typeof key === 'object' && (key.hold || key.release)) {
      const { code, key: name, keyCode, modifiers = 0, location } = key;
      await cdp.send('Input.dispatchKeyEvent', {
        type: key.hold ? 'rawKeyDown' : 'keyUp',
        code,
        key: name,
        modifiers,
        location,
        windowsVirtualKeyCode: keyCode,
        nativeVirtualKeyCode: keyCode,
      });
    } else {
      await press(tavo, [key]);
    }
  }
}

// The page's status line says that the program has ended, with its status.
async function expectEndedSaying(tavo, code) {
  const line = tavo.page.getByRole('status');
  await line.waitFor({ state: 'visible' });
  assert.match(await line.textContent(), new RegExp(`\\b${code}\\b`));
}

// At the closing prompt ("Premere un tasto per tornare al sistema"), a key
// ends the program with the exit status given.
async function endAtClosingPrompt(tavo, code) {
  await tavo.waitForScreen('the closing prompt', (s) => s.characters.join('').includes('Premere un tasto per tornare al sistema'));
  // The prompt throws away the keys of its first quarter of a second.
  await sleep(1000);
  await tavo.type(' ');
  const status = await tavo.waitForStatus((s) => !s.running, 'ended');
  assert.equal(status.exitCode, code);
  await expectEndedSaying(tavo, code);
}

async function toCostScreen(tavo) {
  await tavo.waitForGolden('menu');
  await tavo.type('1');
  await tavo.waitForText(8, 5, 'Inserisci la potenza di un apparecchio elettrico (in Watt): ');
}

test('the line editor by physical key and character', async (t) => {
  const tavo = await openTavo(shared);
  try {
    await toCostScreen(tavo);
    for (const c of kLineCases) {
      await t.test(c.name, async () => {
        await pressCase(tavo, c.keys);
        const want = { text: c.text, row: kLineRow - 1, column: kLineColumn - 1 + c.at };
        let got = null;
        try {
          await tavo.waitForScreen('the line', (screen) => {
            got = { text: lineText(screen), row: screen.cursor.row - 1, column: screen.cursor.column - 1 };
            return got.text === want.text && got.column === want.column && got.row === want.row;
          }, 3000);
        } catch {
          assert.deepEqual(got, want);
        } finally {
          await tavo.page.keyboard.press('Escape');
          await tavo.waitForScreen('an empty line', (screen) => lineText(screen) === '');
        }
      });
    }
    await t.test('Insert: insert mode with a block cursor, and back', async () => {
      await press(tavo, ['1', '3', 'ArrowLeft', 'Insert', '2']);
      const screen = await tavo.waitForScreen('123', (s) => lineText(s) === '123');
      assert.equal(screen.cursor.shape, 'block');
      await press(tavo, ['Insert']);
      const back = await tavo.waitForScreen('the underline cursor', (s) => s.cursor.shape === 'underline');
      assert.equal(lineText(back), '123');
    });
    assert.deepEqual(tavo.errors, []);
  } finally {
    await tavo.close();
  }
});

// On a French keyboard the digits of the top row come with Shift; the
// key alone types &.
test('French digits at the menu', async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.waitForGolden('menu');
    await tavo.sendKey({ code: 'Digit1', key: '&', keyCode: 49, text: '&' });
    await tavo.waitForText(18, 33, 'Scelta errata');
    await tavo.waitForGolden('menu');
    await tavo.sendKey({ code: 'Digit1', key: '1', keyCode: 49, text: '1', modifiers: kShift });
    await tavo.waitForText(8, 5, 'Inserisci la potenza di un apparecchio elettrico (in Watt): ');
  } finally {
    await tavo.close();
  }
});

// The bell is a short tone through Web Audio: one for a wrong choice at the
// menu, none for the extended keys the menu ignores.
const kCountTones = `
  window.tones = [];
  const start = AudioScheduledSourceNode.prototype.start;
  AudioScheduledSourceNode.prototype.start = function (...args) {
    window.tones.push(this.constructor.name);
    return start.apply(this, args);
  };
`;

test('a wrong choice at the menu beeps through Web Audio', async () => {
  const tavo = await openTavo(shared, { initScripts: [kCountTones] });
  try {
    await tavo.waitForGolden('menu');
    await tavo.page.keyboard.press('F1');
    await tavo.page.keyboard.press('ArrowUp');
    await tavo.type('5');
    await tavo.waitForText(18, 33, 'Scelta errata');
    await tavo.waitForGolden('menu');
    assert.deepEqual(await tavo.page.evaluate(() => window.tones), ['OscillatorNode']);
  } finally {
    await tavo.close();
  }
});

// The page's own controls keep their keys: Esc closes the help and does
// not end the program, and the keys go to the program again afterwards.
test("keys in the page's help are the help's", async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.waitForGolden('menu');
    await tavo.page.getByRole('button', { name: 'Aiuto' }).click();
    const help = tavo.page.getByRole('dialog');
    await help.waitFor();
    await tavo.page.keyboard.press('3');
    // The dialog's close event comes a task after Esc, and the page hands the
    // keys back in it: a person's next key comes later still.
    await tavo.page.evaluate(() => {
      window.helpClosed = new Promise((resolve) => document.querySelector('dialog[open]').addEventListener('close', resolve, { once: true }));
    });
    await tavo.page.keyboard.press('Escape');
    await tavo.page.evaluate(() => window.helpClosed);
    await help.waitFor({ state: 'hidden' });
    assert.equal((await tavo.status()).running, true, 'Esc in the help ended the program');
    await tavo.waitForGolden('menu', 0);
    await tavo.page.keyboard.press('3');
    await tavo.waitForGolden('info_screen');
  } finally {
    await tavo.close();
  }
});

// Shift alone ends the home screen's two seconds at once.
test("Shift alone ends the home screen's pause", async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.waitForGolden('home_screen');
    const shown = Date.now();
    await tavo.page.keyboard.press('Shift');
    await tavo.waitForGolden('menu');
    assert.ok(Date.now() - shown < 1500, 'the pause ran out instead');
  } finally {
    await tavo.close();
  }
});

// Pause (Ctrl+NumLock on a PC) stops the program at its next step: the
// printing wait does not end while paused, Shift does not end the pause,
// and the next ordinary key does, thrown away (no wrong-choice beep at the menu).
for (const pause of [
  { name: 'Pause', key: { code: 'Pause', key: 'Pause', keyCode: 19 } },
  { name: 'Ctrl+NumLock', key: { code: 'NumLock', key: 'NumLock', keyCode: 144, modifiers: kCtrl } },
]) {
  test(`${pause.name} pauses the printing wait until an ordinary key`, async () => {
    const tavo = await openTavo(shared);
    try {
      await tavo.waitForGolden('menu');
      await tavo.type('11000\r1\r3x');
      await tavo.waitForText(20, 30, 'Stampa in corso...');
      await tavo.sendKey(pause.key);
      await tavo.page.keyboard.press('Shift');
      // Past the 15 seconds of the wait, with room to spare.
      await sleep(18000);
      assert.equal(lineOf(await tavo.screen(), 20).includes('Stampa in corso...'), true, 'the wait went on while paused');
      await tavo.type('x');
      await tavo.waitForGolden('menu_after_printing');
      // Had the menu taken the x, "Scelta errata" would stand now.
      await sleep(500);
      await tavo.waitForGolden('menu_after_printing', 0);
    } finally {
      await tavo.close();
    }
  });
}

test('keys the program takes do not also act in the browser', async () => {
  const tavo = await openTavo(shared);
  try {
    await toCostScreen(tavo);
    // Listening after the page's own listeners, on the window.
    await tavo.page.evaluate(() => {
      window.keyLog = [];
      window.addEventListener('keydown', (event) => window.keyLog.push([event.code, event.defaultPrevented]));
    });
    const taken = ['Tab', 'Backspace', 'F1', 'F5', 'F10', 'ArrowLeft', 'Home', 'Escape', 'Digit5', 'Enter'];
    for (const key of taken) await tavo.page.keyboard.press(key);
    const log = await tavo.page.evaluate(() => window.keyLog);
    assert.deepEqual(log, taken.map((code) => [code, true]));
    // The page is still the same program (F5 did not reload it).
    assert.equal((await tavo.status()).running, true);
  } finally {
    await tavo.close();
  }
});

test("the page's help names the keys the browser keeps", async () => {
  const tavo = await openTavo(shared);
  try {
    const text = await tavo.page.evaluate(() => document.body.textContent);
    for (const key of ['Ctrl+W', 'Ctrl+T', 'Ctrl+N']) assert.match(text, new RegExp(key.replace('+', '\\+')));
  } finally {
    await tavo.close();
  }
});

test('a paste goes through the key queue', async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.url });
    await toCostScreen(tavo);
    await tavo.page.evaluate(() => navigator.clipboard.writeText('2000\r3\r'));
    await tavo.page.keyboard.press('Control+V');
    await tavo.waitForGolden('cost_2000_3');
  } finally {
    await tavo.close();
  }
});

test('Ctrl+PrtSc echoes a notice to the printer', async () => {
  const tavo = await openTavo(shared);
  try {
    await tavo.waitForGolden('menu');
    const ctrlPrtSc = { code: 'PrintScreen', key: 'PrintScreen', keyCode: 44, modifiers: kCtrl };
    await tavo.sendKey(ctrlPrtSc);
    await tavo.type('x');
    await tavo.waitForText(18, 33, 'Scelta errata');
    await tavo.sendKey(ctrlPrtSc);
    await tavo.waitForGolden('menu');
    // The job is cut 2 seconds after its last byte.
    const jobs = await tavo.until(() => tavo.jobs(), (found) => (found.length > 0 ? null : 'no print job'), 15000);
    assert.deepEqual(jobs.map((job) => job.toString('latin1')), ['Scelta errata\r\n']);
  } finally {
    await tavo.close();
  }
});

// Ctrl+C (with nothing selected: a selection is copied) and Ctrl+Break
// interrupt a number: "*Interruzione*", the closing prompt, status 130.
for (const interrupt of [
  { name: 'Ctrl+C', key: { code: 'KeyC', key: 'c', keyCode: 67, modifiers: kCtrl } },
  { name: 'Ctrl+Break', key: { code: 'Pause', key: 'Cancel', keyCode: 3, modifiers: kCtrl } },
]) {
  test(`${interrupt.name} in a number interrupts with exit status 130`, async () => {
    const tavo = await openTavo(shared);
    try {
      await toCostScreen(tavo);
      await tavo.type('12');
      await tavo.sendKey(interrupt.key);
      await tavo.waitForScreen('the interruption', (s) => s.characters.join('\n').includes('*Interruzione*'));
      await endAtClosingPrompt(tavo, 130);
    } finally {
      await tavo.close();
    }
  });
}

// A run-time error ends the program as in a terminal: its report stays on
// the screen, a key ends it, and the exit status is the error's number.
// Here echo to the printer fails at the printer dialog's own panel, inside
// its handler: "Periferica non disponibile", 68.
test('a run-time error ends with its report on the screen', async () => {
  const tavo = await openTavo(shared, { initScripts: ['window.print = undefined;'] });
  try {
    await tavo.waitForGolden('menu');
    await tavo.type('1100\r5\r3\r');
    await tavo.waitForGolden('failure_dialog');
    await tavo.type(' ');
    await tavo.waitForGolden('failure_resume_menu');
    await tavo.sendKey({ code: 'PrintScreen', key: 'PrintScreen', keyCode: 44, modifiers: kCtrl });
    await tavo.type('1');
    const report = 'Periferica non disponibile nel riga 99 del modulo TAVO     all\'indirizzo ';
    await tavo.waitForScreen('the error report', (s) => s.characters.join('').includes(report));
    await endAtClosingPrompt(tavo, 68);
    assert.ok((await tavo.screen()).characters.join('').includes(report), 'the report stays on the screen');
  } finally {
    await tavo.close();
  }
});

// Each ending: the page says the program has ended with its status, and a
// key starts it again at the home screen.
for (const ending of [
  { name: 'Esc at the menu', key: 'Escape' },
  { name: '4 at the menu', key: '4' },
]) {
  test(`ending by ${ending.name}, and starting again`, async () => {
    const tavo = await openTavo(shared);
    try {
      await tavo.waitForGolden('menu');
      await tavo.page.keyboard.press(ending.key);
      const status = await tavo.waitForStatus((s) => !s.running, 'ended');
      assert.equal(status.exitCode, 0);
      await expectEndedSaying(tavo, 0);
      await tavo.page.keyboard.press('Enter');
      await tavo.waitForStatus((s) => s.running, 'running again');
      await tavo.waitForGolden('home_screen');
      await tavo.waitForGolden('menu');
      assert.deepEqual(tavo.errors, []);
    } finally {
      await tavo.close();
    }
  });
}
