// The browser build's figures, beside the native ones (make bench): the
// bytes a first visit transfers (gzip), the time from loading the page to
// its first frame, from a key to its frame, and the wake-ups while the
// program waits for a key, each in Debian's headless Chromium on 127.0.0.1.
//   node bench/web/web_bench.mjs [--doc PERFORMANCE.md]
// prints the figures and, with --doc, appends them there as a section.
import fs from 'node:fs';
import zlib from 'node:zlib';
import path from 'node:path';

import { launchChromium, sleep } from '../../tests/web/support/browser.mjs';
import { paths } from '../../tests/web/support/paths.mjs';
import { startServer } from '../../tests/web/support/server.mjs';

const kLoads = 20;
const kKeyRounds = 20; // a digit and a Backspace each
const kIdleSeconds = 10;
// One frame of a 60 Hz display.
const kFrameMs = 1000 / 60;

const kGoals = {
  transferKb: 300,
  firstFrameMs: 100,
  keyToFrameMs: kFrameMs,
  wakeUps: 0,
};

// Records when the page's first frame came: the hook's ready promise
// resolves on the first present().
const kFirstFrameProbe = `
  Object.defineProperty(window, 'tavo', {
    configurable: true,
    get() { return this.tavoHook; },
    set(hook) {
      this.tavoHook = hook;
      hook.ready.then(() => { window.firstFrameMs = performance.now(); });
    },
  });
`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function newPage(browser, initScripts = []) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  for (const script of initScripts) await page.addInitScript(script);
  return { context, page };
}

// Every file a first visit fetches, with its size as is and gzipped (-9).
async function transfer(browser, server) {
  const { context, page } = await newPage(browser);
  server.served.length = 0;
  await page.goto(server.url);
  await page.evaluate(() => window.tavo.ready);
  await page.waitForLoadState('networkidle');
  const files = [...new Set(server.served)].map((url) => {
    const file = path.join(paths.site, url.endsWith('/') ? `${url}index.html` : url);
    const bytes = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
    return { url, bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  });
  await context.close();
  return files;
}

async function firstFrames(browser, server) {
  const times = [];
  for (let i = 0; i < kLoads; ++i) {
    const { context, page } = await newPage(browser, [kFirstFrameProbe]);
    await page.goto(server.url);
    await page.waitForFunction(() => window.firstFrameMs !== undefined);
    times.push(await page.evaluate(() => window.firstFrameMs));
    await context.close();
  }
  return times;
}

// In the page: the time from each key event to the next change of the
// screen's elements, which present() makes as it draws the frame.
const kKeyProbe = `
  window.keyTimes = [];
  let pressed = null;
  document.addEventListener('keydown', (event) => { pressed = event.timeStamp; }, true);
  const observer = new MutationObserver(() => {
    if (pressed === null) return;
    window.keyTimes.push(performance.now() - pressed);
    pressed = null;
  });
  document.addEventListener('DOMContentLoaded', () => observer.observe(document.getElementById('screen'),
    { subtree: true, childList: true, characterData: true, attributes: true }));
`;

async function waitForCells(page, row, column, text) {
  for (let i = 0; i < 500; ++i) {
    const found = await page.evaluate(
      ([r, c, t]) => {
        const cells = window.tavo.cells();
        let shown = '';
        for (let k = 0; k < t.length; ++k) shown += String.fromCharCode(cells[2 * ((r - 1) * 80 + c - 1 + k)]);
        return shown === t;
      },
      [row, column, text],
    );
    if (found) return;
    await sleep(20);
  }
  throw new Error(`no "${text}" at row ${row}`);
}

async function keysToFrames(browser, server) {
  const { context, page } = await newPage(browser, [kKeyProbe]);
  await page.goto(server.url);
  await page.evaluate(() => window.tavo.ready);
  await waitForCells(page, 7, 26, '\xB3     MENU');
  await page.keyboard.press('1');
  await waitForCells(page, 8, 5, 'Inserisci la potenza');
  await page.evaluate(() => { window.keyTimes.length = 0; });
  for (let i = 0; i < kKeyRounds; ++i) {
    for (const key of ['5', 'Backspace']) {
      const before = await page.evaluate(() => window.keyTimes.length);
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.keyTimes.length > n, before);
    }
  }
  const times = await page.evaluate(() => window.keyTimes);
  await context.close();
  return times;
}

