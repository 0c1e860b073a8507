// What the sheet view does with the sort and filter dialog's answer: at most
// one column of a sheet carries a sort.
import type { ColumnSetting, FilterCondition, SortType } from './types';
import type { DialogOrder } from './SortFilterDialog';

export function applySortFilter(
  settings: ColumnSetting[],
  origin: string,
  order: DialogOrder,
  type: SortType,
  conditions: FilterCondition[],
): ColumnSetting[] {
  return settings.map((s) => {
    if (s.origin !== origin) {
      const { sorting: _dropped, ...rest } = s;
      return rest;
    }
    const { sorting: _old, ...rest } = s;
    return order === 'none' ? { ...rest, filters: conditions } : { ...rest, sorting: { sortOrder: order, sortType: type }, filters: conditions };
  });
}
