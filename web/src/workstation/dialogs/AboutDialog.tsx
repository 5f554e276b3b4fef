// The product's name and version.
import { APP_VERSION } from '../../config/appConfig';
import { Modal } from '../../shell/ui';

export interface AboutDialogProps {
  open: boolean;
  onClose: () => void;
}

export function AboutDialog({ open, onClose }: AboutDialogProps) {
  return (
    <Modal open={open} onClose={onClose} width={380}>
      <p className="text-center text-sm">Version {APP_VERSION}</p>
    </Modal>
  );
}
