// Stand-in for the page's touch keys until it has its own.
export function installTouchKeys() {}
