// The licence agreement, read-only.
import { Modal } from '../../shell/ui';

export interface TermsDialogProps {
  open: boolean;
  onClose: () => void;
}

export function TermsDialog({ open, onClose }: TermsDialogProps) {
  return <Modal open={open} onClose={onClose} title="End User License Agreement" width={720} />;
}
