// The settings modal's frame; its pages come with the settings work.
import { Modal } from '../../shell/ui';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  return <Modal open={open} onClose={onClose} title="Settings" />;
}
