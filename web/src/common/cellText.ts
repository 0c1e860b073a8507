// What a grid cell draws of a very long text: its beginning, a bounded number
// of characters and lines. The grid and the edits keep the whole value.

// Texts longer than this are drawn clipped.
export const CELL_TEXT_LIMIT = 3000;
// Lines a clipped text is drawn with at most.
export const CELL_LINE_LIMIT = 20;

export const isClipped = (text: unknown): text is string => typeof text === 'string' && text.length > CELL_TEXT_LIMIT;

// The beginning of a clipped text (never half of a surrogate pair); any other
// text as it is.
export function clippedText(text: string): string {
  if (!isClipped(text)) return text;
  let end = CELL_TEXT_LIMIT;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end--;
  let at = -1;
  for (let line = 0; line < CELL_LINE_LIMIT; line++) {
    at = text.indexOf('\n', at + 1);
    if (at < 0 || at >= end) return text.slice(0, end);
  }
  return text.slice(0, at);
}
