// The page's routes: the main screen at "/" and the SQL console at "/editor/sql".
import { BrowserRouter, Route, Routes } from 'react-router';
import MainScreen from './MainScreen';
import SqlConsole from './SqlConsole';

export default function AppRouter() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<MainScreen />} />
        <Route path="/editor/sql" element={<SqlConsole />} />
      </Routes>
    </BrowserRouter>
  );
}
