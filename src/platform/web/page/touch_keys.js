// Keys without a keyboard: a tap on the screen focuses a hidden input so
// that the soft keyboard comes up, and what is typed there reaches the
// program one key at a time; a row of on-screen keys gives Esc, the menu
// digits, Enter, Backspace and the keys that correct a number.
//
//   installTouchKeys(screenRoot, (code, key) => ...)  // one press and release
//
// code is a KeyboardEvent.code (empty for a character no key names) and key
// a KeyboardEvent.key.

// The on-screen keys, in order: label, accessible name, code, key.
const ON_SCREEN_KEYS = Object.freeze([
  ['Esc', 'Esc', 'Escape', 'Escape'],
  ['1', '1', 'Digit1', '1'],
  ['2', '2', 'Digit2', '2'],
  ['3', '3', 'Digit3', '3'],
  ['4', '4', 'Digit4', '4'],
  ['Invio', 'Invio', 'Enter', 'Enter'],
  ['⌫', 'Backspace', 'Backspace', 'Backspace'],
  ['Canc', 'Canc', 'Delete', 'Delete'],
  ['Ins', 'Ins', 'Insert', 'Insert'],
  ['Inizio', 'Inizio', 'Home', 'Home'],
  ['←', 'Freccia a sinistra', 'ArrowLeft', 'ArrowLeft'],
  ['→', 'Freccia a destra', 'ArrowRight', 'ArrowRight'],
  ['Fine', 'Fine', 'End', 'End'],
]);

// What the soft keyboard's edits stand for, by InputEvent.inputType.
const EDIT_KEYS = new Map([
  ['deleteContentBackward', ['Backspace', 'Backspace']],
  ['deleteContentForward', ['Delete', 'Delete']],
  ['insertLineBreak', ['Enter', 'Enter']],
  ['insertParagraph', ['Enter', 'Enter']],
]);

// The input always holds this one character, so that a Backspace on it is
// an edit the browser reports even where the soft keyboard sends no key.
const SENTINEL = ' ';

// The physical key that types a character on a US keyboard, or '' when none
// names it (the program then goes by the character alone).
export function codeOfCharacter(ch) {
  if (/^[0-9]$/.test(ch)) return `Digit${ch}`;
  if (/^[a-z]$/i.test(ch)) return `Key${ch.toUpperCase()}`;
  return { ' ': 'Space', '.': 'Period', ',': 'Comma', '-': 'Minus', '+': 'Equal', '\n': 'Enter' }[ch] ?? '';
}

// The key presses that an edit of the soft keyboard's input stands for.
export function keysOfEdit(inputType, data) {
  if (EDIT_KEYS.has(inputType)) return [EDIT_KEYS.get(inputType)];
  if (!inputType.startsWith('insert') || !data) return [];
  return [...data].map((ch) => (ch === '\n' ? ['Enter', 'Enter'] : [codeOfCharacter(ch), ch]));
}

// Soft keyboards send key events with no physical key (code ''), or none
// that says what was typed (key 'Unidentified', keyCode 229 while composing).
function fromSoftKeyboard(event) {
  return event.code === '' || event.key === 'Unidentified' || event.keyCode === 229 || event.isComposing;
}

function softInput(root, sendKey) {
  const document = root.ownerDocument;
  const input = document.createElement('input');
  input.className = 'tavo-soft-input';
  input.type = 'text';
  input.setAttribute('aria-label', 'Tastiera del programma');
  for (const [name, value] of [['autocomplete', 'off'], ['autocorrect', 'off'], ['autocapitalize', 'off'],
                                ['spellcheck', 'false'], ['enterkeyhint', 'enter'], ['inputmode', 'text']]) {
    input.setAttribute(name, value);
  }
  const reset = () => {
    input.value = SENTINEL;
    input.setSelectionRange(1, 1);
  };
  reset();
  input.addEventListener('keydown', (event) => {
    if (!fromSoftKeyboard(event)) return; // a real key: the page's keyboard handler takes it
    event.stopPropagation();
    if (event.key.length === 1 || ['Enter', 'Backspace', 'Delete'].includes(event.key)) {
      event.preventDefault(); // no edit follows, so it is sent once
      sendKey(event.key.length === 1 ? codeOfCharacter(event.key) : event.key, event.key);
    }
  });
  input.addEventListener('keyup', (event) => {
    if (fromSoftKeyboard(event)) event.stopPropagation();
  });
  // Edits that no key event announced: read them from the input, then put
  // the sentinel back.
  input.addEventListener('input', (event) => {
    if (event.isComposing) return;
    const typed = input.value.startsWith(SENTINEL) ? input.value.slice(1) : input.value;
    const keys = input.value === '' ? keysOfEdit('deleteContentBackward') : keysOfEdit(event.inputType ?? 'insertText', typed);
    reset();
    for (const [code, key] of keys) sendKey(code, key);
  });
  input.addEventListener('compositionend', () => {
    const typed = input.value.slice(SENTINEL.length);
    reset();
    for (const [code, key] of keysOfEdit('insertText', typed)) sendKey(code, key);
  });
  input.addEventListener('focus', reset);
  root.append(input);
  return input;
}

function keyRow(root, sendKey) {
  const document = root.ownerDocument;
  let row = document.getElementById('touch-keys');
  if (!row) {
    row = document.createElement('div');
    row.className = 'tavo-keys';
    row.setAttribute('role', 'group');
    row.setAttribute('aria-label', 'Tasti sullo schermo');
    root.after(row);
  }
  row.replaceChildren();
  for (const [label, name, code, key] of ON_SCREEN_KEYS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    if (name !== label) button.setAttribute('aria-label', name);
    button.tabIndex = -1; // the keyboard has these keys itself
    // The focus stays where it is (on the soft keyboard's input, say).
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => sendKey(code, key));
    row.append(button);
  }
  for (const type of ['keydown', 'keyup']) row.addEventListener(type, (event) => event.stopPropagation());
}

// A tap or click on the screen that selected nothing brings up the soft
// keyboard; one that selected text leaves the selection to be copied.
export function installTouchKeys(root, sendKey) {
  const input = softInput(root, sendKey);
  root.addEventListener('click', () => {
    const selection = root.ownerDocument.getSelection();
    if (selection && !selection.isCollapsed) return;
    input.focus({ preventScroll: true });
  });
  keyRow(root, sendKey);
}
