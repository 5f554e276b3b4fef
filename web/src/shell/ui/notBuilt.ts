// A control whose feature is not in this build says so, in one wording, and never claims success.
import { notify } from './toast';

export function notBuiltText(label: string): string {
  return `${label} is not available in this build yet.`;
}

export function sayNotBuilt(label: string): void {
  notify(notBuiltText(label), 'info');
}
