// End-to-end tests of csv-quor as a process, without WebDriver: independent
// instances, the exit status when the last window closes, the minimum size,
// a web process that dies, a window closed while an import runs.
// Needs the display, D-Bus session and window manager that run-e2e.sh starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { writeFile, rm } from 'node:fs/promises';
import { promisify } from 'node:util';
import { webProcesses } from './util.mjs';

const BINARY = process.env.QUOR_BINARY;
const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const WAIT_MS = 30_000;

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args, { timeout: WAIT_MS });
  return stdout.trim();
}

// A started program, its visible top-level window, its output and its exit.
async function start(args = []) {
  const proc = spawn(BINARY, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const [stdout, stderr] = [[], []];
  proc.stdout.on('data', (d) => stdout.push(String(d)));
  proc.stderr.on('data', (d) => stderr.push(String(d)));
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  // xdotool's search fails with BadWindow when a window of the program goes
  // away while it looks (GTK maps and drops helper windows at start-up): retry.
  let lastError;
  for (let attempt = 0; attempt < 5; attempt++) {
    try {
      const found = await xdotool('search', '--sync', '--all', '--onlyvisible', '--pid', String(proc.pid), '--name', '^CSV Quor');
      return { proc, window: found.split('\n')[0], exited, stdout, stderr };
    } catch (e) {
      lastError = e;
      if (!/BadWindow/.test(String(e.message))) break;
      await sleep(200);
    }
  }
  proc.kill('SIGKILL');
  throw new Error(`no window of ${BINARY}: ${lastError.message} ${stderr.join('')}`);
}

async function closeWindow(window) {
  // openbox closes the active window on Alt+F4, as a user would. It may still
  // be giving the focus to a window just mapped, so wait until ours has it.
  for (let attempt = 0; attempt < 20; attempt++) {
    await xdotool('windowactivate', '--sync', window).catch(() => {});
    await sleep(150);
    if ((await xdotool('getactivewindow').catch(() => '')) === window) {
      await xdotool('key', '--clearmodifiers', 'alt+F4');
      return;
    }
  }
  throw new Error(`window ${window} never became active`);
}

async function geometry(window) {
  const out = await xdotool('getwindowgeometry', window);
  const m = out.match(/Geometry: (\d+)x(\d+)/);
  return { width: Number(m[1]), height: Number(m[2]) };
}

function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

test('each start is its own process and ends with status 0 when its last window closes', { timeout: 90_000 }, async () => {
  const first = await start(['/tmp/csv-quor-e2e-a.csv']);
  let second;
  try {
    second = await start();
    assert.notEqual(first.window, second.window);
    await closeWindow(first.window);
    assert.deepEqual(await within(first.exited, WAIT_MS, 'first exit'), { code: 0, signal: null }, first.stderr.join(''));
    assert.equal(second.proc.exitCode, null, 'the second instance keeps running');
    await closeWindow(second.window);
    assert.deepEqual(await within(second.exited, WAIT_MS, 'second exit'), { code: 0, signal: null });
  } finally {
    first.proc.kill();
    second?.proc.kill();
  }
});

test('the main window starts at 800 x 600 and is kept at 800 x 480 or more', { timeout: 90_000 }, async () => {
  const app = await start();
  try {
    assert.deepEqual(await geometry(app.window), { width: 800, height: 600 });
    await xdotool('windowsize', '--sync', app.window, '300', '200').catch(() => {});
    // openbox takes requests in turn: once the window has moved, it has
    // answered the resize.
    const [, x, y] = (await xdotool('getwindowgeometry', app.window)).match(/Position: (-?\d+),(-?\d+)/).map(Number);
    await xdotool('windowmove', '--sync', app.window, String(x + 20), String(y + 20));
    const small = await geometry(app.window);
    assert.ok(small.width >= 800 && small.height >= 480, JSON.stringify(small));
    await closeWindow(app.window);
    assert.equal((await within(app.exited, WAIT_MS, 'exit')).code, 0);
  } finally {
    app.proc.kill();
  }
});

// The window's mean colour as [r, g, b], from the X server's image of it.
async function meanColour(window) {
  const { stdout } = await run('import', ['-window', window, '-resize', '1x1!', '-depth', '8', 'txt:-'], { timeout: WAIT_MS });
  return stdout.match(/\((\d+),(\d+),(\d+)/).slice(1).map(Number);
}

// The landing page's blue-violet gradient fills most of the window.
const landingDrawn = ([r, g, b]) => b - r > 40 && b - g > 40;

async function waitForLanding(window) {
  let colour;
  for (const deadline = Date.now() + WAIT_MS; Date.now() < deadline; await sleep(300)) {
    colour = await meanColour(window);
    if (landingDrawn(colour)) return colour;
  }
  throw new Error(`the landing page was not drawn: mean colour ${colour}`);
}

test('a killed web process: the page is loaded again, the program lives and ends with status 0', { timeout: 90_000 }, async () => {
  const app = await start();
  try {
    await waitForLanding(app.window);
    const killed = webProcesses(app.proc.pid);
    assert.ok(killed.length >= 1, 'a web process runs');
    for (const pid of killed) process.kill(pid, 'SIGKILL');
    for (const deadline = Date.now() + WAIT_MS; !app.stderr.join('').includes('crashed; loading'); await sleep(100)) {
      assert.ok(Date.now() < deadline, `no reload logged: ${app.stderr.join('')}`);
    }
    assert.match(app.stderr.join(''), /csv-quor: the web process of window "main" crashed; loading app:\/\/localhost\/ again/);
    await waitForLanding(app.window);
    const now = webProcesses(app.proc.pid);
    assert.ok(now.length >= 1 && now.every((pid) => !killed.includes(pid)), `${killed} -> ${now}`);
    await closeWindow(app.window);
    assert.deepEqual(await within(app.exited, WAIT_MS, 'exit'), { code: 0, signal: null }, app.stderr.join(''));
  } finally {
    app.proc.kill();
  }
});

test('closing the window during an import ends the program with status 0', { timeout: 120_000 }, async () => {
  // Long enough that the import still runs when the window closes.
  const file = `/tmp/csv-quor-e2e-closing-${process.pid}.csv`;
  const lines = [];
  for (let i = 1; i <= 3_000_000; i++) lines.push(`${i},text ${i}\n`);
  await writeFile(file, lines.join(''));
  // The first rows drawn (the page's mark under --timing, on either stream): the import runs.
  const app = await start(['--timing', file]);
  const drawn = () => [...app.stdout, ...app.stderr].join('').includes(' page / first-row');
  try {
    for (const deadline = Date.now() + 2 * WAIT_MS; !drawn(); await sleep(100)) {
      assert.ok(Date.now() < deadline, 'the first rows are drawn');
    }
    await closeWindow(app.window);
    assert.deepEqual(await within(app.exited, WAIT_MS, 'exit'), { code: 0, signal: null }, app.stderr.join(''));
    assert.doesNotMatch(app.stderr.join(''), /terminate|abort|Sanitizer/);
  } finally {
    app.proc.kill();
    await rm(file, { force: true });
  }
});
