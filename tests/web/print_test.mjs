// Printing in the browser: a session's print job holds the same bytes as the
// built program prints for the same keys; the print view, saved as PDF by
// Chromium itself, reads back with pdftotext as the report's 14 lines, box
// characters included; and "Salva come testo" gives the same lines as UTF-8.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { openTavo, sleep, useBrowser } from './support/browser.mjs';
import { toUnicode } from './support/cp437.mjs';
import { paths } from './support/paths.mjs';

const run = promisify(execFile);
const shared = useBrowser();

// 1500 W for 2 hours, printed with any key at the prompt.
const kKeys = ['1', '1500\r', '2\r', '3', 'x'];

// The built program's printer bytes for the keys (tavo_native_report),
// once it has printed that many lines.
async function nativeReport(keys, lines = 14) {
  const { stdout } = await run(paths.nativeReport, [`--lines=${lines}`, ...keys], { encoding: 'buffer', timeout: 90000 });
  return stdout;
}

// The lines of printer bytes, each ended by CR LF, as Unicode.
function linesOf(bytes) {
  const text = bytes.toString('latin1');
  assert.ok(text.endsWith('\r\n'), 'the report ends with CR LF');
  return text
    .slice(0, -2)
    .split('\r\n')
    .map((line) => toUnicode(Buffer.from(line, 'latin1')));
}

// The browser's jobs once there are that many (a job is cut 2 seconds
// after its last byte).
function jobsOnce(tavo, count) {
  return tavo.until(() => tavo.jobs(), (jobs) => (jobs.length >= count ? null : `${jobs.length} print jobs`), 30000);
}

// Headless Chromium never finishes a print dialog, and a page whose dialog
// is open cannot be printed again: the dialog is left out, counted, and
// the page is then printed to PDF as the dialog's "Save as PDF" would.
const kCountPrintDialogs = `
  window.printDialogs = 0;
  window.print = () => { window.printDialogs += 1; };
`;

test('a printed report: the same bytes as the built program, as PDF and as text', async (t) => {
  const native = nativeReport(kKeys);
  const tavo = await openTavo(shared, { initScripts: [kCountPrintDialogs] });
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavo-print-'));
  try {
    await tavo.waitForGolden('menu');
    for (const keys of kKeys) {
      await tavo.type(keys);
      await sleep(300);
    }
    const jobs = await jobsOnce(tavo, 1);
    const expected = await native;
    const report = linesOf(expected);

    await t.test('the job holds the native bytes', () => {
      assert.equal(jobs.length, 1);
      assert.equal(report.length, 14);
      assert.deepEqual(jobs[0], expected);
    });

    await t.test("the browser's print dialog opened once", async () => {
      assert.equal(await tavo.page.evaluate(() => window.printDialogs), 1);
    });

    await t.test('the print view saved as PDF reads back as the 14 lines', async () => {
      const pdf = path.join(scratch, 'report.pdf');
      await tavo.page.pdf({ path: pdf, format: 'A4' });
      const { stdout } = await run(paths.pdftotext, ['-layout', '-enc', 'UTF-8', pdf, '-']);
      const lines = stdout
        .split('\n')
        .map((line) => line.trimEnd())
        .filter((line) => line.replace('\f', '') !== '');
      assert.deepEqual(lines, report);
    });

    await t.test('"Salva come testo" gives the lines as UTF-8', async () => {
      const download = tavo.page.waitForEvent('download');
      await tavo.page.getByRole('button', { name: 'Salva come testo' }).click();
      const file = path.join(scratch, 'report.txt');
      await (await download).saveAs(file);
      const text = fs.readFileSync(file, 'utf8');
      assert.deepEqual(text.replace(/\r?\n$/, '').split(/\r?\n/), report);
    });
    assert.deepEqual(tavo.errors, []);
  } finally {
    await tavo.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

// Two reports in one session, the second after the first one's wait: the
// page cuts them into two jobs, each a whole report, and together they are
// what the built program printed for the same keys.
test('two reports in one session make two jobs', async () => {
  const second = ['1', '100\r', '5\r', '3', ' '];
  const native = nativeReport([...kKeys, ...second], 28);
  const tavo = await openTavo(shared, { initScripts: [kCountPrintDialogs] });
  try {
    await tavo.waitForGolden('menu');
    for (const keys of kKeys) {
      await tavo.type(keys);
      await sleep(300);
    }
    await tavo.waitForGolden('menu_after_printing', 40000);
    for (const keys of second) {
      await tavo.type(keys);
      await sleep(300);
    }
    const jobs = await jobsOnce(tavo, 2);
    const expected = await native;
    assert.equal(jobs.length, 2);
    assert.deepEqual(jobs.map((job) => linesOf(job).length), [14, 14]);
    assert.deepEqual(Buffer.concat(jobs), expected);
    assert.equal(await tavo.page.evaluate(() => window.printDialogs), 2);
  } finally {
    await tavo.close();
  }
});

// Echo to the printer (Ctrl+PrtSc) over a calculation, then the report:
// what the screen showed meanwhile and the report reach the printer as they
// reach the built program's, given the same keys (its terminal speaks the
// kitty keyboard protocol, which has Ctrl+PrtSc). Echo is switched on at
// the watts' prompt, so it takes effect after that line, as the program
// looks at the key between statements.
test('echo to the printer: the screen and the report print as natively', async () => {
  const keys = ['1', 'CtrlPrtSc', '1500\r', '2\r', 'CtrlPrtSc', '3', 'x'];
  const native = nativeReport(['--kitty', ...keys]);
  const tavo = await openTavo(shared, { initScripts: [kCountPrintDialogs] });
  try {
    await tavo.waitForGolden('menu');
    for (const key of keys) {
      if (key === 'CtrlPrtSc') await tavo.sendKey({ code: 'PrintScreen', key: 'PrintScreen', keyCode: 44, modifiers: 2 });
      else await tavo.type(key);
      await sleep(300);
    }
    const expected = await native;
    const printed = await tavo.until(
      async () => Buffer.concat(await tavo.jobs()),
      (bytes) => (bytes.length >= expected.length ? null : `${bytes.length} of ${expected.length} bytes printed`),
      30000,
    );
    assert.deepEqual(toUnicode(printed), toUnicode(expected));
  } finally {
    await tavo.close();
  }
});
