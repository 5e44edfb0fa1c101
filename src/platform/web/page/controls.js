// The page's own controls around the screen: the help, and full screen
// (where Chrome and Edge also hand the page the keys they keep otherwise,
// such as Ctrl+W and Ctrl+T). Keys typed in these controls are theirs, not
// the program's.

const screenRoot = document.getElementById('screen');

// Keys inside the page's controls (Tab, Enter on a button, Esc closing the
// help) do not reach the program's keyboard handler on the document.
for (const part of document.querySelectorAll('[data-keeps-keys]')) {
  for (const type of ['keydown', 'keyup']) part.addEventListener(type, (event) => event.stopPropagation());
}

const help = document.getElementById('help');
document.getElementById('help-open')?.addEventListener('click', () => {
  help.showModal();
  help.scrollTop = 0;
  document.getElementById('help-title')?.focus(); // read from the top
});
// Back from the help, the keys go to the program again.
help?.addEventListener('close', () => screenRoot?.focus({ preventScroll: true }));

const fullscreen = document.getElementById('fullscreen');
if (fullscreen && document.fullscreenEnabled) {
  fullscreen.hidden = false;
  fullscreen.addEventListener('click', async () => {
    try {
      await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      await navigator.keyboard?.lock?.();
    } catch {
      // Refused: the page stays as it was.
    }
    screenRoot?.focus({ preventScroll: true });
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.textContent = document.fullscreenElement ? 'Esci dallo schermo intero' : 'Schermo intero';
    if (!document.fullscreenElement) navigator.keyboard?.unlock?.();
  });
}
