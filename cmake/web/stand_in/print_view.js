// Stand-in for the page's print view until it has its own.
export function printJob() {
  return typeof window.print === 'function';
}
