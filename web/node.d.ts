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
// The grid library's own row calculator, which a unit test runs beside the sheet grid's.
declare module 'handsontable/es/3rdparty/walkontable/src/calculator/viewportRows' {
  const ViewportRowsCalculator: unknown;
  export default ViewportRowsCalculator;
}
