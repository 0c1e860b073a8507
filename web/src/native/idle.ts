// Under WebDriver only (navigator.webdriver, the program run with
// --automation), the page tells a test when it is at rest:
// window.__quorIdle() resolves once no call to the shell has been outstanding
// at two frames in a row. The bridge (shell.ts) passes every call through
// `tracked`; elsewhere `tracked` does nothing.

declare global {
  interface Window {
    __quorIdle?: () => Promise<void>;
  }
}

const watching = typeof navigator !== 'undefined' && navigator.webdriver === true;
let outstanding = 0;

export function tracked<T>(call: Promise<T>): Promise<T> {
  if (!watching) return call;
  outstanding += 1;
  const settle = () => {
    outstanding -= 1;
  };
  call.then(settle, settle);
  return call;
}

// The next frame, or 100 ms in a window that draws none (a hidden one).
const nextFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, 100);
  });

async function idle(): Promise<void> {
  for (let quiet = 0; quiet < 2; ) {
    await nextFrame();
    quiet = outstanding === 0 ? quiet + 1 : 0;
  }
}

if (watching) window.__quorIdle = idle;
