// The choice of feed for a new chart when more than one feed could serve it.
import { Modal } from '../../shell/ui';
import type { ChartPick } from '../newChart';
import type { FeedId } from '../settings';

export interface ChartPickerProps {
  feeds: FeedId[];
  root: string;
  onPick: (p: ChartPick) => void;
  onCancel: () => void;
}

export function ChartPicker({ feeds, root, onPick, onCancel }: ChartPickerProps) {
  return (
    <Modal open onClose={onCancel} title="New chart">
      <div className="flex flex-col gap-2 text-sm">
        {feeds.map((feed) => (
          <button key={feed} type="button" onClick={() => onPick({ root, fillDays: null, feed })}>
            {root} · {feed}
          </button>
        ))}
      </div>
    </Modal>
  );
}
