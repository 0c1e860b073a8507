// CSV export options of a sheet: encoding, byte order mark, line ending,
// quoting and the rows. The choices last as long as the dialog's sheet view.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { Card, Col, Form, Modal, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import type { IconDefinition } from '@fortawesome/fontawesome-svg-core';
import {
  faCode, faDownload, faFileExport, faGlobe, faQuoteRight, faToggleOff, faToggleOn,
} from '@fortawesome/free-solid-svg-icons';
import { DEFAULT_EXPORT_CHOICES, ENCODINGS, LINE_ENDINGS, exportOptions } from './exportOptions';
import type { ExportOptions } from '../native/engineTypes';
import DialogFooter from '../common/DialogFooter';

export interface ExportDialogProps {
  isShow: boolean;
  onClose: () => void;
  onExport: (options: ExportOptions) => void;
}

const BODY_STYLE: CSSProperties = { background: '#f8f9fa' };
const SELECT_STYLE: CSSProperties = { background: '#f8f9fa' };

function CardHeading({ icon, children }: { icon: IconDefinition; children: ReactNode }) {
  return (
    <Card.Header className="bg-white border-0">
      <h6 className="text-muted small mb-0">
        <FontAwesomeIcon icon={icon} className="me-2" />
        {children}
      </h6>
    </Card.Header>
  );
}

// A label with its hint at the left and a switch at the right.
function SwitchLine(props: {
  id: string;
  label: ReactNode;
  hint: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  large?: boolean;
}) {
  return (
    <div className="d-flex justify-content-between align-items-center">
      <div>
        <div>{props.label}</div>
        <small className="text-muted">{props.hint}</small>
      </div>
      <Form.Check
        type="switch"
        id={props.id}
        className={props.large ? 'fs-4' : undefined}
        checked={props.checked}
        onChange={(e) => props.onChange(e.target.checked)}
      />
    </div>
  );
}

export default function ExportDialog({ isShow, onClose, onExport }: ExportDialogProps) {
  const [choices, setChoices] = useState<ExportOptions>(DEFAULT_EXPORT_CHOICES);
  const set = (change: Partial<ExportOptions>) => setChoices((c) => ({ ...c, ...change }));

  const run = () => {
    onExport(exportOptions(choices));
    onClose();
  };

  return (
    <Modal show={isShow} onHide={onClose} centered size="lg" backdrop="static" className="export-dialog">
      <Modal.Header closeButton className="bg-light border-0">
        <Modal.Title as="h5">
          <FontAwesomeIcon icon={faFileExport} className="text-primary me-2" />
          CSVエクスポート設定
        </Modal.Title>
      </Modal.Header>
      <Modal.Body style={BODY_STYLE}>
        <Row className="g-3">
          <Col md={6}>
            <Card className="h-100 border-0 shadow-sm">
              <CardHeading icon={faGlobe}>文字エンコーディング</CardHeading>
              <Card.Body>
                <Form.Group controlId="export-encoding">
                  <Form.Label>文字コード</Form.Label>
                  <Form.Select
                    className="border-0 shadow-sm"
                    style={SELECT_STYLE}
                    value={choices.encoding}
                    onChange={(e) => set({ encoding: e.target.value as ExportOptions['encoding'] })}
                  >
                    {ENCODINGS.map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </Form.Select>
                </Form.Group>
                {choices.encoding === 'UTF-8' && (
                  <div className="border-top pt-3 mt-3">
                    <SwitchLine
                      id="bom-switch"
                      label="BOM付与"
                      hint="バイトオーダーマークを付与"
                      checked={choices.bom}
                      onChange={(bom) => set({ bom })}
                    />
                  </div>
                )}
              </Card.Body>
            </Card>
          </Col>
          <Col md={6}>
            <Card className="h-100 border-0 shadow-sm">
              <CardHeading icon={faCode}>フォーマット設定</CardHeading>
              <Card.Body>
                <Form.Group controlId="export-line-ending">
                  <Form.Label>改行コード</Form.Label>
                  <Form.Select
                    className="border-0 shadow-sm"
                    style={SELECT_STYLE}
                    value={choices.lineEnding}
                    onChange={(e) => set({ lineEnding: e.target.value })}
                  >
                    {LINE_ENDINGS.map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </Form.Select>
                </Form.Group>
                <div className="border-top pt-3 mt-3">
                  <SwitchLine
                    id="quote-switch"
                    label={
                      <>
                        <FontAwesomeIcon icon={faQuoteRight} size="sm" className="text-info me-2" />
                        クオート囲み
                      </>
                    }
                    hint="すべての値をダブルクオートで囲む"
                    checked={choices.quoteAll}
                    onChange={(quoteAll) => set({ quoteAll })}
                  />
                </div>
              </Card.Body>
            </Card>
          </Col>
          <Col xs={12}>
            <Card className="border-0 shadow-sm">
              <CardHeading icon={faDownload}>出力オプション</CardHeading>
              <Card.Body>
                <SwitchLine
                  id="all-switch"
                  large
                  label={
                    <>
                      <FontAwesomeIcon
                        icon={choices.all ? faToggleOn : faToggleOff}
                        className={`me-2 ${choices.all ? 'text-success' : 'text-muted'}`}
                      />
                      全件出力
                    </>
                  }
                  hint={choices.all ? 'すべてのデータを出力' : '現在表示中のデータのみ出力'}
                  checked={choices.all}
                  onChange={(all) => set({ all })}
                />
              </Card.Body>
            </Card>
          </Col>
        </Row>
      </Modal.Body>
      <DialogFooter className="bg-white border-0 justify-content-end" onCancel={onClose} variant="success" icon={faDownload} onAction={run}>
        エクスポート
      </DialogFooter>
    </Modal>
  );
}
