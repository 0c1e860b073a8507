// The program started as a user starts it, with --timing, and its marks:
// lines "quor-timing <ms since the epoch> <what>" of the shell (stderr) and of
// the pages (the web view writes their console to stdout). For the start-up
// tests and bench/startup_bench.mjs.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const MARK = /quor-timing (\d+(?:\.\d+)?) (.*)$/;
const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Timed {
  // binary: the program (or the floor); args are passed as they are.
  constructor(binary, args) {
    this.marks = [];
    this.waiters = [];
    this.t0 = Date.now();
    this.proc = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    for (const stream of [this.proc.stdout, this.proc.stderr]) {
      let rest = '';
      stream.on('data', (d) => {
        const lines = (rest + d).split('\n');
        rest = lines.pop();
        for (const line of lines) {
          const m = MARK.exec(line);
          if (m) this.marks.push({ t: Number(m[1]), what: m[2] });
        }
        this.waiters.forEach((w) => w());
      });
    }
  }

  // The first mark whose text starts with what.
  find(what) {
    return this.marks.find((m) => m.what.startsWith(what));
  }

  waitFor(what, timeoutMs = 60_000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`no "${what}" within ${timeoutMs} ms; marks: ${this.marks.map((m) => m.what).join(' | ')}`));
      }, timeoutMs);
      const check = () => {
        const m = this.find(what);
        if (!m) return;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
        resolve(m);
      };
      this.waiters.push(check);
      check();
    });
  }

  // Presses the sheet toolbar's console button with real input, at the
  // place the page's marks give for it.
  async pressConsoleButton() {
    const [x, y] = (await this.waitFor('page / console-button')).what.split(' ').slice(-2);
    let window;
    for (let i = 0; i < 100 && !window; i++) {
      const r = await run('xdotool', ['search', '--onlyvisible', '--pid', String(this.proc.pid), '--name', '^CSV Quor'])
        .catch(() => null);
      window = r?.stdout.trim().split('\n')[0];
      if (!window) await sleep(50);
    }
    if (!window) throw new Error('the main window was not found');
    // A click that meets the busy overlay (the reload after the import's end)
    // is made again, as a user would, until the page sees the press.
    const pressed = () => this.marks.some((m) => m.what.startsWith('page / press tooltip-sql-exec'));
    for (let attempt = 1; !pressed(); attempt++) {
      if (attempt > 20) throw new Error('the console button never received the press');
      await run('xdotool', ['mousemove', '--window', window, x, y, 'click', '1']);
      for (let i = 0; i < 20 && !pressed(); i++) await sleep(50);
    }
  }

  async stop() {
    if (this.proc.exitCode === null) {
      const exited = new Promise((r) => this.proc.once('exit', r));
      this.proc.kill();
      await exited;
    }
  }
}
