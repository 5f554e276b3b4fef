// The settings modal's frame, docked at the left. Its sections come with the settings work.
import { Modal } from '../../shell/ui';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  return <Modal open={open} onClose={onClose} title="Settings" width={480} dock="left" />;
}
