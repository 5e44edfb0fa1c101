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

// The characters of code page 437 bytes.
export function toUnicode(bytes) {
  let text = '';
  for (const byte of bytes) text += kToUnicode[byte];
  return text;
}