async function wakeUps(browser, server) {
  const { context, page } = await newPage(browser);
  await page.goto(server.url);
  await page.evaluate(() => window.tavo.ready);
  await waitForCells(page, 7, 26, '\xB3     MENU');
  const result = {};
  for (const [place, enter] of [
    ['menu', async () => {}],
    ['line input', async () => { await page.keyboard.press('1'); await waitForCells(page, 8, 5, 'Inserisci'); }],
  ]) {
    await enter();
    await sleep(500);
    const before = await page.evaluate(() => window.tavo.timerCallbacks());
    await sleep(kIdleSeconds * 1000);
    result[place] = (await page.evaluate(() => window.tavo.timerCallbacks())) - before;
  }
  await context.close();
  return result;
}

function row(cells) {
  return `| ${cells.join(' | ')} |\n`;
}

function mark(value, goal, below = true) {
  return (below ? value < goal || (goal === 0 && value === 0) : value <= goal) ? 'met' : '**PAST GOAL**';
}

function section(figures) {
  const { files, loads, keys, idle, chromium } = figures;
  const kb = files.reduce((sum, f) => sum + f.gzip, 0) / 1000;
  const firstFrame = median(loads);
  const keyMedian = median(keys);
  const keyMax = Math.max(...keys);
  let text = '\n## In a browser\n\n';
  text +=
    `The site that \`make web\` builds (build-web/site), served from 127.0.0.1 by the tests' static server to ` +
    `headless Chromium ${chromium} (Debian's /usr/bin/chromium) with playwright-core (bench/web/web_bench.mjs). ` +
    `Transfer: every file a first visit fetches, compressed with gzip -9 as a static server would send it. ` +
    `First frame: from the start of the page's navigation to the program's first frame (the first present()), ` +
    `each load in a fresh browser context, ${kLoads} loads. Key to frame: at the line input, a digit and then ` +
    `Backspace, ${kKeyRounds} of each, from the key event's time stamp to the first change of the screen's ` +
    `elements that the frame makes; its goal is one frame of a 60 Hz display. Wake-ups: the timer and ` +
    `animation-frame callbacks the page ran (its hook's count) in ${kIdleSeconds} s of waiting for a key.\n\n`;
  text += row(['figure', 'measured', 'goal', '']);
  text += row(['---', '---', '---', '---']);
  text += row(['transferred size (page, wasm, js, font; gzip)', `${kb.toFixed(1)} kB`, `under ${kGoals.transferKb} kB`, mark(kb, kGoals.transferKb)]);
  text += row(['load to first frame (median)', `${firstFrame.toFixed(1)} ms`, `under ${kGoals.firstFrameMs} ms`, mark(firstFrame, kGoals.firstFrameMs)]);
  text += row(['load to first frame (max)', `${Math.max(...loads).toFixed(1)} ms`, '-', '']);
  text += row(['key to frame at the line input (median)', `${keyMedian.toFixed(2)} ms`, `within one frame, ${kFrameMs.toFixed(1)} ms`, mark(keyMedian, kFrameMs)]);
  text += row(['key to frame at the line input (max)', `${keyMax.toFixed(2)} ms`, `within one frame, ${kFrameMs.toFixed(1)} ms`, mark(keyMax, kFrameMs)]);
  for (const [place, count] of Object.entries(idle)) {
    text += row([`wake-ups in ${kIdleSeconds} s: ${place}`, String(count), '0', count === 0 ? 'met' : '**PAST GOAL**']);
  }
  text += '\nThe files of a first visit:\n\n';
  text += row(['file', 'bytes', 'gzip bytes']);
  text += row(['---', '---', '---']);
  for (const f of files) text += row([f.url, String(f.bytes), String(f.gzip)]);
  text += row(['all', String(files.reduce((s, f) => s + f.bytes, 0)), String(files.reduce((s, f) => s + f.gzip, 0))]);
  return text;
}

async function main() {
  const at = process.argv.indexOf('--doc');
  const doc = at > 0 ? process.argv[at + 1] : null;
  const server = await startServer(paths.site);
  const browser = await launchChromium();
  try {
    const figures = {
      chromium: browser.version(),
      files: await transfer(browser, server),
      loads: await firstFrames(browser, server),
      keys: await keysToFrames(browser, server),
      idle: await wakeUps(browser, server),
    };
    const text = section(figures);
    process.stdout.write(text);
    if (doc) {
      fs.appendFileSync(doc, text);
      console.log(`appended to ${doc}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

await main();
