// Stand-in for the page's screen until it has its own: the cells as text.
import { cp437ToUnicode } from './cp437.js';

export async function loadFont() {
  return null;
}

export class Screen {
  constructor(root) {
    this.pre = document.createElement('pre');
    root.append(this.pre);
    this.rows = [];
  }
  present(video) {
    const chars = new Uint8Array(2000);
    for (let i = 0; i < 2000; i += 1) chars[i] = video[2 * i];
    const text = cp437ToUnicode(chars);
    this.rows = Array.from({ length: 25 }, (_, row) => text.slice(row * 80, row * 80 + 80));
    this.pre.textContent = this.rows.join('\n');
  }
  canvasElement() {
    return null;
  }
  textRows() {
    return this.rows.slice();
  }
}
