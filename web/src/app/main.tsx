// Entry of the page: renders the router into #root when the element exists.
// Style order: the page's own rules first, then the theme's, the grid's and
// (with the console's editor) Monaco's, so a later rule of equal weight wins.
import './index.css';
import 'bootswatch/dist/lux/bootstrap.min.css';
import 'handsontable/dist/handsontable.css';
import { createRoot } from 'react-dom/client';
import AppRouter from './AppRouter';
import { startTiming } from './startupTiming';

declare global {
  interface Window {
    __quorTiming?: boolean;
  }
}

performance.mark('quor-script');
// Set by the shell for tests and benchmarks only.
if (window.__quorTiming) startTiming();

const rootElement = document.getElementById('root');
if (rootElement) {
  createRoot(rootElement).render(<AppRouter />);
}
