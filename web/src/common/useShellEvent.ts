// Listens for a shell event while the component is mounted. The handler of
// the latest render takes each event; a failed registration goes to onError.
import { useEffect, useLayoutEffect, type RefObject } from 'react';
import { listen, type UnlistenFn } from '../native/shell';
import { useLatest } from './useLatest';

type Handler<T> = Parameters<typeof listen<T>>[1];
type Latest<T> = RefObject<{ handler: Handler<T>; onError: (e: unknown) => void }>;

const ignore = () => {};

// Registers the listener; the returned function ends it, also when the
// registration has not answered yet.
function subscribe<T>(event: string, latest: Latest<T>): () => void {
  let gone = false;
  let unlisten: UnlistenFn | null = null;
  listen<T>(event, (e) => latest.current.handler(e)).then(
    (fn) => (gone ? void fn() : (unlisten = fn)),
    (e) => latest.current.onError(e),
  );
  return () => {
    gone = true;
    if (unlisten) void unlisten();
  };
}

export function useShellEvent<T>(event: string, handler: Handler<T>, onError: (e: unknown) => void = ignore): void {
  const latest = useLatest({ handler, onError });
  useEffect(() => subscribe(event, latest), [event, latest]);
}

// The same, registered before the first paint, in the order of the
// component's other layout effects.
export function useShellEventBeforePaint<T>(
  event: string,
  handler: Handler<T>,
  onError: (e: unknown) => void = ignore,
): void {
  const latest = useLatest({ handler, onError });
  useLayoutEffect(() => subscribe(event, latest), [event, latest]);
}
