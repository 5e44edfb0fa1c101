// The PC's bell as a short tone through Web Audio. Browsers let a page make
// sound only after the user has touched it, so the audio starts at the first
// key or tap; a bell before that stays silent.

// The tone: a square wave near the PC speaker's beep, with soft edges.
const TONE_HZ = 800;
const TONE_SECONDS = 0.2;
const EDGE_SECONDS = 0.005;
const VOLUME = 0.15;
const GESTURES = ['keydown', 'pointerdown', 'touchend'];

let audio = null;
let playing = 0; // tones not yet ended

function unlock() {
  const Context = window.AudioContext ?? window.webkitAudioContext;
  if (!audio && Context) audio = new Context();
  if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
  if (audio) for (const type of GESTURES) document.removeEventListener(type, unlock, true);
}

for (const type of GESTURES) document.addEventListener(type, unlock, true);

// Sounds the bell, if the user has touched the page; the audio sleeps again
// when the tone ends, so that nothing runs between bells.
export function beep() {
  if (!audio) return;
  if (audio.state === 'suspended') audio.resume().catch(() => {});
  const start = audio.currentTime;
  const end = start + TONE_SECONDS;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = TONE_HZ;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(VOLUME, start + EDGE_SECONDS);
  gain.gain.setValueAtTime(VOLUME, end - EDGE_SECONDS);
  gain.gain.linearRampToValueAtTime(0, end);
  oscillator.connect(gain).connect(audio.destination);
  playing += 1;
  oscillator.addEventListener('ended', () => {
    oscillator.disconnect();
    gain.disconnect();
    playing -= 1;
    if (playing === 0 && audio.state === 'running') audio.suspend().catch(() => {});
  });
  oscillator.start(start);
  oscillator.stop(end);
}
