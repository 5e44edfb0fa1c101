// node tools/web_screenshot.mjs PICTURE.png: the README's picture of the
// program in a browser. It serves the built site (build-web/site) on
// 127.0.0.1, opens it in Debian's headless Chromium with playwright-core,
// works out 2000 W for 3 hours and takes the window as Chromium shows it.
import { clockAt, kGoldenTime, kTimeZone, launchChromium, sleep } from '../tests/web/support/browser.mjs';
import { paths } from '../tests/web/support/paths.mjs';
import { startServer } from '../tests/web/support/server.mjs';

const [picture] = process.argv.slice(2);
if (!picture) {
  console.error('usage: node tools/web_screenshot.mjs PICTURE.png');
  process.exit(2);
}

// Waits until a text stands in the screen's cells (code page 437 bytes).
async function waitForText(page, row, column, text) {
  await page.waitForFunction(
    ([r, c, t]) => {
      const cells = window.tavo.cells();
      return Array.from(t).every((ch, k) => cells[2 * ((r - 1) * 80 + c - 1 + k)] === ch.charCodeAt(0));
    },
    [row, column, text],
  );
}

const server = await startServer(paths.site);
const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 }, deviceScaleFactor: 1, timezoneId: kTimeZone });
  const page = await context.newPage();
  // The date and time of the tests' screens, so that the picture is the same on every run.
  await page.addInitScript(clockAt(kGoldenTime));
  await page.goto(server.url);
  await page.evaluate(() => window.tavo.ready);
  await waitForText(page, 7, 32, "MENU' PRINCIPALE");
  for (const keys of ['1', '2000', 'Enter', '3', 'Enter']) {
    if (keys === 'Enter') await page.keyboard.press('Enter');
    else await page.keyboard.type(keys);
    await sleep(100);
  }
  await waitForText(page, 20, 52, '3=Stampa il risultato :');
  // The cursor blinks: the picture is taken in its shown phase, as the
  // screenshot tool draws it.
  await sleep(300);
  await page.screenshot({ path: picture, animations: 'disabled' });
  console.log(`wrote ${picture}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
