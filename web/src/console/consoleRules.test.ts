import { describe, expect, test } from 'vitest';
import { columnCount, isBlank, isRunKey } from './consoleRules';

describe('isBlank', () => {
  test.each([
    ['', true],
    [' ', true],
    ['\t\n\r\n', true],
    ['\u3000', true],
    ['\u00a0', true],
    [' \u3000\t\u00a0\n \u3000', true],
    ['SELECT 1', false],
    ['  SELECT 1\n', false],
    ['\u3000x\u3000', false],
    [';', false],
    ['--', false],
  ])('%j is blank: %s', (text, blank) => {
    expect(isBlank(text)).toBe(blank);
  });
});

describe('column count', () => {
  test.each([
    { answer: [], cols: 0 },
    { answer: [['']], cols: 1 },
    { answer: [['1', 'a'], ['2', 'b'], ['3', 'c']], cols: 2 },
    { answer: [['1', '2', '3', '4', '5']], cols: 5 },
    { answer: [[], []], cols: 0 },
    // The first row's texts, whatever the later rows hold.
    { answer: [['1', '2'], ['3']], cols: 2 },
    { answer: [['1'], ['2', '3', '4']], cols: 1 },
  ])('$answer has $cols columns', ({ answer, cols }) => {
    expect(columnCount(answer)).toBe(cols);
  });
});

describe('isRunKey', () => {
  test.each([
    [{ code: 'Enter', ctrlKey: true }, true],
    [{ code: 'Enter', ctrlKey: true, shiftKey: true, altKey: true }, true],
    [{ code: 'Enter', ctrlKey: false }, false],
    [{ code: 'NumpadEnter', ctrlKey: true }, false],
    [{ code: 'KeyM', ctrlKey: true }, false],
  ])('%j runs: %s', (press, runs) => {
    expect(isRunKey(press)).toBe(runs);
  });
});
