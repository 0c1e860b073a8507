export function main() { return "シート"; }
