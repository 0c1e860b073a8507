// Shared pieces of the end-to-end tests: the program under test, sessions on
// it, real X input through xdotool, the file dialogs, screenshots and events.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver } from './driver.mjs';

export const BINARY = process.env.QUOR_BINARY;
export const ARTIFACTS = process.env.QUOR_ARTIFACTS ?? join(dirname(fileURLToPath(import.meta.url)), '../../test-artifacts');
export const FILE_ARG = '/tmp/csv-quor-e2e-does-not-matter.csv';
export const PRODUCT = 'CSV Quor';
// The program's version, written once: project(VERSION) of the top CMakeLists.txt.
export const VERSION = /^project\(\w+ VERSION (\d+\.\d+\.\d+)\b/m
  .exec(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../CMakeLists.txt'), 'utf8'))[1];
export const CONSOLE = { label: 'editor-sql', url: '/editor/sql', width: 800, height: 480 };

// Resolves once the page of the current window has rendered into #root.
export const ROOT_RENDERED = `return document.readyState === 'complete'
  && !!window.__quorShell
  && !!document.getElementById('root')
  && document.getElementById('root').childElementCount > 0`;

// Listens for `event` in the current window's page, runs trigger, and
// answers the payload the page received. Adding an engine-event test is one
// call of this with the engine command that sends the event.
export async function expectEventReaches(session, event, trigger, timeoutMs = 20_000) {
  await session.executeAsync(
    `const [event, done] = [arguments[0], arguments[arguments.length - 1]];
     window.__e2eEvents = window.__e2eEvents || {};
     window.__e2eEvents[event] = [];
     const id = window.__quorShell.addListener(event, (e) => window.__e2eEvents[event].push(e.payload));
     window.__quorShell.invoke('plugin:event|listen', { event }).then(() => done(id), (e) => done(String(e)));`,
    [event],
  );
  await trigger();
  const received = await session.waitFor(
    `const got = (window.__e2eEvents || {})[arguments[0]];
     return got && got.length > 0 ? got : null;`,
    [event],
    timeoutMs,
  );
  return received[0];
}

// Content type and a digest of the bytes of an own-origin request, read in the page.
export function fetchInPage(session, path) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (r) => {
       const bytes = new Uint8Array(await r.arrayBuffer());
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
       done({ status: r.status, type: r.headers.get('content-type'), size: bytes.length,
              sha: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
              text: bytes.length < 2000000 ? new TextDecoder().decode(bytes) : '' });
     }, (e) => done({ error: String(e) }));`,
    [path],
  );
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves once the page of the session's window is at rest: no call to the
// shell outstanding and two frames drawn since (window.__quorIdle, set under
// WebDriver).
export function idle(session) {
  return session.executeAsync('const done = arguments[arguments.length - 1]; window.__quorIdle().then(() => done(true));');
}

// Waits until nothing on the page moves: no transition or finite animation
// running (a dialog sliding in, a notice fading), the page at rest; for a
// screenshot.
export async function settled(session) {
  await session.waitFor(`return document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity);`);
  await idle(session);
}

// Counts the page's calls of cmd from here on, in window.__e2eCalls[cmd]:
// { sent, answered }. The bridge is wrapped once per page.
export function countCalls(session, cmd) {
  return session.execute(`const cmd = arguments[0];
    window.__e2eCalls = window.__e2eCalls || {};
    window.__e2eCalls[cmd] = { sent: 0, answered: 0 };
    const bridge = window.__quorShell;
    if (!bridge.e2eCounted) window.__quorShell = { ...bridge, e2eCounted: true, invoke: (c, a) => {
      const n = window.__e2eCalls[c];
      const call = bridge.invoke(c, a);
      if (n) {
        n.sent += 1;
        call.then(() => { n.answered += 1; }, () => { n.answered += 1; });
      }
      return call;
    } };`, [cmd]);
}

// Sends the X input (xdotool's arguments, if any) and resolves once the page
// has handled it and all X input before it: a Shift press sent after it
// reaches the page after it, then the page comes to rest.
export async function inputHandled(session, ...input) {
  await session.execute(`window.__e2eFence = new Promise((resolve) => {
    const seen = (e) => {
      if (e.key !== 'Shift') return;
      window.removeEventListener('keyup', seen, true);
      resolve();
    };
    window.addEventListener('keyup', seen, true);
  });`);
  await xdotool(...input, 'key', 'shift');
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.__e2eFence.then(() => window.__quorIdle()).then(() => done(true));`);
}

