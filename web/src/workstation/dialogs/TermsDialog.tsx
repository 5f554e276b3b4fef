// The licence agreement, read-only, as the Help menu opens it.
import { Modal } from '../../shell/ui';
import { AgreementViewer } from './AgreementViewer';

export interface TermsDialogProps {
  open: boolean;
  onClose: () => void;
}

export function TermsDialog({ open, onClose }: TermsDialogProps) {
  return (
    <Modal open={open} onClose={onClose} title="End User License Agreement" width={720}>
      <AgreementViewer />
    </Modal>
  );
}
