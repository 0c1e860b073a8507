// Listens for a shell event while the component is mounted. The handler of
// the latest render takes each event; a failed registration goes to onError.
import { useEffect } from 'react';
import { listen, type UnlistenFn } from '../native/shell';
import { useLatest } from './useLatest';

type Handler<T> = Parameters<typeof listen<T>>[1];

export function useShellEvent<T>(
  event: string,
  handler: Handler<T>,
  onError: (e: unknown) => void = () => {},
): void {
  const latest = useLatest({ handler, onError });
  useEffect(() => {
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
  }, [event, latest]);
}
