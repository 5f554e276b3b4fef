// The settings modal's frame, docked at the left. Its sections come with the settings work.
import { Modal } from '../../shell/ui';
import { BackupSection } from '../backups/BackupSection';
import { ResetSettings } from '../sync/ResetSettings';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  /** "Confirm reset" of the reset block. */
  onReset?: () => void;
}

export function SettingsDialog({ open, onClose, onReset }: SettingsDialogProps) {
  return (
    <Modal open={open} onClose={onClose} title="Settings" width={480} dock="left">
      <BackupSection />
      {onReset && <ResetSettings onReset={onReset} />}
    </Modal>
  );
}
