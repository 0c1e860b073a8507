// The dialog for a new empty sheet: its column and record counts.
import { useState } from 'react';
import { Button, Col, Form, Modal, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faPlus, faTable } from '@fortawesome/free-solid-svg-icons';
import { NEW_SHEET_DEFAULT_COLUMNS, NEW_SHEET_DEFAULT_RECORDS } from '../app/constants';
import {
  COLUMN_FIELD_MAX, COLUMN_LIMIT_TEXT, FIELD_MIN, RECORD_FIELD_MAX, canCreate, fieldCount, tooManyColumns,
} from './newSheetRules';

export interface NewSheetDialogProps {
  show: boolean;
  onHide: () => void;
  onCreateSheet: (columns: number, records: number) => void;
}

export default function NewSheetDialog({ show, onHide, onCreateSheet }: NewSheetDialogProps) {
  const [columns, setColumns] = useState(NEW_SHEET_DEFAULT_COLUMNS);
  const [records, setRecords] = useState(NEW_SHEET_DEFAULT_RECORDS);

  const close = () => {
    onHide();
    setColumns(NEW_SHEET_DEFAULT_COLUMNS);
    setRecords(NEW_SHEET_DEFAULT_RECORDS);
  };
  const create = () => {
    if (!canCreate(columns, records)) return;
    onCreateSheet(columns, records);
    close();
  };

  return (
    <Modal show={show} onHide={close} centered className="new-sheet-dialog">
      <Modal.Header closeButton>
        <Modal.Title>
          <FontAwesomeIcon icon={faTable} className="me-2" />
          新しいシートを作成
        </Modal.Title>
      </Modal.Header>
      <Modal.Body>
        <Row>
          <Col md={6}>
            <Form.Group className="mb-3" controlId="new-sheet-columns">
              <Form.Label>カラム数</Form.Label>
              <Form.Control
                type="number"
                min={FIELD_MIN}
                max={COLUMN_FIELD_MAX}
                value={columns}
                onChange={(e) => setColumns(fieldCount(e.target.value))}
              />
              <Form.Text muted>1〜50の範囲で指定してください</Form.Text>
            </Form.Group>
          </Col>
          <Col md={6}>
            <Form.Group className="mb-3" controlId="new-sheet-records">
              <Form.Label>レコード数</Form.Label>
              <Form.Control
                type="number"
                min={FIELD_MIN}
                max={RECORD_FIELD_MAX}
                value={records}
                onChange={(e) => setRecords(fieldCount(e.target.value))}
              />
              <Form.Text muted>1〜10,000の範囲で指定してください</Form.Text>
            </Form.Group>
          </Col>
        </Row>
        <div className="text-info">
          <FontAwesomeIcon icon={faTable} className="me-2" />
          {columns}列 × {records}行の空のシートが作成されます
        </div>
        {tooManyColumns(columns) && <div className="text-danger mt-2 column-limit-note">{COLUMN_LIMIT_TEXT}</div>}
      </Modal.Body>
      <Modal.Footer>
        <Button variant="secondary" onClick={close}>
          キャンセル
        </Button>
        <Button variant="primary" onClick={create} disabled={!canCreate(columns, records)}>
          <FontAwesomeIcon icon={faPlus} className="me-2" />
          作成
        </Button>
      </Modal.Footer>
    </Modal>
  );
}
