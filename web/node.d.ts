// The few Node.js calls the unit tests and vite.config.ts make: the project
// carries no Node.js typings.
declare module 'node:child_process' {
  export function spawnSync(
    command: string,
    args: string[],
    options: { cwd: string; encoding: 'utf8'; env: Record<string, string | undefined>; timeout: number },
  ): { status: number | null; stdout: string; stderr: string };
}
declare module 'node:fs' {
  export function readFileSync(path: URL, encoding: 'utf8'): string;
}
declare const process: { execPath: string; env: Record<string, string | undefined> };
