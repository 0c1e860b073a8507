// The sheet view's count of running loads and applies, the overlay while any
// runs, and the keys its grid does not take meanwhile.
import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { isEditKey } from '../app/keys';

export function useBusy() {
  const [busy, setBusy] = useState(0);
  const busyRef = useRef(0);

  // The overlay goes in the task that ends the work, so the frame that draws
  // a new grid is also the one without the overlay.
  const busyWhile = useCallback(<T,>(work: Promise<T>): Promise<T> => {
    busyRef.current++;
    setBusy((n) => n + 1);
    return work.finally(() => {
      busyRef.current--;
      flushSync(() => setBusy((n) => n - 1));
    });
  }, []);

  // While the view is busy its grid takes no key that would change cells:
  // the load or apply under way would drop what they made.
  useEffect(() => {
    const onBusyKey = (e: KeyboardEvent) => {
      if (busyRef.current === 0 || !isEditKey(e)) return;
      if (e.target instanceof Element && e.target.closest('.modal')) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onBusyKey, true);
    return () => window.removeEventListener('keydown', onBusyKey, true);
  }, []);

  return { busy: busy > 0, busyRef, busyWhile };
}
