// The locale the page writes its numbers in: the page's own, unless that one
// writes no thousands separators (the POSIX "C" locale writes 1234), which
// gives way to the locale of the interface's language.
export function numberLocale(pageWrites1234: string): string | undefined {
  return /^\d+$/.test(pageWrites1234) ? 'ja-JP' : undefined;
}

export const NUMBER_LOCALE = numberLocale(new Intl.NumberFormat().format(1234));
