// A ref to the value of the latest render, for handlers and effects that read
// it without restarting when it changes.
import { useRef } from 'react';

export function useLatest<T>(value: T) {
  const ref = useRef(value);
  // Written during render, so that the effects of this render, children's
  // included, already read it.
  // eslint-disable-next-line react-hooks/refs
  ref.current = value;
  return ref;
}
