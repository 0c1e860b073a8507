// A grid's height in pixels. Handsontable 6 copies its root's height onto its
// scroll holder, and a relative one ("100%") lets the holder grow as tall as
// all its rows, so nothing scrolls: the root gets its container's height in
// pixels when the grid is built and whenever the container's size changes.
import { useEffect, type RefObject } from 'react';

export interface SizedGrid {
  rootElement: HTMLElement;
  render(): void;
}

// At least one pixel: at 0 the grid takes its height for unlimited and draws every row.
export const containerHeight = (container: HTMLElement): number => Math.max(1, container.clientHeight);

// Gives the grid's root the container's height; draws the grid again when it changed.
export function fitGridHeight(grid: SizedGrid, container: HTMLElement): void {
  const height = `${containerHeight(container)}px`;
  if (grid.rootElement.style.height === height) return;
  grid.rootElement.style.height = height;
  grid.render();
}

// Keeps the grid that `grid` answers at the height of the container, through
// window resizes and whatever else changes the container's size.
export function useGridHeight(containerRef: RefObject<HTMLElement | null>, grid: () => SizedGrid | null): void {
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const observer = new ResizeObserver(() => {
      const g = grid();
      if (g) fitGridHeight(g, container);
    });
    observer.observe(container);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
