// The content of a grid column header: the column's name, its sort mark and
// its filter button, built as ready-made markup.
import { icon } from '@fortawesome/fontawesome-svg-core';
import { faFilter, faSortDown, faSortUp } from '@fortawesome/free-solid-svg-icons';
import type { ColumnSetting } from '../native/engineTypes';

const SORT_UP = icon(faSortUp).html.join('');
const SORT_DOWN = icon(faSortDown).html.join('');
const FILTER = icon(faFilter, { classes: ['fa-lg'] }).html.join('');

// Fills th with the header of `setting` (or the grid's own text when the
// column has none); clicks on the buttons do not reach the grid.
export function fillColumnHeader(
  th: HTMLElement,
  setting: ColumnSetting | undefined,
  gridText: string,
  onFilter: (setting: ColumnSetting) => void,
): void {
  const row = document.createElement('div');
  row.className = 'd-flex justify-content-between align-items-center mt-1';
  row.style.width = '100%';

  const name = document.createElement('span');
  name.className = 'colHeader';
  name.style.width = '100%';
  name.textContent = setting ? setting.name : gridText;

  const buttons = document.createElement('div');
  buttons.className = 'd-flex';
  for (const type of ['mousedown', 'mouseup', 'click', 'dblclick']) {
    buttons.addEventListener(type, (e) => e.stopPropagation());
  }

  const sort = document.createElement('button');
  sort.type = 'button';
  sort.className = 'btn btn-sm p-0';
  const order = setting?.sorting?.sortOrder;
  sort.innerHTML = order === 'asc' ? SORT_UP : order === 'desc' ? SORT_DOWN : '';

  const filter = document.createElement('button');
  filter.type = 'button';
  filter.className = 'btn btn-sm p-0 mx-2';
  filter.innerHTML = FILTER;
  if (setting) filter.addEventListener('click', () => onFilter(setting));

  buttons.append(sort, filter);
  row.append(name, buttons);
  th.replaceChildren(row);
}
