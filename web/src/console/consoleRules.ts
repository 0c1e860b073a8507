// Rules of the SQL console: which texts are sent, what a result's column badge counts,
// and which key press runs the text.

// A text is blank when nothing is left once white space and line breaks are
// removed at both ends. String.prototype.trim counts every Unicode space
// (the full-width space U+3000 and the no-break space among them), tabs and
// line terminators, which is this rule exactly.
export function isBlank(text: string): boolean {
  return text.trim() === '';
}

// The number of texts in an answer's first row; 0 when it has no rows.
export function columnCount(answer: readonly (readonly string[])[]): number {
  return answer.length === 0 ? 0 : answer[0].length;
}

// Ctrl with the main Enter key (not the keypad's) runs the text; Shift or Alt
// held as well do not matter.
export function isRunKey(press: { code: string; ctrlKey: boolean }): boolean {
  return press.ctrlKey && press.code === 'Enter';
}
