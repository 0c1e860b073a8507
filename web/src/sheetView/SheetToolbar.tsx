// The sheet view's toolbar: paging, reload and apply on the left; the
// advanced settings, the SQL console, the range and the export on the right.
import type { ReactElement, ReactNode } from 'react';
import { Dropdown, OverlayTrigger, Tooltip } from 'react-bootstrap';
import type { Placement } from 'react-bootstrap/types';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import type { IconDefinition } from '@fortawesome/fontawesome-svg-core';
import {
  faAngleLeft,
  faAngleRight,
  faAnglesLeft,
  faAnglesRight,
  faArrowUp,
  faArrowsRotate,
  faBars,
  faDatabase,
  faFileExport,
} from '@fortawesome/free-solid-svg-icons';
import {
  PAGE_SIZES,
  lastOffset,
  nextDisabled,
  nextOffset,
  pageSizeLabel,
  prevDisabled,
  prevOffset,
  rangeText,
  totalText,
  withSeparators,
} from './pageQuery';
import { useMenuTip } from '../common/menuTip';

export interface SheetToolbarProps {
  offset: number;
  pageSize: number;
  total: number; // the rows the toolbar pages by
  totalKnown: boolean; // an information answer has given the sheet's count
  rows: number; // the grid's rows of the sheet, rows inserted and not yet applied counted
  pending: number; // edits waiting to be applied
  canApply: boolean; // false while the sheet's table is missing
  setOffset: (offset: number) => void;
  setPageSize: (pageSize: number) => void;
  onReload: () => void;
  onApply: () => void;
  onAdvanced: () => void;
  onConsole: () => void;
  onExport: () => void;
}

function Tip({ id, text, placement = 'bottom', children, ...shown }: {
  id: string;
  text: string;
  placement?: Placement;
  children: ReactElement;
  show?: boolean;
  onToggle?: (show: boolean) => void;
}) {
  return (
    <OverlayTrigger placement={placement} overlay={<Tooltip id={id}>{text}</Tooltip>} {...shown}>
      {children}
    </OverlayTrigger>
  );
}

function ToolButton(props: {
  id: string;
  tip: string;
  icon: IconDefinition;
  onClick: () => void;
  disabled?: boolean;
  className?: string;
  placement?: Placement;
  children?: ReactNode;
}) {
  const { id, tip, icon, onClick, disabled = false, className = 'btn btn-sm', placement, children } = props;
  // A disabled button gets no pointer events: the tooltip hangs on a wrapper.
  return (
    <Tip id={id} text={tip} placement={placement}>
      <span className="d-inline-block">
        <button type="button" className={className} onClick={onClick} disabled={disabled} data-tooltip={id}>
          <FontAwesomeIcon icon={icon} />
          {children}
        </button>
      </span>
    </Tip>
  );
}

export default function SheetToolbar(p: SheetToolbarProps) {
  const sizeTip = useMenuTip();
  return (
    <div className="sheet-toolbar d-flex align-items-center">
      <div className="d-flex text-start w-75 nowrap align-items-center">
        <ToolButton id="tooltip-pagination-start" tip="最初のデータまで移動する" icon={faAnglesLeft} onClick={() => p.setOffset(0)} />
        <ToolButton
          id="tooltip-pagination-prev"
          tip="前のページを表示する"
          icon={faAngleLeft}
          disabled={prevDisabled(p.offset)}
          onClick={() => p.setOffset(prevOffset(p.offset, p.pageSize))}
        />
        <Dropdown className="d-inline-block" {...sizeTip.dropdown}>
          <Tip id="tooltip-pagination-count" text="表示件数を変更する" {...sizeTip.trigger}>
            <Dropdown.Toggle id="limit-dropdown" variant="secondary" size="sm">
              {pageSizeLabel(p.pageSize)}
            </Dropdown.Toggle>
          </Tip>
          <Dropdown.Menu>
            {PAGE_SIZES.map((s) => (
              <Dropdown.Item
                key={s.value}
                active={s.value === p.pageSize}
                onClick={() => {
                  p.setOffset(0);
                  p.setPageSize(s.value);
                }}
              >
                {s.label}
              </Dropdown.Item>
            ))}
          </Dropdown.Menu>
        </Dropdown>
        <ToolButton
          id="tooltip-pagination-next"
          tip="次のページを表示する"
          icon={faAngleRight}
          disabled={nextDisabled(p.offset, p.pageSize, p.total)}
          onClick={() => p.setOffset(nextOffset(p.offset, p.pageSize, p.total))}
        />
        <ToolButton
          id="tooltip-pagination-end"
          tip="最後のデータまで移動する"
          icon={faAnglesRight}
          onClick={() => p.setOffset(lastOffset(p.pageSize, p.total))}
        />
        <ToolButton id="tooltip-sql-select" tip="再度データを取得する" icon={faArrowsRotate} onClick={p.onReload} />
        <ToolButton
          id="tooltip-sql-update"
          tip="修正を SQLite に反映する"
          icon={faArrowUp}
          disabled={p.pending === 0 || !p.canApply}
          className={p.pending > 0 ? 'btn btn-sm bg-warning ms-1' : 'btn btn-sm ms-1'}
          onClick={p.onApply}
        >
          {p.pending > 0 && <span className="ms-1 small pending-count">{withSeparators(p.pending)}</span>}
        </ToolButton>
      </div>
      <div className="text-end nowrap" style={{ width: 500 }}>
        <ToolButton id="tooltip-csv-options" tip="高度な機能を使用する" icon={faBars} onClick={p.onAdvanced} />
        <ToolButton id="tooltip-sql-exec" tip="任意のSQLを実行" icon={faDatabase} onClick={p.onConsole} />
        <span className="small sheet-range">{rangeText(p.offset, p.rows)}</span>
        <span className="small ms-2 sheet-total">{p.totalKnown ? totalText(p.total) : ''}</span>
        <ToolButton
          id="tooltip-file-export"
          tip="CSVファイルをエクスポート"
          icon={faFileExport}
          className="btn btn-sm ms-2"
          placement="bottom-end"
          onClick={p.onExport}
        />
      </div>
    </div>
  );
}
