// The SQL console window's page (placeholder: the SQL editor alone).
import { useEffect, useRef } from 'react';
import monaco from './monacoSetup';

export default function SqlConsole() {
  const containerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const editor = monaco.editor.create(container, {
      value: '',
      language: 'sql',
      theme: 'vs',
      minimap: { enabled: false },
      wordWrap: 'on',
      fontSize: 14,
      automaticLayout: true,
    });
    return () => editor.dispose();
  }, []);

  return <div id="sql-editor" ref={containerRef} style={{ width: '100%', height: '100vh' }} />;
}
