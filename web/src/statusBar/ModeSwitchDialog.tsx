// The dialog that moves the working database between memory and a file.
import { Badge, Card, Col, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import {
  faArrowRight, faCheck, faClipboard, faDatabase, faGaugeHigh, faHardDrive, faMemory, faRightLeft, faRocket,
  faTriangleExclamation, type IconDefinition,
} from '@fortawesome/free-solid-svg-icons';
import DialogFooter from '../common/DialogFooter';
import DialogFrame from '../common/DialogFrame';

export interface ModeSwitchDialogProps {
  isShow: boolean;
  isInFileBase: boolean;
  onClose: () => void;
  onApply: (toFileBase: boolean) => void;
}

interface Mode {
  name: string;
  icon: IconDefinition;
  iconColour: string;
  speed: string;
  speedColour: string;
  volume: string;
  volumeColour: string;
}

const MEMORY: Mode = {
  name: 'インメモリー',
  icon: faMemory,
  iconColour: 'success',
  speed: '高速（メモリアクセス）',
  speedColour: 'success',
  volume: '制限あり（メモリ容量まで）',
  volumeColour: 'warning',
};

const FILE_BASE: Mode = {
  name: 'ファイルベース',
  icon: faHardDrive,
  iconColour: 'info',
  speed: 'やや遅い（ディスクアクセス）',
  speedColour: 'warning',
  volume: '大容量（ストレージ容量まで）',
  volumeColour: 'success',
};

const BODY_STYLE = { padding: '1.5rem', background: '#f8f9fa' };

function ModeBlock({ mode }: { mode: Mode }) {
  return (
    <div className="text-center">
      <FontAwesomeIcon icon={mode.icon} size="3x" className={`text-${mode.iconColour} mb-2`} />
      <h5>{mode.name}</h5>
      <div className="text-start mt-3">
        <div className="fw-bold">
          <FontAwesomeIcon icon={faGaugeHigh} className={`text-${mode.speedColour} me-2`} />
          処理速度
        </div>
        <div className="mb-2">{mode.speed}</div>
        <div className="fw-bold">
          <FontAwesomeIcon icon={faDatabase} className={`text-${mode.volumeColour} me-2`} />
          扱えるデータ量
        </div>
        <div>{mode.volume}</div>
      </div>
    </div>
  );
}

// The card of one side of the switch: the current mode or the target one.
function ModeCard(p: { colour: 'primary' | 'success'; title: string; badgeIcon: IconDefinition; badgeText: string; mode: Mode }) {
  return (
    <Card className={`border-2 border-${p.colour} h-100`}>
      <Card.Header className={`bg-${p.colour} text-white d-flex justify-content-between align-items-center`}>
        <span>
          <FontAwesomeIcon icon={p.mode.icon} className="me-2" />
          {p.title}
        </span>
        <Badge bg="light" text="dark">
          <FontAwesomeIcon icon={p.badgeIcon} size="sm" className="me-1" />
          {p.badgeText}
        </Badge>
      </Card.Header>
      <Card.Body className="bg-white">
        <ModeBlock mode={p.mode} />
      </Card.Body>
    </Card>
  );
}

export default function ModeSwitchDialog({ isShow, isInFileBase, onClose, onApply }: ModeSwitchDialogProps) {
  const current = isInFileBase ? FILE_BASE : MEMORY;
  const target = isInFileBase ? MEMORY : FILE_BASE;
  const apply = () => {
    onApply(!isInFileBase);
    onClose();
  };
  return (
    <DialogFrame
      show={isShow}
      onClose={onClose}
      className="mode-switch-dialog"
      icon={faRightLeft}
      title="動作モード切り替え"
      headerClassName="bg-light border-0"
      bodyStyle={BODY_STYLE}
      footer={
        <DialogFooter
          className="bg-white border-0"
          onCancel={onClose}
          variant="success"
          icon={faRightLeft}
          iconClassName="me-2"
          buttonClassName="mode-apply-button"
          onAction={apply}
        >
          {target.name}に切り替え
        </DialogFooter>
      }
    >
      <Row className="g-4 align-items-center mb-4">
        <Col md={5}>
          <ModeCard colour="primary" title="現在のモード" badgeIcon={faCheck} badgeText="使用中" mode={current} />
        </Col>
        <Col md={2} className="text-center">
          <FontAwesomeIcon icon={faArrowRight} size="2x" className="text-primary" />
          <div>
            <small className="text-muted">切り替え</small>
          </div>
        </Col>
        <Col md={5}>
          <ModeCard colour="success" title="切り替え先" badgeIcon={faRocket} badgeText="新しく" mode={target} />
        </Col>
      </Row>
      <Card className="border-0 shadow-sm mb-4">
        <Card.Header className="bg-white">
          <h6 className="text-muted mb-0">
            <FontAwesomeIcon icon={faClipboard} className="me-2" />
            推奨用途
          </h6>
        </Card.Header>
        <Card.Body>
          <Row>
            <Col md={6}>
              <Badge bg="info" className="mb-2">
                <FontAwesomeIcon icon={faMemory} className="me-1" />
                インメモリー
              </Badge>
              <ul className="small mb-0">
                <li>小〜中規模のCSVファイル</li>
                <li>頻繁なデータ操作・分析</li>
                <li>リアルタイム性が重要</li>
              </ul>
            </Col>
            <Col md={6}>
              <Badge bg="info" className="mb-2">
                <FontAwesomeIcon icon={faHardDrive} className="me-1" />
                ファイルベース
              </Badge>
              <ul className="small mb-0">
                <li>大容量のCSVファイル</li>
                <li>メモリ使用量を抑制</li>
                <li>安定性を重視</li>
              </ul>
            </Col>
          </Row>
        </Card.Body>
      </Card>
      <div className="alert alert-warning d-flex align-items-center mb-0" role="alert">
        <FontAwesomeIcon icon={faTriangleExclamation} className="fs-5 me-2" />
        <div>
          <strong>重要:</strong> モード切り替えには時間がかかる場合があります。 大容量データの場合は特に処理時間が長くなる可能性があります。
        </div>
      </div>
    </DialogFrame>
  );
}
