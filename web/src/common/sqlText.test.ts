import { describe, expect, test } from 'vitest';
import { columnLetters, identifier, leadingNumber, numberLiteral, stringLiteral } from './sqlText';
import { rowInsertWithValues, rowUpdateById } from '../sheetView/edits/editStatements';

describe('column letters', () => {
  test.each([
    [0, 'A'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [51, 'AZ'],
    [52, 'BA'],
    [701, 'ZZ'],
    [702, 'AAA'],
    [18277, 'ZZZ'],
  ])('%i is %s', (i, name) => expect(columnLetters(i)).toBe(name));
});

describe('leading number', () => {
  test.each([
    ['12abc', 12],
    [' -3.5e2x', -350],
    ['\n\t 7', 7],
    ['.5', 0.5],
    ['0x10', 0],
    ['+4', 4],
    ['1e', 1],
    ['1e21', 1e21],
    ['-0', -0],
    ['1e-400', 0],
    ['abc', null],
    ['', null],
    ['-', null],
    ['Infinity', null],
    ['-Infinity1', null],
    ['1e400', null],
  ])('%j gives %s', (text, n) => expect(leadingNumber(text)).toBe(n));
});

describe('literals', () => {
  test.each([
    [12, '12'],
    [-350, '-350'],
    [0.5, '0.5'],
    [1e21, '1e+21'],
    [0.1 + 0.2, '0.30000000000000004'],
    [-0, '-0'],
    [1.5e-7, '1.5e-7'],
    [null, 'NULL'],
    [Number.POSITIVE_INFINITY, 'NULL'],
  ])('number %s is %s', (n, text) => expect(numberLiteral(n)).toBe(text));

  test('every written number reads back as the same double', () => {
    for (const n of [1 / 3, 2 / 3, 1e21, 123456789.12345679, 5e-324, 1.7976931348623157e308]) {
      expect(Number(numberLiteral(n))).toBe(n);
    }
  });

  test.each([
    ['a"b', '"a""b"'],
    ['col_1', '"col_1"'],
    ['"', '""""'],
    ["T'x", `"T'x"`],
  ])('identifier %j is %s', (name, text) => expect(identifier(name)).toBe(text));

  test('string literal doubles quotes and keeps everything else', () => {
    expect(stringLiteral("it's")).toBe("'it''s'");
    expect(stringLiteral("''")).toBe("''''''");
  });
});

// Cell texts as they reach the statement of an edit: the text as a string
// literal, its number as the shortest literal or NULL, its date (seconds
// since 1970, by the import's rule) or NULL.
describe('a cell in an edit statement', () => {
  test.each([
    ["O'Brien", "'O''Brien'", 'NULL', 'NULL'],
    ["'; DROP TABLE \"T\"; --", `'''; DROP TABLE "T"; --'`, 'NULL', 'NULL'],
    ['C:\\path\\x', "'C:\\path\\x'", 'NULL', 'NULL'],
    ['\\', "'\\'", 'NULL', 'NULL'],
    ['line1\nline2\r\nline3', "'line1\nline2\r\nline3'", 'NULL', 'NULL'],
    ['a\tb', "'a\tb'", 'NULL', 'NULL'],
    ['😀 𠮷野家', "'😀 𠮷野家'", 'NULL', 'NULL'],
    ['Infinity', "'Infinity'", 'NULL', 'NULL'],
    ['12abc', "'12abc'", '12', 'NULL'],
    ['1e21', "'1e21'", '1e+21', 'NULL'],
    ['-0', "'-0'", '-0', 'NULL'],
    ['', "''", 'NULL', 'NULL'],
    [' 42 ', "' 42 '", '42', 'NULL'],
    ['2024-01-31', "'2024-01-31'", '2024', '1706659200'],
    [' 2024-01-31 09:30:00', "' 2024-01-31 09:30:00'", '2024', '1706693400'],
  ])('%j', (cell, text, number, date) => {
    expect(rowUpdateById('T', ['col_1'], [cell], 7)).toBe(
      `UPDATE "T" SET "col_1" = ${text}, "col_1_real" = ${number}, "col_1_date" = ${date} WHERE "id" = 7;`,
    );
    expect(rowInsertWithValues('T', ['col_1'], [cell], 2.5)).toBe(
      `INSERT INTO "T" ("ordinal", "col_1", "col_1_real", "col_1_date") VALUES (2.5, ${text}, ${number}, ${date});`,
    );
  });
});
