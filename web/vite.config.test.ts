import { describe, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';

const web = decodeURIComponent(new URL('.', import.meta.url).pathname);

describe('the unit test run', () => {
  test('a run that finds no test file fails', () => {
    const run = spawnSync(process.execPath, [`${web}node_modules/vitest/vitest.mjs`, 'run', 'no-such-test-file-anywhere'], {
      cwd: web,
      encoding: 'utf8',
      env: { ...process.env, NO_COLOR: '1' },
      timeout: 60_000,
    });
    expect(run.stdout + run.stderr).toMatch(/No test files found/);
    expect(run.status).not.toBe(0);
  }, 70_000);
});
