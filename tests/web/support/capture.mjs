// What the page shows of the screen: the canvas's pixels and the words its
// accessible text layer gives a screen reader.

// In the page: the RGBA pixels of the screen's canvas in its steady phase
// (blinking cells shown) as base64, with its size. That is the Screen's
// canvasElement() where the hook offers the Screen, else the page's first
// canvas.
function capturePixels() {
  const screen = window.tavo.screen;
  const canvas = typeof screen?.canvasElement === 'function' ? screen.canvasElement() : document.querySelector('canvas');
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const { data } = context.getImageData(0, 0, copy.width, copy.height);
  let text = '';
  for (let at = 0; at < data.length; at += 0x8000) text += String.fromCharCode(...data.subarray(at, at + 0x8000));
  return { width: copy.width, height: copy.height, base64: btoa(text) };
}

export async function canvasPixels(page) {
  const { width, height, base64 } = await page.evaluate(capturePixels);
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

// The text a screen reader is given: the page's accessibility tree as
// Playwright reads it, names and text of every node.
export async function accessibleText(page) {
  return page.locator('body').ariaSnapshot();
}

// The words of a screen's rows: runs of letters and digits, as a screen
// reader says them.
export function wordsOf(screen) {
  const words = new Set();
  for (const row of screen.characters) {
    for (const word of row.match(/[\p{L}\p{N}]+/gu) ?? []) words.add(word);
  }
  return [...words];
}

// The block characters that only decorate the screen.
export const kDecorativeBlocks = /[█▄▀▌▐░▒▓■]/u;
