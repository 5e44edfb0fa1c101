// The page's side of the program: loads the WebAssembly module, passes it
// the keyboard, paste and touch events, shows its frames, prints its jobs,
// sounds its bell, lets it sleep until the next event, and starts it again
// after it has ended. window.tavo is the hook the browser tests read.
import createTavo from './tavo.js';
import { Screen, loadFont } from './screen.js';
import { canPrint, printJob } from './print_view.js';
import { beep } from './bell.js';
import { installTouchKeys } from './touch_keys.js';

// Every timer and animation-frame callback the page runs is counted, so a
// test can tell that nothing wakes while the program waits for a key.
let timerCallbacks = 0;
function counted(callback) {
  if (typeof callback !== 'function') return callback;
  return (...args) => {
    timerCallbacks += 1;
    return callback(...args);
  };
}
for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
  const original = window[name].bind(window);
  window[name] = (callback, ...rest) => original(counted(callback), ...rest);
}

// Flags of tavo_key, as web_platform.cpp reads them.
const KEY_DOWN = 1;
const KEY_SHIFT = 2;
const KEY_CTRL = 4;
const KEY_ALT = 8;
const KEY_ALT_GRAPH = 16;
const KEY_META = 32;
const TEXT_SELECTED = 64;
// Bytes for each string of a key event (code and key are a few bytes each).
const KEY_TEXT_BYTES = 64;
const CURSOR_SHAPES = ['hidden', 'underline', 'block'];

const screenRoot = document.getElementById('screen') ?? document.body;
const statusLine = document.getElementById('status');

let screen = null;
let program = null; // the running module instance, null once it has ended
let keyText = 0; // two KEY_TEXT_BYTES buffers in the module's memory
let wake = null; // resumes the sleeping program
let wakeTimer = 0;
let cells = new Uint8Array(4000);
let cursor = { row: 0, column: 0, shape: 'hidden' };
let frames = 0;
let running = false;
let exitCode = null;
const jobs = [];
let compiled = null; // the compiled module, kept for each new run
let printScreenDown = false;

// What the program calls (library_tavo.js).
const page = {
  present(video, row, column, shape) {
    cells = video;
    cursor = { row, column, shape: CURSOR_SHAPES[shape] ?? 'hidden' };
    frames += 1;
    screen.present(cells, cursor);
    firstFrame();
  },
  beep() {
    beep();
  },
  sleep(timeoutMs, wakeUp) {
    wake = wakeUp;
    if (timeoutMs >= 0) {
      wakeTimer = setTimeout(() => {
        wakeTimer = 0;
        resume();
      }, timeoutMs);
    }
  },
  canPrint() {
    return canPrint(window);
  },
  printJob(bytes) {
    jobs.push(bytes.slice());
    return printJob(bytes);
  },
  ended(code) {
    running = false;
    exitCode = code;
    program = null;
    wake = null;
    if (statusLine) {
      statusLine.textContent =
        `Il programma è terminato (codice di uscita ${code}). ` + 'Premere un tasto o toccare lo schermo per riavviarlo.';
      statusLine.hidden = false;
    }
  },
};

// Lets the program go on from its sleep (an event came, or its time is up).
function resume() {
  if (wakeTimer) {
    clearTimeout(wakeTimer);
    wakeTimer = 0;
  }
  const wakeUp = wake;
  wake = null;
  if (wakeUp) wakeUp();
}

let markReady;
const ready = new Promise((resolve) => {
  markReady = resolve;
});
function firstFrame() {
  markReady?.();
  markReady = null;
}

function textSelected() {
  const selection = window.getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString() !== '';
}

// One key event to the program; true when it took the key.
function sendKeyEvent(code, key, flags) {
  if (!program) return false;
  program.stringToUTF8(code, keyText, KEY_TEXT_BYTES);
  program.stringToUTF8(key, keyText + KEY_TEXT_BYTES, KEY_TEXT_BYTES);
  const taken = program._tavo_key(keyText, keyText + KEY_TEXT_BYTES, flags) !== 0;
  if (taken) resume();
  return taken;
}

