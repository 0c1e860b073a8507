// The main window's screen (landing page placeholder until the sheet screens exist).
export default function MainScreen() {
  return (
    <main>
      <h1>CSV Quor</h1>
      <p>CSVファイルを開くと、ここにシートが表示されます。</p>
    </main>
  );
}
