// Start-up timing for tests and benchmarks, started only when the shell runs
// with --timing (window.__quorTiming). Writes one console line per moment,
// "quor-timing <ms since the epoch> page <path> <what>": the navigation, the
// page's own marks ("quor-..."), presses on toolbar buttons, and the first
// frame drawn after each state below first holds.
const STATES: [string, () => boolean][] = [
  ['root', () => (document.getElementById('root')?.childElementCount ?? 0) > 0],
  ['landing', () => !!document.querySelector('.landing-page') && !document.querySelector('.loading-overlay')],
  ['first-row', () => (document.querySelector('.ht_master tbody tr td')?.textContent ?? '') !== ''],
  // Ready for typing: shown, and its window has the keys.
  ['editor', () => document.visibilityState === 'visible' && document.hasFocus() && !!document.activeElement?.closest('.monaco-editor')],
];
// The button whose centre the benchmarks press with real input.
const CONSOLE_BUTTON = '[data-tooltip="tooltip-sql-exec"]';
const GIVE_UP_MS = 120_000;

const epoch = (pageMs: number) => performance.timeOrigin + pageMs;
const write = (pageMs: number, what: string) =>
  console.log(`quor-timing ${epoch(pageMs).toFixed(1)} page ${location.pathname} ${what}`);

export function startTiming(): void {
  write(0, 'navigation');
  const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
  if (nav) write(nav.responseEnd, 'html received');

  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.entryType === 'paint' || e.name.startsWith('quor-')) write(e.startTime, e.name);
    }
  }).observe({ entryTypes: ['mark', 'paint'] });
  for (const e of performance.getEntriesByType('mark')) if (e.name.startsWith('quor-')) write(e.startTime, e.name);

  window.addEventListener(
    'mousedown',
    (e) => {
      const button = (e.target as Element | null)?.closest?.('[data-tooltip]');
      if (button) write(e.timeStamp, `press ${button.getAttribute('data-tooltip')}`);
    },
    true,
  );

  const pending = new Map(STATES);
  let firstContent = true;
  const check = (now: number) => {
    if (firstContent && STATES[0][1]()) {
      // This frame is the first to draw the page's content.
      firstContent = false;
      write(now, `first content ${document.querySelector('.loading-overlay') ? 'with' : 'without'} the overlay`);
    }
    const held: string[] = [];
    for (const [name, holds] of pending) if (holds()) held.push(name);
    for (const name of held) pending.delete(name);
    if (held.length > 0) {
      // The frame of this callback draws the state; the next callback comes after it.
      requestAnimationFrame((after) => {
        for (const name of held) write(after, name);
        const button = held.includes('first-row') && document.querySelector(CONSOLE_BUTTON);
        if (button) {
          const r = button.getBoundingClientRect();
          write(after, `console-button ${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`);
        }
      });
    }
    if (pending.size > 0 && now < GIVE_UP_MS) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}
