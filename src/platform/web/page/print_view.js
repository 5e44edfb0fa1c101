// LPT1 in a browser: each print job of the program becomes a print view of
// its lines, in the VGA font (whose box characters join line to line), and
// the browser's print dialog opens on it; "Salva come testo" gives the same
// job as a UTF-8 text file.

import { GLYPHS, cp437ToUnicode } from './cp437.js';

export { cp437ToUnicode };

const CR = 0x0d;
const LF = 0x0a;
const FF = 0x0c;
const TAB = 0x09;
// The bytes a printer takes as controls, kept as such in the text; every
// other byte is the character the PC shows for it.
const PRINTER_CONTROLS = new Map([
  [TAB, '\t'],
  [LF, '\n'],
  [FF, '\f'],
  [CR, '\r'],
]);

// The job as text: its characters in Unicode, its controls unchanged.
export function jobText(bytes) {
  let text = '';
  for (const byte of bytes) text += PRINTER_CONTROLS.get(byte) ?? String.fromCharCode(GLYPHS[byte]);
  return text;
}

// The job's pages (a form feed starts a new one), each a list of its lines;
// CR LF, LF or a lone CR ends a line, and an empty line after the last end
// is no line.
export function jobPages(bytes) {
  return jobText(bytes)
    .split('\f')
    .map((page) => {
      const lines = page.split(/\r\n|\n|\r/);
      if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
      return lines;
    })
    .filter((lines, i, pages) => lines.length > 0 || i < pages.length - 1);
}

// Whether this window can open a print dialog at all: it has window.print,
// and it is no sandboxed frame that forbids dialogs.
export function canPrint(view = window) {
  if (typeof view.print !== 'function') return false;
  try {
    const frame = view.frameElement;
    if (frame && frame.hasAttribute('sandbox') && !frame.sandbox.contains('allow-modals')) return false;
  } catch {
    // A frame of another origin: nothing to read, so nothing to refuse.
  }
  return true;
}

// The name of a saved job: tavo-stampa-YYYY-MM-DD-HHMMSS.txt, local time.
export function jobFileName(date) {
  const two = (n) => String(n).padStart(2, '0');
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  return `tavo-stampa-${day}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}.txt`;
}

// While a job is shown, printing the page prints the job alone (style.css).
const PRINTING_CLASS = 'tavo-printing';

let lastJob = null;
let lastUrl = null;

function viewParts(document) {
  const view = document.getElementById('print-view');
  const pages = document.getElementById('print-pages');
  return view && pages ? { view, pages } : null;
}

function showPages(document, pagesBox, bytes) {
  pagesBox.replaceChildren(
    ...jobPages(bytes).map((lines) => {
      const page = document.createElement('pre');
      page.className = 'tavo-print-page';
      page.textContent = lines.join('\n');
      return page;
    }),
  );
}

// Offers the last job as a UTF-8 text file.
function saveAsText() {
  if (!lastJob) return;
  if (lastUrl) URL.revokeObjectURL(lastUrl);
  lastUrl = URL.createObjectURL(new Blob([jobText(lastJob)], { type: 'text/plain;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = lastUrl;
  link.download = jobFileName(new Date());
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

function wireButtons(document) {
  const view = document.getElementById('print-view');
  if (view.dataset.wired) return;
  view.dataset.wired = 'yes';
  document.getElementById('print-again')?.addEventListener('click', () => window.print());
  document.getElementById('print-save')?.addEventListener('click', saveAsText);
  document.getElementById('print-close')?.addEventListener('click', () => {
    view.hidden = true;
    document.body.classList.remove(PRINTING_CLASS);
    document.getElementById('screen')?.focus({ preventScroll: true }); // keys to the program again
  });
}

// Shows the job (code page 437 bytes) in the print view and opens the
// browser's print dialog; false when this browser cannot print at all.
export function printJob(bytes) {
  const parts = viewParts(document);
  if (!parts || !canPrint(window)) return false;
  lastJob = Uint8Array.from(bytes);
  wireButtons(document);
  showPages(document, parts.pages, lastJob);
  parts.view.hidden = false;
  document.body.classList.add(PRINTING_CLASS);
  try {
    window.print();
  } catch {
    return false; // the view stays, to be saved as text
  }
  return true;
}
