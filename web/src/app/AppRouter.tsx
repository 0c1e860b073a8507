// The page's routes: the main screen at "/" and the SQL console at "/editor/sql".
// The console, with its editor, is a script of its own that only its window loads.
import { lazy, Suspense } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router';
import MainScreen from '../mainScreen/MainScreen';

const SqlConsole = lazy(() => import('../console/SqlConsole'));

export default function AppRouter() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<MainScreen />} />
        <Route
          path="/editor/sql"
          element={
            <Suspense fallback={null}>
              <SqlConsole />
            </Suspense>
          }
        />
      </Routes>
    </BrowserRouter>
  );
}
