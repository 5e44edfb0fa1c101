// Code page 437 as the PC's screen shows it, written out here on its own so
// that the page's own table is checked against an independent copy. Cell 0
// shows as a blank, as on the screen.
const kGlyphs =
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?' +
  '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
  '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ' +
  'áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0';

export const kToUnicode = Array.from(kGlyphs);
if (kToUnicode.length !== 256) throw new Error(`code page 437 table has ${kToUnicode.length} entries`);

const kFromUnicode = new Map(kToUnicode.map((ch, code) => [ch, code]).slice(1));

// The characters of code page 437 bytes.
export function toUnicode(bytes) {
  let text = '';
  for (const byte of bytes) text += kToUnicode[byte];
  return text;
}

// The code page 437 bytes of a text; a character it lacks is an error.
export function fromUnicode(text) {
  return Uint8Array.from(Array.from(text), (ch) => {
    const code = kFromUnicode.get(ch);
    if (code === undefined) throw new Error(`no code page 437 code for ${JSON.stringify(ch)}`);
    return code;
  });
}
