// The release notes: opened at start after an upgrade, or from the Help menu.
import { Modal } from '../../shell/ui';

export interface WhatsNewDialogProps {
  open: boolean;
  /** The version the user last saw; null shows the newest release only. */
  since: string | null;
  onClose: () => void;
}

export function WhatsNewDialog({ open, onClose }: WhatsNewDialogProps) {
  return <Modal open={open} onClose={onClose} title="What's New" />;
}
