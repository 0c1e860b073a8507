// The full-window busy layer: catches every pointer event while shown.
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faFileExcel, faSpinner } from '@fortawesome/free-solid-svg-icons';
import { OVERLAY_Z_INDEX } from '../app/constants';

const KEYFRAMES = `
@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }
@keyframes loadingBar {
  0% { transform: translateX(-50%); width: 20%; }
  100% { transform: translateX(150%); width: 60%; }
}`;

export default function LoadingOverlay() {
  return (
    <div
      className="loading-overlay"
      style={{
        position: 'absolute',
        top: 0,
        left: 0,
        width: '100vw',
        height: '100vh',
        zIndex: OVERLAY_Z_INDEX,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'rgba(248, 249, 250, 0.95)',
        backdropFilter: 'blur(8px)',
        WebkitBackdropFilter: 'blur(8px)',
      }}
    >
      <style>{KEYFRAMES}</style>
      <div className="text-center">
        <div style={{ position: 'relative', display: 'inline-block' }}>
          <FontAwesomeIcon icon={faFileExcel} size="3x" className="text-primary" style={{ opacity: 0.9 }} />
          <FontAwesomeIcon
            icon={faSpinner}
            size="lg"
            className="text-primary"
            style={{ position: 'absolute', top: -8, right: -8, animation: 'spin 1s linear infinite' }}
          />
        </div>
        <h5 className="fw-semibold text-dark mt-3 mb-1">CSV Quor</h5>
        <div className="text-muted">データを処理しています...</div>
        <div
          className="mx-auto mt-3"
          style={{ width: 200, height: 4, borderRadius: 9999, background: 'rgba(0, 0, 0, 0.1)', overflow: 'hidden' }}
        >
          <div
            style={{
              width: '40%',
              height: '100%',
              borderRadius: 9999,
              background: 'linear-gradient(90deg, #667eea 0%, #764ba2 100%)',
              animation: 'loadingBar 1.5s ease-in-out infinite alternate',
            }}
          />
        </div>
      </div>
    </div>
  );
}