function flagsOf(event, down) {
  return (
    (down ? KEY_DOWN : 0) |
    (event.shiftKey ? KEY_SHIFT : 0) |
    (event.ctrlKey ? KEY_CTRL : 0) |
    (event.altKey ? KEY_ALT : 0) |
    (event.getModifierState?.('AltGraph') ? KEY_ALT_GRAPH : 0) |
    (event.metaKey ? KEY_META : 0) |
    (textSelected() ? TEXT_SELECTED : 0)
  );
}

// A control of the page outside the screen (a button, a link, a field)
// keeps the keys typed while it has the focus.
const PAGE_CONTROLS = 'a[href], button, input, select, textarea, [contenteditable], dialog';
function forPageControl(event) {
  const target = event.target instanceof Element ? event.target : null;
  return target !== null && !screenRoot.contains(target) && target.closest(PAGE_CONTROLS) !== null;
}

function onKey(event, down) {
  if (forPageControl(event)) return;
  if (!running) {
    if (down && !event.repeat && exitCode !== null) {
      event.preventDefault();
      start();
    }
    return;
  }
  // Windows keeps PrtSc's press and hands the page only its release: the
  // release of a PrtSc never seen going down stands for the whole stroke.
  if (event.code === 'PrintScreen') {
    if (!down && !printScreenDown) sendKeyEvent(event.code, event.key, flagsOf(event, true));
    printScreenDown = down;
  }
  if (sendKeyEvent(event.code, event.key, flagsOf(event, down))) event.preventDefault();
}

// A key from the on-screen keys or the soft keyboard: one press and release.
function sendKey(code, key) {
  if (!running) {
    if (exitCode !== null) start();
    return;
  }
  sendKeyEvent(code, key, KEY_DOWN);
  sendKeyEvent(code, key, 0);
}

function onPaste(event) {
  const text = event.clipboardData?.getData('text/plain') ?? '';
  if (!running || text === '') return;
  event.preventDefault();
  const bytes = program.lengthBytesUTF8(text) + 1;
  const buffer = program._malloc(bytes);
  program.stringToUTF8(text, buffer, bytes);
  program._tavo_paste(buffer);
  program._free(buffer);
  resume();
}

// The program compiled once, while the font loads; a new instance (fresh
// memory) for every run.
function compileProgram() {
  compiled ??= WebAssembly.compileStreaming(fetch('tavo.wasm')).catch(() =>
    fetch('tavo.wasm')
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes)),
  );
  return compiled;
}

function instantiateWasm(imports, receiveInstance) {
  compileProgram()
    .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module)))
    .catch((error) => console.error('tavo: the program did not load', error));
  return {};
}

async function start() {
  if (statusLine) statusLine.hidden = true;
  running = true;
  exitCode = null;
  const instance = await createTavo({
    tavoPage: page,
    instantiateWasm,
    // Called just before main runs, which it does as the module starts.
    onRuntimeInitialized() {
      program = this;
      keyText = this._malloc(2 * KEY_TEXT_BYTES);
    },
    // A failure of the runtime itself (no memory left, say) ends the program
    // as its fatal errors do, with 255, and it can be started again.
    onAbort() {
      if (running) page.ended(255);
    },
  });
  if (running) program = instance;
}

document.addEventListener('keydown', (event) => onKey(event, true));
document.addEventListener('keyup', (event) => onKey(event, false));
document.addEventListener('paste', onPaste);
screenRoot.addEventListener('pointerdown', () => {
  if (!running && exitCode !== null) start();
});

window.tavo = {
  ready,
  cells: () => cells.slice(),
  cursor: () => ({ ...cursor }),
  status: () => ({ running, exitCode }),
  jobs: () => jobs.map((job) => job.slice()),
  timerCallbacks: () => timerCallbacks,
  frames: () => frames,
};

compileProgram();
screen = new Screen(screenRoot, await loadFont('vga16.woff'));
installTouchKeys(screenRoot, sendKey);
start();
