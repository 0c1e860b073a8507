// The sort and filter dialog's choices and editing rules, and what the sheet
// view does with its answer: at most one column of a sheet carries a sort.
import type { IconDefinition } from '@fortawesome/fontawesome-svg-core';
import { faEquals, faGreaterThan, faLessThan, faMagnifyingGlass, faNotEqual } from '@fortawesome/free-solid-svg-icons';
import type { ColumnSetting, CompareType, FilterCondition, FilterOperator, SortOrder, SortType } from '../native/engineTypes';
import type { Choice } from '../common/choice';

export type DialogOrder = 'none' | SortOrder;

export const ORDER_CHOICES: Choice<DialogOrder>[] = [
  { label: '並べ替えなし', value: 'none' },
  { label: '昇順 (小→大)', value: 'asc' },
  { label: '降順 (大→小)', value: 'desc' },
];

export const SORT_TYPES: Choice<SortType>[] = [
  { label: '数値', value: 'real' },
  { label: '日付', value: 'date' },
  { label: 'テキスト', value: 'string' },
];

export const FILTER_OPERATORS: (Choice<FilterOperator> & { icon: IconDefinition })[] = [
  { label: '等しい', value: '=', icon: faEquals },
  { label: '等しくない', value: '<>', icon: faNotEqual },
  { label: '含む', value: 'LIKE', icon: faMagnifyingGlass },
  { label: 'より大きい', value: '>', icon: faGreaterThan },
  { label: 'より小さい', value: '<', icon: faLessThan },
];

export const COMPARE_TYPES: Choice<CompareType>[] = [
  { label: '数値として比較', value: 'real' },
  { label: '文字として比較', value: 'string' },
];

// Only ">" and "<" compare by a compare type.
export const comparesByType = (operator: FilterOperator): boolean => operator === '>' || operator === '<';

export interface SortFilterEntries {
  order: DialogOrder;
  type: SortType;
  conditions: FilterCondition[];
}

// The working entries at each opening: the column's sort, and no conditions
// (the column's stored conditions are replaced on apply, not edited).
export function entriesFor(column: ColumnSetting | null): SortFilterEntries {
  return {
    order: column?.sorting?.sortOrder ?? 'none',
    type: column?.sorting?.sortType ?? 'string',
    conditions: [],
  };
}

export const newCondition = (): FilterCondition => ({ operator: '=', value: '' });

// A condition replaced by a copy with the changed fields; the other fields,
// a chosen compareType among them, stay.
export function changeCondition(
  conditions: FilterCondition[],
  at: number,
  change: Partial<FilterCondition>,
): FilterCondition[] {
  return conditions.map((c, i) => (i === at ? { ...c, ...change } : c));
}

export const removeCondition = (conditions: FilterCondition[], at: number): FilterCondition[] =>
  conditions.filter((_, i) => i !== at);

// The view's settings after the dialog's answer for the column `origin`:
// that column takes the conditions, and the order unless it is "none", which
// leaves the column unsorted; every other column loses its sort and keeps its
// conditions. Hidden columns are treated alike.
export function applySortFilter(
  settings: ColumnSetting[],
  origin: string,
  order: DialogOrder,
  type: SortType,
  conditions: FilterCondition[],
): ColumnSetting[] {
  return settings.map((s) => {
    const { sorting: _dropped, ...rest } = s;
    if (s.origin !== origin) return rest;
    const filters = [...conditions];
    return order === 'none' ? { ...rest, filters } : { ...rest, sorting: { sortOrder: order, sortType: type }, filters };
  });
}
