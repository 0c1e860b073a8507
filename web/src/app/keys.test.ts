import { describe, expect, test } from 'vitest';
import { isSuppressedKey } from './keys';

describe('suppressed keys', () => {
  const press = (code: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean } = {}) => ({
    code,
    ctrlKey: !!mods.ctrl,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
  });
  test.each([
    [press('KeyS', { ctrl: true }), true],
    [press('KeyS', { ctrl: true, shift: true }), true],
    [press('KeyF', { ctrl: true, alt: true }), true],
    [press('KeyR', { ctrl: true }), true],
    [press('KeyS'), false],
    [press('KeyR', { shift: true }), false],
    [press('KeyC', { ctrl: true }), false],
    [press('Escape'), true],
    [press('Escape', { shift: true }), true],
    [press('F1'), true],
    [press('F5'), true],
    [press('F5', { ctrl: true }), true],
    [press('F12', { shift: true, ctrl: true }), true],
    [press('F4'), false],
    [press('F4', { alt: true }), false],
    [press('Enter'), false],
  ])('%o -> %s', (p, expected) => expect(isSuppressedKey(p)).toBe(expected));

  // Every key of the set, by its physical code; Shift or Alt held as well do not matter.
  test.each(['Escape', 'F1', 'F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12'])(
    '%s is suppressed with any modifiers or none',
    (code) => {
      for (const mods of [{}, { ctrl: true }, { shift: true }, { alt: true }, { ctrl: true, shift: true, alt: true }]) {
        expect(isSuppressedKey(press(code, mods))).toBe(true);
      }
    },
  );

  test.each(['KeyS', 'KeyF', 'KeyR'])('%s is suppressed with Ctrl only', (code) => {
    expect(isSuppressedKey(press(code, { ctrl: true, shift: true, alt: true }))).toBe(true);
    expect(isSuppressedKey(press(code, { shift: true, alt: true }))).toBe(false);
  });
});
