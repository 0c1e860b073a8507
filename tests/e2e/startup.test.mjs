// End-to-end tests of the start-up, without WebDriver: the program started as
// a user starts it, with --timing, whose marks give the order of the page's
// calls as the shell received them and what the page drew.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Timed } from './timed.mjs';
import { PRODUCT, VERSION, sleep, xdotool } from './util.mjs';

const BINARY = process.env.QUOR_BINARY;
const dir = mkdtempSync('/tmp/csv-quor-e2e-startup-');
const file = join(dir, 'rows.csv');
writeFileSync(file, Array.from({ length: 3000 }, (_, i) => `r${i + 1},${i}`).join('\n'));

// The marks of a start with these arguments, up to the one starting with until.
async function startUntil(args, until) {
  const p = new Timed(BINARY, ['--timing', ...args]);
  try {
    await p.waitFor(until);
    return p.marks;
  } finally {
    await p.stop();
  }
}

// The main window's calls, in the order the shell received them.
const calls = (marks) =>
  marks.filter((m) => m.what.startsWith('window main call ')).map((m) => ({ ...m, call: m.what.slice(17) }));
const at = (list, prefix) => list.findIndex((c) => c.call.startsWith(prefix));

test('start-up: title, drops, invoke_init, emit-open, then openFile; the overlay on the first paint only; the first page 100 ms after the information', { timeout: 90_000 }, async () => {
  const marks = await startUntil([file], 'page / first-row');
  const list = calls(marks);
  const order = [
    'plugin:app|version',
    'plugin:event|listen {"event":"window_file_drop"}',
    'invoke_init',
    'plugin:event|listen {"event":"emit-open"}',
    `invoke_open {"file":${JSON.stringify(file)}}`,
  ].map((prefix) => at(list, prefix));
  assert.ok(order.every((i) => i >= 0), `every step's call is made: ${list.map((c) => c.call).join(' | ')}`);
  assert.deepEqual(order, [...order].sort((a, b) => a - b), `in the order of the steps: ${list.map((c) => c.call).join(' | ')}`);
  assert.ok(at(list, `plugin:window|set_title {"value":"${PRODUCT} v${VERSION}"}`) > at(list, 'plugin:app|version'));

  const page = marks.filter((m) => m.what.startsWith('page / ')).map((m) => m.what.slice(7));
  assert.equal(page.find((w) => w.startsWith('first content')), 'first content with the overlay');
  assert.ok(page.includes('first-row'), 'the first row is drawn, with the overlay gone');

  // The sheet view asks for its information, then for the first page at
  // least 100 ms after that (the answer comes later still).
  const info = list[at(list, 'invoke_info')];
  const select = list[at(list, 'invoke_select')];
  assert.ok(info && select && list.indexOf(info) < list.indexOf(select), 'invoke_info before invoke_select');
  assert.ok(select.t - info.t >= 100, `the first page ${select.t - info.t} ms after the information call`);
});

test('start-up without files: the landing page drawn after the overlay, no engine call but invoke_init', { timeout: 90_000 }, async () => {
  const marks = await startUntil([], 'page / landing');
  const page = marks.filter((m) => m.what.startsWith('page / ')).map((m) => m.what.slice(7));
  assert.equal(page.find((w) => w.startsWith('first content')), 'first content with the overlay');
  assert.deepEqual(calls(marks).map((c) => c.call).filter((c) => c.startsWith('invoke_')), ['invoke_init {}']);
});

// The console pressed at once, and pressed once the page made ahead for it
// has its editor: that window then shows the page made ahead.
for (const madeAhead of [false, true]) {
  test(`the console window's page loads its editor from the embedded assets, nothing from outside app:// (${madeAhead ? 'its page made ahead' : 'pressed at once'})`, { timeout: 90_000 }, async () => {
    const p = new Timed(BINARY, ['--timing', file]);
    try {
      await p.waitFor('page / first-row');
      if (madeAhead) await p.waitFor('page /editor/sql quor-editor-made');
      await p.pressConsoleButton();
      const press = p.find('page / press tooltip-sql-exec');
      const ready = await p.waitFor('page /editor/sql editor');
      assert.ok(ready.t >= press.t, 'ready for typing only once shown');
      const taken = !!p.find('window prepared taken by editor-sql');
      if (madeAhead) assert.ok(taken, 'the window shows the page made ahead');
      const resources = (label) => {
        const head = `window ${label} resource `;
        return p.marks.filter((m) => m.what.startsWith(head)).map((m) => m.what.slice(head.length));
      };
      // The style sheets' own data: images are inline, not requests.
      const inside = /^(app:\/\/localhost\/|data:)/;
      const consoleLoads = [...(taken ? resources('prepared') : []), ...resources('editor-sql')];
      for (const url of consoleLoads) assert.match(url, inside, url);
      for (const chunk of [/\/assets\/SqlConsole-[\w-]{8}\.js$/, /\/assets\/sql-[\w-]{8}\.js$/]) {
        assert.ok(consoleLoads.some((u) => chunk.test(u)), `${chunk} among ${consoleLoads.join(' ')}`);
      }
      // The main window's page loads none of the editor.
      const mainLoads = resources('main');
      assert.ok(mainLoads.length > 0);
      for (const url of mainLoads) assert.match(url, inside, url);
      assert.ok(!mainLoads.some((u) => /\/assets\/(SqlConsole|sql|editor\.worker)-/.test(u)), mainLoads.join(' '));
    } finally {
      await p.stop();
    }
  });
}

test('the console closed and opened again shows a page made ahead again', { timeout: 90_000 }, async () => {
  const p = new Timed(BINARY, ['--timing', file]);
  try {
    await p.waitFor('page / first-row');
    await p.waitFor('page /editor/sql quor-editor-made');
    await p.pressConsoleButton();
    await p.waitFor('page /editor/sql editor');
    // The console has the focus: openbox closes it on Alt+F4, as a user would.
    const active = await xdotool('getactivewindow', 'getwindowname');
    assert.match(active, /SQL Editor/);
    await xdotool('key', '--clearmodifiers', 'alt+F4');
    const made = () => p.marks.filter((m) => m.what === 'window prepared load_uri').length;
    for (let i = 0; i < 200 && made() < 2; i++) await sleep(50);
    assert.equal(made(), 2, 'a new page is made ahead after the console closes');
    // The next press and its window, as the first.
    p.marks = p.marks.filter((m) => !m.what.startsWith('page / press') && !m.what.startsWith('page /editor/sql editor'));
    await p.pressConsoleButton();
    await p.waitFor('page /editor/sql editor');
    assert.equal(p.marks.filter((m) => m.what === 'window prepared taken by editor-sql').length, 2);
  } finally {
    await p.stop();
  }
});
