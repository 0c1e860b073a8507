// CSV export options of a sheet: encoding, byte order mark, line ending,
// quoting and the rows. The choices last as long as the dialog's sheet view.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { Col, Form, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import {
  faCode, faDownload, faFileExport, faGlobe, faQuoteRight, faToggleOff, faToggleOn,
} from '@fortawesome/free-solid-svg-icons';
import { DEFAULT_EXPORT_CHOICES, ENCODINGS, LINE_ENDINGS, exportOptions } from './exportOptions';
import type { ExportOptions } from '../native/engineTypes';
import DialogFooter from '../common/DialogFooter';
import DialogFrame, { DialogCard } from '../common/DialogFrame';

export interface ExportDialogProps {
  isShow: boolean;
  onClose: () => void;
  onExport: (options: ExportOptions) => void;
}

const SELECT_STYLE: CSSProperties = { background: '#f8f9fa' };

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
    <DialogFrame
      show={isShow}
      onClose={onClose}
      className="export-dialog"
      icon={faFileExport}
      titleAs="h5"
      title="CSVエクスポート設定"
      headerClassName="bg-light border-0"
      footer={
        <DialogFooter className="bg-white border-0 justify-content-end" onCancel={onClose} variant="success" icon={faDownload} onAction={run}>
          エクスポート
        </DialogFooter>
      }
    >
      <Row className="g-3">
        <Col md={6}>
          <DialogCard muted icon={faGlobe} title="文字エンコーディング">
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
          </DialogCard>
        </Col>
        <Col md={6}>
          <DialogCard muted icon={faCode} title="フォーマット設定">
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
          </DialogCard>
        </Col>
        <Col xs={12}>
          <DialogCard muted icon={faDownload} title="出力オプション" className="border-0 shadow-sm">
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
          </DialogCard>
        </Col>
      </Row>
    </DialogFrame>
  );
}
