import { describe, expect, test } from 'vitest';
import { SUPPRESSED_KEYS, isSuppressedKey } from './keys';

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

  test('the set names the keys by their physical codes', () => {
    expect([...SUPPRESSED_KEYS.withCtrl].sort()).toEqual(['KeyF', 'KeyR', 'KeyS']);
    expect(SUPPRESSED_KEYS.always.has('F4')).toBe(false);
    expect(SUPPRESSED_KEYS.always.has('F11')).toBe(true);
  });
});
