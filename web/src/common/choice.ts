// One choice of a dialog's list: the text shown and the value it stands for.
export interface Choice<T> {
  label: string;
  value: T;
}
