// Stand-in for the page's bell until it has its own.
export function beep() {}
