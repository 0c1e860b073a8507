// Advanced settings of a sheet: its table name, and its columns' display
// names and visibility, with the names under which the table stores them.
import { useState, type CSSProperties } from 'react';
import type Handsontable from 'handsontable';
import { Button, Col, Form, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import {
  faCheck, faDatabase, faEye, faEyeSlash, faGear, faTableColumns, faWandMagic,
} from '@fortawesome/free-solid-svg-icons';
import { canRenameTable, changeColumn, copyColumns, namesFromFirstRow, shownCount } from './advancedSettings';
import type { ColumnSetting, FileEntry } from '../native/engineTypes';
import DialogFooter from '../common/DialogFooter';
import DialogFrame, { DialogCard } from '../common/DialogFrame';
import { dateColumn, realColumn } from '../native/sheetSchema';
import { useOnOpen } from '../common/useOnOpen';

export interface AdvancedSettingsResult {
  table: string;
  columns: ColumnSetting[];
}

export interface AdvancedSettingsDialogProps {
  handsontable: Handsontable | null;
  isShow: boolean;
  file: FileEntry;
  columns: ColumnSetting[];
  onClose: () => void;
  onApply: (result: AdvancedSettingsResult) => void;
}

// The page disables text selection; the stored names are there to be copied.
const SELECTABLE: CSSProperties = { WebkitUserSelect: 'text', userSelect: 'text', cursor: 'text' };
const NAME_FIELD: CSSProperties = { fontSize: '0.9rem' };

// The grid's first row as it shows it now; empty without a grid or rows.
function firstGridRow(hot: Handsontable | null): unknown[] {
  if (!hot || hot.isDestroyed || hot.countRows() === 0) return [];
  return hot.getDataAtRow(0) ?? [];
}

export default function AdvancedSettingsDialog({
  handsontable, isShow, file, columns, onClose, onApply,
}: AdvancedSettingsDialogProps) {
  const [table, setTable] = useState(file.table);
  const [list, setList] = useState(() => copyColumns(columns));
  // Each opening starts a new working copy.
  useOnOpen(isShow, () => {
    setTable(file.table);
    setList(copyColumns(columns));
  });
  const renameable = canRenameTable(file);

  const namesFromHeaderRow = () => {
    if (!handsontable) return;
    setList((l) => namesFromFirstRow(l, columns, firstGridRow(handsontable)));
  };

  const apply = () => {
    onApply({ table: renameable ? table : file.table, columns: list });
    onClose();
  };

  return (
    <DialogFrame
      show={isShow}
      onClose={onClose}
      className="advanced-settings-dialog"
      icon={faGear}
      titleAs="h5"
      title="高度な設定"
      footer={
        <DialogFooter className="justify-content-end" onCancel={onClose} variant="primary" icon={faCheck} onAction={apply}>
          適用
        </DialogFooter>
      }
    >
      <Row className="g-3">
        <Col lg={5}>
          <DialogCard icon={faDatabase} title="テーブル設定">
            <Form.Group controlId="advanced-table-name">
              <Form.Label>テーブル名</Form.Label>
              <Form.Control
                value={table}
                readOnly={!renameable}
                style={SELECTABLE}
                onChange={(e) => setTable(e.target.value)}
              />
              {!renameable && (
                <Form.Text className="text-muted">読み込みが終わると変更できます</Form.Text>
              )}
            </Form.Group>
            <hr />
            <Form.Label>
              <FontAwesomeIcon icon={faWandMagic} className="text-info me-2" />
              自動設定
            </Form.Label>
            <Button variant="outline-info" className="w-100 header-row-names" onClick={namesFromHeaderRow}>
              <FontAwesomeIcon icon={faTableColumns} className="me-2" />
              ヘッダー行をカラム名に設定
            </Button>
            <Form.Text className="text-muted small d-block mt-1">最初の行をカラム名として使用します</Form.Text>
          </DialogCard>
        </Col>
        <Col lg={7}>
          <DialogCard
            icon={faTableColumns}
            title="カラム設定"
            bodyClassName="p-0"
            aside={
              <small className="text-muted shown-count ms-auto">
                {shownCount(list)} / {list.length} 列表示中
              </small>
            }
          >
            <Row className="g-0 bg-light small fw-semibold px-2 py-1">
              <Col xs={1}>表示</Col>
              <Col xs={5}>カラム (表示)</Col>
              <Col xs={2}>カラム (DB)</Col>
              <Col xs={2}>数値カラム</Col>
              <Col xs={2}>日付カラム</Col>
            </Row>
            <div style={{ maxHeight: 300, overflowY: 'auto' }}>
              {list.map((c, i) => (
                <Row
                  key={c.origin}
                  className="g-0 align-items-center px-2 py-1 column-row"
                  style={{ background: i % 2 === 0 ? '#ffffff' : '#f8f9fa' }}
                >
                  <Col xs={1}>
                    <Form.Check
                      type="checkbox"
                      className="column-enable"
                      checked={c.enable}
                      onChange={(e) => setList((l) => changeColumn(l, i, { enable: e.target.checked }))}
                    />
                  </Col>
                  <Col xs={5} className="d-flex align-items-center pe-2">
                    <FontAwesomeIcon
                      icon={c.enable ? faEye : faEyeSlash}
                      className={`me-2 ${c.enable ? 'text-success' : 'text-muted'}`}
                      fixedWidth
                    />
                    <Form.Control
                      size="sm"
                      className="column-name border-0 bg-transparent shadow-none"
                      style={NAME_FIELD}
                      value={c.name}
                      disabled={!c.enable}
                      onChange={(e) => setList((l) => changeColumn(l, i, { name: e.target.value }))}
                    />
                  </Col>
                  <Col xs={2} className="small text-nowrap column-db" style={SELECTABLE}>
                    {c.origin}
                  </Col>
                  <Col xs={2} className="small text-nowrap" style={SELECTABLE}>
                    {realColumn(c.origin)}
                  </Col>
                  <Col xs={2} className="small text-nowrap" style={SELECTABLE}>
                    {dateColumn(c.origin)}
                  </Col>
                </Row>
              ))}
            </div>
          </DialogCard>
        </Col>
      </Row>
    </DialogFrame>
  );
}
