// Sort and filter dialog of one column: a sort order and type, and the
// column's filter conditions, handed to the sheet view on "適用".
import { useState } from 'react';
import { Badge, Button, Col, Form, InputGroup, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faArrowDown, faArrowUp, faCheck, faFilter, faPlus, faSort, faTrash } from '@fortawesome/free-solid-svg-icons';
import {
  COMPARE_TYPES, FILTER_OPERATORS, ORDER_CHOICES, SORT_TYPES, changeCondition, comparesByType, entriesFor,
  newCondition, removeCondition, type DialogOrder,
} from './sortFilterRules';
import type { ColumnSetting, CompareType, FilterCondition, FilterOperator, SortType } from '../native/engineTypes';
import DialogFooter from '../common/DialogFooter';
import DialogFrame, { DialogCard } from '../common/DialogFrame';
import { useOnOpen } from '../common/useOnOpen';

export type { DialogOrder };

export interface SortFilterDialogProps {
  isShow: boolean;
  column: ColumnSetting | null;
  onApply: (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => void;
  onClose: () => void;
}

// The theme's select padding leaves no room for a label in a third of a box.
const SMALL_SELECT = { paddingLeft: '0.5rem', paddingRight: '1.75rem', backgroundPosition: 'right 0.5rem center' };

function OrderIcon({ order }: { order: DialogOrder }) {
  if (order === 'asc') return <FontAwesomeIcon icon={faArrowUp} className="text-success me-2" />;
  if (order === 'desc') return <FontAwesomeIcon icon={faArrowDown} className="text-danger me-2" />;
  return <FontAwesomeIcon icon={faSort} className="text-muted me-2" />;
}

export default function SortFilterDialog({ isShow, column, onApply, onClose }: SortFilterDialogProps) {
  const [entries, setEntries] = useState(() => entriesFor(column));
  // Each opening starts afresh from the column.
  useOnOpen(isShow, () => setEntries(entriesFor(column)));
  const { order, type, conditions } = entries;
  const remove = (at: number) => setEntries((e) => ({ ...e, conditions: removeCondition(e.conditions, at) }));
  const addCondition = () => setEntries((e) => ({ ...e, conditions: [...e.conditions, newCondition()] }));
  const change = (at: number, fields: Partial<FilterCondition>) =>
    setEntries((e) => ({ ...e, conditions: changeCondition(e.conditions, at, fields) }));

  const apply = () => {
    onApply(order, type, conditions);
    onClose();
  };

  return (
    <DialogFrame
      show={isShow}
      onClose={onClose}
      className="sort-filter-dialog"
      icon={faFilter}
      titleAs="h5"
      title={`${column?.name ?? ''} - 並べ替え・フィルタ`}
      footer={
        <DialogFooter className="justify-content-end" onCancel={onClose} variant="primary" icon={faCheck} onAction={apply}>
          適用
        </DialogFooter>
      }
    >
      <Row className="g-3">
        <Col md={5}>
          <DialogCard
            icon={faSort}
            title="並べ替え"
            aside={
              order !== 'none' && (
                <Badge bg={order === 'asc' ? 'success' : 'danger'} className="ms-2 sort-badge">
                  <FontAwesomeIcon icon={order === 'asc' ? faArrowUp : faArrowDown} className="me-1" />
                  {order === 'asc' ? '昇順' : '降順'}
                </Badge>
              )
            }
          >
            <Form.Group controlId="sort-order">
              <Form.Label>
                <OrderIcon order={order} />
                順序
              </Form.Label>
              <Form.Select
                value={order}
                onChange={(e) => setEntries((s) => ({ ...s, order: e.target.value as DialogOrder }))}
              >
                {ORDER_CHOICES.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </Form.Select>
            </Form.Group>
            {order !== 'none' && (
              <>
                <hr />
                <Form.Group controlId="sort-type">
                  <Form.Label>比較方法</Form.Label>
                  <Form.Select
                    value={type}
                    onChange={(e) => setEntries((s) => ({ ...s, type: e.target.value as SortType }))}
                  >
                    {SORT_TYPES.map((c) => (
                      <option key={c.value} value={c.value}>
                        {c.label}
                      </option>
                    ))}
                  </Form.Select>
                  <Form.Text className="text-muted">データの種類に応じて選択してください</Form.Text>
                </Form.Group>
              </>
            )}
          </DialogCard>
        </Col>
        <Col md={7}>
          <DialogCard
            icon={faFilter}
            title="フィルタ条件"
            aside={
              conditions.length > 0 && (
                <Badge bg="info" className="ms-2 condition-badge">
                  <FontAwesomeIcon icon={faFilter} className="me-1" />
                  {conditions.length}件の条件
                </Badge>
              )
            }
          >
            {conditions.length === 0 ? (
              <div className="text-center py-4">
                <FontAwesomeIcon icon={faFilter} size="3x" className="text-muted mb-3" style={{ opacity: 0.3 }} />
                <p className="text-muted">フィルタ条件が設定されていません</p>
                <Button variant="primary" size="sm" onClick={addCondition}>
                  <FontAwesomeIcon icon={faPlus} className="me-1" />
                  最初の条件を追加
                </Button>
              </div>
            ) : (
              <>
                {conditions.map((c, i) => (
                  <ConditionBox
                    key={i}
                    index={i}
                    condition={c}
                    onChange={(fields) => change(i, fields)}
                    onRemove={() => remove(i)}
                  />
                ))}
                <Button variant="outline-primary" size="sm" className="w-100" onClick={addCondition}>
                  <FontAwesomeIcon icon={faPlus} className="me-1" />
                  条件を追加
                </Button>
              </>
            )}
          </DialogCard>
        </Col>
      </Row>
    </DialogFrame>
  );
}

interface ConditionBoxProps {
  index: number;
  condition: FilterCondition;
  onChange: (fields: Partial<FilterCondition>) => void;
  onRemove: () => void;
}

function ConditionBox({ index, condition, onChange, onRemove }: ConditionBoxProps) {
  const operator = FILTER_OPERATORS.find((o) => o.value === condition.operator) ?? FILTER_OPERATORS[0];
  const byType = comparesByType(condition.operator);
  return (
    <div className={`condition-box border rounded p-2 mb-2 ${index % 2 === 0 ? 'bg-white' : 'bg-light'}`}>
      <div className="d-flex justify-content-between align-items-center mb-1">
        <small className="fw-semibold">条件 {index + 1}</small>
        <Button variant="outline-danger" size="sm" className="condition-remove" onClick={onRemove}>
          <FontAwesomeIcon icon={faTrash} />
        </Button>
      </div>
      <Row className="g-2">
        <Col xs={4}>
          <Form.Label className="small mb-1">演算子</Form.Label>
          <Form.Select
            size="sm"
            className="condition-operator"
            style={SMALL_SELECT}
            value={condition.operator}
            onChange={(e) => onChange({ operator: e.target.value as FilterOperator })}
          >
            {FILTER_OPERATORS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </Form.Select>
        </Col>
        <Col xs={byType ? 4 : 8}>
          <Form.Label className="small mb-1">値</Form.Label>
          <InputGroup size="sm">
            <InputGroup.Text>
              <FontAwesomeIcon icon={operator.icon} />
            </InputGroup.Text>
            <Form.Control
              className="condition-value"
              placeholder="検索値を入力"
              value={condition.value}
              onChange={(e) => onChange({ value: e.target.value })}
            />
          </InputGroup>
        </Col>
        {byType && (
          <Col xs={4}>
            <Form.Label className="small mb-1">比較方法</Form.Label>
            <Form.Select
              size="sm"
              className="condition-compare"
              style={SMALL_SELECT}
              value={condition.compareType ?? 'real'}
              onChange={(e) => onChange({ compareType: e.target.value as CompareType })}
            >
              {COMPARE_TYPES.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </Form.Select>
          </Col>
        )}
      </Row>
    </div>
  );
}
