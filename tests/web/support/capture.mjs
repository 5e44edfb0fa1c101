// What the page shows of the screen: the canvas's pixels and the words its
// accessible text layer gives a screen reader.

// The canvas of the screen in its steady phase (blinking cells shown).
function canvasOf() {
  const screen = window.tavo.screen;
  if (screen && typeof screen.canvasElement === 'function') return screen.canvasElement();
  return document.querySelector('canvas');
}

// In the page: the canvas's RGBA pixels as base64, with its size.
function capturePixels(find) {
  const canvas = new Function(`return (${find})()`)();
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
  const { width, height, base64 } = await page.evaluate(capturePixels, canvasOf.toString());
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
