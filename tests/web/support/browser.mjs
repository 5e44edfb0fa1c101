// Debian's Chromium, headless, driven by playwright-core: never a browser of
// Playwright's own. Each test file starts one browser and one static server
// for the built site; each case opens a page of its own in a fresh context
// (Chromium's profile is a new empty directory Playwright makes and removes).
import { after, before } from 'node:test';

import { paths, requireModule } from './paths.mjs';
import { startServer } from './server.mjs';
import { differences, readGolden, screenOf, showScreen } from './golden.mjs';

const { chromium } = requireModule('playwright-core');

export const kChromiumArguments = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The date and time of the golden screens, in the page's own time zone.
export const kGoldenTime = '2024-03-07T14:05:09+01:00';
export const kTimeZone = 'Europe/Rome';

// An init script that sets the page's clock to a time, from which it runs
// on as the computer's does: the date and time only, as if the computer's
// clock were set so. Timers and performance.now() stay the browser's own.
// (Playwright's page.clock would do it by replacing the timers and
// performance.now() too; a fixed time would never end the printing wait,
// which is 15 seconds of the clock.)
export function clockAt(time) {
  return `(() => {
    const RealDate = Date;
    const offset = RealDate.parse(${JSON.stringify(time)}) - RealDate.now();
    function ShiftedDate(...args) {
      if (!new.target) return new RealDate(RealDate.now() + offset).toString();
      return args.length === 0 ? new RealDate(RealDate.now() + offset) : new RealDate(...args);
    }
    ShiftedDate.prototype = RealDate.prototype;
    ShiftedDate.now = () => RealDate.now() + offset;
    ShiftedDate.parse = RealDate.parse;
    ShiftedDate.UTC = RealDate.UTC;
    window.Date = ShiftedDate;
  })();`;
}

// Generous: what takes milliseconds on a quiet machine may take seconds on a loaded one.
export const kScreenTimeoutMs = 15000;

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function launchChromium() {
  return chromium.launch({ executablePath: paths.chromium, headless: true, args: kChromiumArguments });
}

// The browser and the server of a test file, started before its cases and
// stopped after them: { browser, server } filled in by then.
export function useBrowser() {
  const shared = {};
  before(async () => {
    shared.server = await startServer(paths.site);
    shared.browser = await launchChromium();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// The program in a page: the test hook, keys and the screens it shows.
export class Tavo {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push(String(error)));
  }

  async cdp() {
    this.cdpSession ??= await this.context.newCDPSession(this.page);
    return this.cdpSession;
  }

  async screen() {
    const { video, cursor } = await this.page.evaluate(() => ({
      video: Array.from(window.tavo.cells()),
      cursor: window.tavo.cursor(),
    }));
    return screenOf(video, cursor);
  }

  status() {
    return this.page.evaluate(() => window.tavo.status());
  }

  async jobs() {
    const jobs = await this.page.evaluate(() => window.tavo.jobs().map((job) => Array.from(job)));
    return jobs.map((job) => Buffer.from(job));
  }

  timerCallbacks() {
    return this.page.evaluate(() => window.tavo.timerCallbacks());
  }

  frames() {
    return this.page.evaluate(() => window.tavo.frames());
  }

  // Reads a state until it passes a check, at most timeoutMs (once at
  // least); throws the failure that the last reading gives.
  async until(read, failure, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    let value = null;
    do {
      value = await read();
      if (failure(value) === null) return value;
      await sleep(20);
    } while (Date.now() < deadline);
    throw new Error(failure(value));
  }

  // Waits until the screen equals a golden one; throws with the
  // differences when it does not come in time.
  async waitForGolden(name, timeoutMs = kScreenTimeoutMs) {
    const expected = readGolden(name);
    return this.until(
      () => this.screen(),
      (screen) => {
        const found = differences(screen, expected);
        if (found.length === 0) return null;
        return `no screen "${name}": ${found.length} difference(s)\n  ${found.join('\n  ')}\n${showScreen(screen)}`;
      },
      timeoutMs,
    );
  }

  // Waits until a predicate of the screen holds.
  async waitForScreen(what, predicate, timeoutMs = kScreenTimeoutMs) {
    return this.until(
      () => this.screen(),
      (screen) => (predicate(screen) ? null : `no ${what}:\n${showScreen(screen)}`),
      timeoutMs,
    );
  }

  async waitForText(row, column, text, timeoutMs = kScreenTimeoutMs) {
    return this.waitForScreen(
      `"${text}" at row ${row} column ${column}`,
      (screen) => Array.from(screen.characters[row - 1]).slice(column - 1, column - 1 + Array.from(text).length).join('') === text,
      timeoutMs,
    );
  }

  async waitForStatus(predicate, what, timeoutMs = kScreenTimeoutMs) {
    return this.until(
      () => this.status(),
      (status) => (predicate(status) ? null : `the program is not ${what}: ${JSON.stringify(status)}`),
      timeoutMs,
    );
  }

  // Types text with the US layout's keys, as Playwright maps them.
  async type(text) {
    for (const ch of text) await this.page.keyboard.press(ch === '\r' ? 'Enter' : ch);
  }

  // One press and release of a physical key with the character a layout
  // gives it, through the browser's protocol: code, key and, for a
  // character, its text. Modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
  async sendKey({ code, key, keyCode, text, modifiers = 0, location = 0 }) {
    const cdp = await this.cdp();
    const common = { code, key, modifiers, location, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    const down = text !== undefined ? { type: 'keyDown', text, unmodifiedText: text } : { type: 'rawKeyDown' };
    await cdp.send('Input.dispatchKeyEvent', { ...common, ...down });
    await cdp.send('Input.dispatchKeyEvent', { ...common, type: 'keyUp' });
  }

  async close() {
    await this.context.close();
  }
}

// A page of the site in a fresh context, the program ready: by default at
// the golden screens' date and time, in a window that shows the screen at
// scale 1 or more. initScripts run before the page's own.
export async function openTavo(shared, options = {}) {
  const { viewport = { width: 1280, height: 800 }, hasTouch = false, isMobile = false, initScripts = [] } = options;
  const context = await shared.browser.newContext({
    viewport,
    hasTouch,
    isMobile,
    deviceScaleFactor: 1,
    timezoneId: kTimeZone,
    locale: 'it-IT',
    acceptDownloads: true,
  });
  const page = await context.newPage();
  await page.addInitScript(clockAt(options.time ?? kGoldenTime));
  for (const script of initScripts) await page.addInitScript(script);
  const tavo = new Tavo(context, page);
  await page.goto(shared.server.url);
  await page.waitForFunction(() => window.tavo !== undefined);
  await page.evaluate(() => window.tavo.ready);
  return tavo;
}
