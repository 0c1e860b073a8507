// The tooltip of a drop-down's toggle button. It hangs on the toggle alone
// (around the whole drop-down it shows again while the pointer is on the open
// menu) and stays hidden while the menu is open, so it never covers an item.
import { useState } from 'react';

export function useMenuTip() {
  const [menuOpen, setMenuOpen] = useState(false);
  const [wanted, setWanted] = useState(false);
  return {
    // for the Dropdown
    dropdown: {
      onToggle: (open: boolean) => {
        setMenuOpen(open);
        setWanted(false);
      },
    },
    // for the OverlayTrigger around the Dropdown.Toggle
    trigger: { show: wanted && !menuOpen, onToggle: setWanted },
  };
}
