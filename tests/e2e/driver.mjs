// A small W3C WebDriver client over fetch, for WebKitWebDriver driving
// csv-quor. Every request has a client timeout, so a hang fails the test.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

const REQUEST_TIMEOUT_MS = 60_000;
const DRIVER_START_TIMEOUT_MS = 20_000;

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.value = value;
  }
}

// The running WebKitWebDriver process and its address.
export class Driver {
  static async start() {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'] });
    const log = [];
    proc.stdout.on('data', (d) => log.push(String(d)));
    proc.stderr.on('data', (d) => log.push(String(d)));
    const driver = new Driver(proc, `http://127.0.0.1:${port}`, log);
    const deadline = Date.now() + DRIVER_START_TIMEOUT_MS;
    while (Date.now() < deadline) {
      try {
        const r = await fetch(`${driver.base}/status`, { signal: AbortSignal.timeout(2000) });
        if (r.ok) return driver;
      } catch {
        // not listening yet
      }
      if (proc.exitCode !== null) break;
      await sleep(100);
    }
    proc.kill();
    throw new Error(`WebKitWebDriver did not start: ${log.join('')}`);
  }

  constructor(proc, base, log) {
    this.proc = proc;
    this.base = base;
    this.log = log;
  }

  async request(method, path, body) {
    const init = { method, signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS), headers: {} };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers['content-type'] = 'application/json';
    }
    const r = await fetch(this.base + path, init);
    const json = await r.json().catch(() => ({}));
    if (!r.ok) throw new WebDriverError(method, path, r.status, json.value);
    return json.value;
  }

  // A session on the program started with --automation and the given arguments.
  async newSession(binary, args = []) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        },
      },
    });
    return new Session(this, value.sessionId);
  }

  async stop() {
    if (this.proc.exitCode !== null) return;
    const exited = new Promise((r) => this.proc.once('exit', r));
    this.proc.kill('SIGTERM');
    await Promise.race([exited, sleep(5000)]);
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  navigate(url) { return this.cmd('POST', '/url', { url }); }
  url() { return this.cmd('GET', '/url'); }
  title() { return this.cmd('GET', '/title'); }
  execute(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.cmd('POST', '/execute/async', { script, args }); }
  screenshot() { return this.cmd('GET', '/screenshot'); }
  windowHandle() { return this.cmd('GET', '/window'); }
  windowHandles() { return this.cmd('GET', '/window/handles'); }
  switchToWindow(handle) { return this.cmd('POST', '/window', { handle }); }
  setTimeouts(t) { return this.cmd('POST', '/timeouts', t); }
  close() { return this.driver.request('DELETE', `/session/${this.id}`); }

  // Calls a command through the page's bridge: {ok, value} or {ok: false, error}.
  invoke(cmd, args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__quorShell.invoke(arguments[0], arguments[1])
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [cmd, args ?? {}],
    );
  }

  // Waits until fn (a sync script's body) returns a truthy value; returns it.
  async waitFor(script, args = [], timeoutMs = 20_000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      last = await this.execute(script, args).catch((e) => e);
      if (last && !(last instanceof Error)) return last;
      await sleep(100);
    }
    throw new Error(`timed out waiting for: ${script} (last: ${last})`);
  }
}
