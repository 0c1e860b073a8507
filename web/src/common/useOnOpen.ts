// Runs start in the render in which a dialog's show turns true, so that each
// opening's first paint already shows the state start sets up (an effect
// would paint the state of the last opening first).
import { useState } from 'react';

export function useOnOpen(show: boolean, start: () => void): void {
  const [wasShown, setWasShown] = useState(false);
  if (show !== wasShown) {
    setWasShown(show);
    if (show) start();
  }
}
