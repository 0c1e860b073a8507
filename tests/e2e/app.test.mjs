// End-to-end tests of csv-quor: the real program under Xvfb, driven through
// WebKitWebDriver. QUOR_BINARY names the program; run-e2e.sh sets it up.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CONSOLE, FILE_ARG, PRODUCT, ROOT_RENDERED, VERSION, dragFilesOnto, expectEventReaches, fetchInPage,
  pressInDialog, saveScreenshot, sleep, startApp, stopApp, xdotool,
} from './util.mjs';

describe('csv-quor', { timeout: 240_000 }, () => {
  let app;
  let session;
  let mainHandle;

  before(async () => {
    app = await startApp([FILE_ARG]);
    session = app.session;
    mainHandle = await session.windowHandle();
  });

  after(() => stopApp(app));

  test('the main window shows the start page and has the product title', async () => {
    const url = await session.url();
    assert.match(url, /^app:\/\/localhost\/(index\.html)?$/);
    // Created with the product name; the page sets the name and version at start-up.
    let title;
    for (const deadline = Date.now() + 10_000; Date.now() < deadline; await sleep(100)) {
      title = await session.invoke('plugin:window|title');
      assert.equal(title.ok, true);
      if (title.value !== PRODUCT) break;
    }
    assert.equal(title.value, `${PRODUCT} v${VERSION}`);
    const origin = await session.execute('return [location.origin, window.isSecureContext]');
    assert.deepEqual(origin, ['app://localhost', true]);
  });

  test('the application facts reach the page', async () => {
    for (const [cmd, expected] of [
      ['plugin:app|version', VERSION],
      ['plugin:app|name', PRODUCT],
      ['plugin:app|identifier', 'com.veltrane.quor.csv'],
    ]) {
      assert.deepEqual(await session.invoke(cmd), { ok: true, value: expected }, cmd);
    }
    const docs = await session.invoke('plugin:path|resolve_directory', { directory: 'document' });
    assert.equal(docs.ok, true);
    assert.match(docs.value, /^\//);
  });

  test('engine commands are answered and unknown names rejected', async () => {
    assert.deepEqual(await session.invoke('invoke_init'), { ok: true, value: [FILE_ARG] });
    for (const name of ['invoke_nope', 'Invoke_init', 'invoke_init ', 'plugin:nosuch|thing']) {
      assert.deepEqual(await session.invoke(name), { ok: false, error: `Command ${name} not found` }, name);
    }
  });

  test('a long answer sent ahead in parts arrives whole and in order; a later failure rejects it', async () => {
    // About 3 MB of rows, so several parts go ahead of the reply.
    const rows = (end) =>
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) ` +
      `SELECT i, printf('%.200c"\\', '日') FROM n` + (end ? ` UNION ALL SELECT abs(-9223372036854775807 - 1), ''` : '');
    const run = (query) =>
      session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__quorShell.invoke('invoke_query_console', { query: arguments[0] }).then((v) => done({
           ok: true, length: v.length, inOrder: v.every((r, k) => r[0] === String(k + 1)),
           cell: v[11999][1], cellsAlike: v.every((r) => r[1] === v[0][1]),
         }), (error) => done({ ok: false, error }));`,
        [query],
      );
    assert.deepEqual(await run(rows(false)), {
      ok: true, length: 12000, inOrder: true, cell: `${'日'.repeat(200)}"\\`, cellsAlike: true,
    });
    assert.deepEqual(await run(rows(true)), { ok: false, error: 'integer overflow' });
    assert.deepEqual(await session.invoke('invoke_init'), { ok: true, value: [FILE_ARG] });
  });

  test('shell commands outside the allow-list are refused', async () => {
    const write = await session.invoke('plugin:clipboard|write_text', { text: 'x' });
    assert.equal(write.ok, false);
    assert.match(write.error, /clipboard\.write_text not allowed/);
    const resize = await session.invoke('plugin:window|set_size', { width: 10, height: 10 });
    assert.equal(resize.ok, false);
    assert.match(resize.error, /window\.set_size not allowed/);
    const granted = await session.invoke('plugin:menu|new');
    assert.equal(granted.ok, false);
    assert.match(granted.error, /not implemented/);
  });

  test('an event sent through the shell reaches a listening page', async () => {
    const payload = await expectEventReaches(session, 'e2e-ping', async () => {
      const sent = await session.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 7, s: 'テスト' } });
      assert.equal(sent.ok, true);
    });
    assert.deepEqual(payload, { n: 7, s: 'テスト' });
  });

  test('an engine event sent from a worker thread reaches a listening page', async () => {
    let table;
    const payload = await expectEventReaches(session, 'emit-open', async () => {
      const made = await session.invoke('invoke_create_sheet', { column: 3, record: 2 });
      assert.equal(made.ok, true, made.error);
      table = made.value;
    });
    assert.match(table, /^T[A-Za-z0-9]{8}$/);
    assert.equal(payload, table);
  });

  test('assets are served with their content types, the same bytes each time', async () => {
    const page = await fetchInPage(session, '/');
    assert.equal(page.status, 200);
    assert.equal(page.type, 'text/html');
    const script = page.text.match(/<script[^>]+src="(\/assets\/index-[^"]+\.js)"/)?.[1];
    const style = page.text.match(/<link[^>]+href="(\/assets\/index-[^"]+\.css)"/)?.[1];
    assert.ok(script && style, 'the start page names its script and style sheet');

    assert.equal((await fetchInPage(session, '/editor/sql')).type, 'text/html');
    assert.equal((await fetchInPage(session, '/index.html')).sha, page.sha);
    assert.equal((await fetchInPage(session, '/favicon.png')).type, 'image/png');
    assert.equal((await fetchInPage(session, style)).type, 'text/css');

    const first = await fetchInPage(session, script);
    const second = await fetchInPage(session, script);
    assert.equal(first.type, 'text/javascript');
    assert.ok(first.size > 0);
    assert.deepEqual([second.size, second.sha], [first.size, first.sha]);

    // The console's editor comes with a script and style sheet of its own.
    const consoleStyle = first.text.match(/assets\/SqlConsole-[^"'`]+\.css/)?.[0];
    assert.ok(consoleStyle, "the start page's script names the console's style sheet");
    const css = await fetchInPage(session, `/${consoleStyle}`);
    assert.equal(css.type, 'text/css');
    const font = css.text.match(/\/assets\/codicon-[^)"'?#]+\.ttf/)?.[0];
    assert.ok(font, "the console's style sheet names the icon font");
    assert.equal((await fetchInPage(session, font)).type, 'application/font-sfnt');
  });

  test('a screenshot of the main window is written', async () => {
    const png = await saveScreenshot(session, 'main-window.png');
    assert.deepEqual([...png.subarray(1, 4)], [...Buffer.from('PNG')]);
  });

  test('the file dialogs answer the chosen paths, null when cancelled', async () => {
    const dir = mkdtempSync('/tmp/csv-quor-e2e-dialog-');
    const file = join(dir, 'in.csv');
    writeFileSync(file, 'a,b\n');
    const filters = [{ name: 'CSV', extensions: ['csv'] }, { name: 'All', extensions: ['*'] }];

    const save = session.invoke('plugin:dialog|save', { title: 'quor-e2e-save', defaultPath: join(dir, 'out.csv'), filters });
    await pressInDialog('quor-e2e-save', 'Return');
    assert.deepEqual(await save, { ok: true, value: join(dir, 'out.csv') });

    const open = session.invoke('plugin:dialog|open', { title: 'quor-e2e-open', multiple: true, defaultPath: file, filters });
    await pressInDialog('quor-e2e-open', 'Return');
    assert.deepEqual(await open, { ok: true, value: [file] });

    const cancelled = session.invoke('plugin:dialog|open', { title: 'quor-e2e-cancel', filters });
    await pressInDialog('quor-e2e-cancel', 'Escape');
    assert.deepEqual(await cancelled, { ok: true, value: null });
  });

  test('the clipboard is read as text', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
    const text = 'a\tb\n1\t漢字';
    const owner = spawn(process.env.QUOR_DRAG_SOURCE, ['--clipboard', text], { stdio: ['ignore', 'pipe', 'ignore'] });
    try {
      await new Promise((resolve, reject) => {
        owner.stdout.on('data', (d) => String(d).includes('ready') && resolve());
        owner.once('exit', () => reject(new Error('the clipboard owner ended early')));
      });
      assert.deepEqual(await session.invoke('plugin:clipboard|read_text'), { ok: true, value: text });
    } finally {
      owner.kill();
    }
  });

  test('files dropped on the main window reach its page as paths', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
    const file = `/tmp/csv-quor-e2e-drop-${process.pid}.csv`;
    writeFileSync(file, 'a,b\n1,2\n');
    const main = (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor')).split('\n')[0];
    const payload = await expectEventReaches(session, 'window_file_drop', () => dragFilesOnto(main, [file]));
    assert.deepEqual(payload, { paths: [file] });
    assert.match(await session.url(), /^app:\/\/localhost\//, 'the view did not navigate to the file');
  });

  describe('the SQL console window', () => {
    let consoleHandle;

    before(async () => {
      const made = await session.invoke('plugin:webview|create_webview_window', {
        ...CONSOLE,
        title: `${PRODUCT} v${VERSION} - SQL Editor`,
      });
      assert.deepEqual(made, { ok: true, value: null });
      const deadline = Date.now() + 20_000;
      while (Date.now() < deadline && !consoleHandle) {
        const all = await session.windowHandles();
        consoleHandle = all.find((h) => h !== mainHandle);
        if (!consoleHandle) await new Promise((r) => setTimeout(r, 100));
      }
      assert.ok(consoleHandle, 'the driver sees the console window');
    });

    after(async () => {
      if (consoleHandle) {
        await session.switchToWindow(consoleHandle).catch(() => {});
        await session.cmd('DELETE', '/window').catch(() => {});
      }
      await session.switchToWindow(mainHandle);
    });

    test('the main page sees both windows and cannot open a second console', async () => {
      await session.switchToWindow(mainHandle);
      assert.deepEqual(await session.invoke('plugin:window|get_all_windows'), {
        ok: true,
        value: ['editor-sql', 'main'],
      });
      const again = await session.invoke('plugin:webview|create_webview_window', CONSOLE);
      assert.deepEqual(again, { ok: false, error: 'a window labelled "editor-sql" already exists' });
      assert.deepEqual(await session.invoke('plugin:window|set_focus', { label: 'editor-sql' }), {
        ok: true,
        value: null,
      });
    });

    test('the console route renders and reaches the engine', async () => {
      await session.switchToWindow(consoleHandle);
      await session.waitFor(ROOT_RENDERED);
      assert.equal(await session.execute('return location.pathname'), '/editor/sql');
      assert.deepEqual(await session.invoke('invoke_init'), { ok: true, value: [FILE_ARG] });
      assert.deepEqual(await session.invoke('invoke_nope'), { ok: false, error: 'Command invoke_nope not found' });
      await saveScreenshot(session, 'console-window.png');
    });

    test('shell commands are refused in the console window', async () => {
      await session.switchToWindow(consoleHandle);
      for (const cmd of ['plugin:window|set_title', 'plugin:app|version', 'plugin:event|listen']) {
        const r = await session.invoke(cmd, { value: 'x', event: 'x' });
        assert.equal(r.ok, false, cmd);
        assert.match(r.error, /not allowed on window "editor-sql"/, cmd);
      }
    });
  });
});