// A search walks every window; one that goes away meanwhile fails it with
// BadWindow, so a search is tried again.
export async function xdotool(...args) {
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await promisify(execFile)('xdotool', args, { timeout: 30_000 });
      return stdout.trim();
    } catch (e) {
      if (args[0] !== 'search' || attempt === 5 || !String(e.message).includes('BadWindow')) throw e;
      await sleep(100);
    }
  }
}

export async function windowCentre(window) {
  const out = await xdotool('getwindowgeometry', window);
  const [, x, y] = out.match(/Position: (\d+),(\d+)/);
  const [, w, h] = out.match(/Geometry: (\d+)x(\d+)/);
  return [Number(x) + Math.floor(Number(w) / 2), Number(y) + Math.floor(Number(h) / 2)];
}

// Drags the files from a small GTK drag source onto the window with real X
// pointer events.
export async function dragFilesOnto(window, files) {
  const source = spawn(process.env.QUOR_DRAG_SOURCE, files, { stdio: ['ignore', 'pipe', 'ignore'] });
  const ended = new Promise((r) => source.once('exit', r));
  try {
    await new Promise((resolve, reject) => {
      source.stdout.on('data', (d) => String(d).includes('ready') && resolve());
      source.once('exit', () => reject(new Error('the drag source ended early')));
    });
    const from = (await xdotool('search', '--sync', '--onlyvisible', '--name', '^quor-drag-source$')).split('\n')[0];
    await xdotool('windowmove', '--sync', from, '1100', '100');
    await xdotool('windowmove', '--sync', window, '0', '0');
    const [sx, sy] = await windowCentre(from);
    const [tx, ty] = await windowCentre(window);
    await xdotool('mousemove', '--sync', String(sx), String(sy));
    await xdotool('mousedown', '1');
    for (let i = 1; i <= 10; i++) {
      await xdotool('mousemove', String(Math.round(sx + ((tx - sx) * i) / 10)), String(Math.round(sy + ((ty - sy) * i) / 10)));
      await sleep(50);
    }
    await sleep(200);
    await xdotool('mouseup', '1');
  } finally {
    // The source ends by itself once the drag is over; one that does not is
    // ended after 10 s.
    const stuck = setTimeout(() => source.kill(), 10_000);
    await ended;
    clearTimeout(stuck);
  }
}

// Waits for the dialog titled `title` to have the focus, then presses key.
export async function pressInDialog(title, key) {
  const dialog = (await xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`)).split('\n')[0];
  for (let attempt = 0; attempt < 20; attempt++) {
    await xdotool('windowactivate', '--sync', dialog).catch(() => {});
    await sleep(300);
    if ((await xdotool('getactivewindow').catch(() => '')) === dialog) {
      await xdotool('key', '--clearmodifiers', key);
      return;
    }
  }
  throw new Error(`dialog ${title} never became active`);
}

// Every process under rootPid as [pid, ppid, command name].
function processesUnder(rootPid) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim().split('\n').map((l) => l.trim().split(/\s+/));
  const found = [];
  const walk = (pid) => rows.filter((r) => Number(r[1]) === pid).forEach((r) => {
    found.push([Number(r[0]), Number(r[1]), r[2]]);
    walk(Number(r[0]));
  });
  walk(rootPid);
  return found;
}

// The pids of the web processes under rootPid (the program's or the driver's).
export const webProcesses = (rootPid) =>
  processesUnder(rootPid).filter((r) => r[2].startsWith('WebKitWebProces')).map((r) => r[0]);

export async function saveScreenshot(session, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const png = Buffer.from(await session.screenshot(), 'base64');
  writeFileSync(join(ARTIFACTS, name), png);
  return png;
}

// A driver and a session on the program started with args, its page rendered.
export async function startApp(args = []) {
  assert.ok(BINARY, 'QUOR_BINARY must name the csv-quor program');
  const driver = await Driver.start();
  const session = await driver.newSession(BINARY, args);
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000, implicit: 0 });
  await session.waitFor(ROOT_RENDERED);
  return { driver, session };
}

export async function stopApp(app) {
  if (!app) return;
  const program = app.driver ? processesUnder(app.driver.proc.pid).filter((r) => r[1] === app.driver.proc.pid) : [];
  if (app.session) await app.session.close().catch(() => {});
  if (app.driver) await app.driver.stop();
  // The driver drops a session whose page crashed and leaves the program
  // running, which would keep this process waiting on its output.
  for (const [pid] of program) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* ended */ }
  }
  const died = app.driver?.log.join('').match(/csv-quor: the web process[^\n]*/g);
  if (died) console.log(died.join('\n'));
}
