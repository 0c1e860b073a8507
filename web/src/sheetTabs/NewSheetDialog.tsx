// The dialog for a new empty sheet: its column and record counts. Each field
// shows what is typed; the summary line shows the counts the texts stand for,
// and a field shows its count once it loses the focus.
import { useState } from 'react';
import { Col, Form, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faPlus, faTable } from '@fortawesome/free-solid-svg-icons';
import { NEW_SHEET_DEFAULT_COLUMNS, NEW_SHEET_DEFAULT_RECORDS } from '../app/constants';
import {
  COLUMN_FIELD_MAX, COLUMN_LIMIT_TEXT, FIELD_MIN, RECORD_FIELD_MAX, canCreate, fieldCount, settledText, tooManyColumns,
} from './newSheetRules';
import DialogFooter from '../common/DialogFooter';
import DialogFrame from '../common/DialogFrame';

export interface NewSheetDialogProps {
  show: boolean;
  onHide: () => void;
  onCreateSheet: (columns: number, records: number) => void;
}

function CountField(p: { id: string; label: string; max: number; hint: string; text: string; setText: (t: string) => void }) {
  return (
    <Form.Group className="mb-3" controlId={p.id}>
      <Form.Label>{p.label}</Form.Label>
      <Form.Control
        type="number"
        min={FIELD_MIN}
        max={p.max}
        value={p.text}
        onChange={(e) => p.setText(e.target.value)}
        onBlur={(e) => p.setText(settledText(e.target.value))}
      />
      <Form.Text muted>{p.hint}</Form.Text>
    </Form.Group>
  );
}

export default function NewSheetDialog({ show, onHide, onCreateSheet }: NewSheetDialogProps) {
  const [columnsText, setColumnsText] = useState(String(NEW_SHEET_DEFAULT_COLUMNS));
  const [recordsText, setRecordsText] = useState(String(NEW_SHEET_DEFAULT_RECORDS));
  const columns = fieldCount(columnsText);
  const records = fieldCount(recordsText);

  const close = () => {
    onHide();
    setColumnsText(String(NEW_SHEET_DEFAULT_COLUMNS));
    setRecordsText(String(NEW_SHEET_DEFAULT_RECORDS));
  };
  const create = () => {
    if (!canCreate(columns, records)) return;
    onCreateSheet(columns, records);
    close();
  };

  return (
    <DialogFrame
      show={show}
      onClose={close}
      className="new-sheet-dialog"
      size="normal"
      backdrop
      icon={faTable}
      iconClassName="me-2"
      title="新しいシートを作成"
      headerClassName=""
      bodyStyle={{}}
      footer={
        <DialogFooter
          onCancel={close}
          cancelVariant="secondary"
          variant="primary"
          icon={faPlus}
          iconClassName="me-2"
          disabled={!canCreate(columns, records)}
          onAction={create}
        >
          作成
        </DialogFooter>
      }
    >
      <Row>
        <Col md={6}>
          <CountField
            id="new-sheet-columns"
            label="カラム数"
            max={COLUMN_FIELD_MAX}
            hint="1〜50の範囲で指定してください"
            text={columnsText}
            setText={setColumnsText}
          />
        </Col>
        <Col md={6}>
          <CountField
            id="new-sheet-records"
            label="レコード数"
            max={RECORD_FIELD_MAX}
            hint="1〜10,000の範囲で指定してください"
            text={recordsText}
            setText={setRecordsText}
          />
        </Col>
      </Row>
      <div className="text-info new-sheet-summary">
        <FontAwesomeIcon icon={faTable} className="me-2" />
        {columns}列 × {records}行の空のシートが作成されます
      </div>
      {tooManyColumns(columns) && <div className="text-danger mt-2 column-limit-note">{COLUMN_LIMIT_TEXT}</div>}
    </DialogFrame>
  );
}
