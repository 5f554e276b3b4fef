// The workstation's four file choosers, mounted once and opened by the menu, the rail and the
// settings dialog.
import { useRef, type ReactNode } from 'react';
import { notify } from '../../shell/ui';
import { FILE_INPUTS } from './doctor';
import { HiddenFileInput } from './HiddenFileInput';

export type FileInputKind = keyof typeof FILE_INPUTS;

export type FileHandlers = Partial<Record<FileInputKind, (file: File) => void>>;

const NOT_YET: Record<FileInputKind, string> = {
  csv: 'CSV import is not available here yet.',
  settings: 'Settings import is not available in this build yet.',
  workspace: 'Workspace import is not available here yet.',
  levels: 'Level-set import is not available in this build yet.',
};

const KINDS = Object.keys(FILE_INPUTS) as FileInputKind[];

export function useFileInputs(handlers: FileHandlers): {
  open: (kind: FileInputKind) => void;
  inputs: ReactNode;
} {
  const refs = useRef<Partial<Record<FileInputKind, HTMLInputElement | null>>>({});
  const latest = useRef(handlers);
  latest.current = handlers;
  const open = (kind: FileInputKind) => refs.current[kind]?.click();
  const inputs = (
    <>
      {KINDS.map((kind) => (
        <HiddenFileInput
          key={kind}
          ref={(el) => {
            refs.current[kind] = el;
          }}
          accept={FILE_INPUTS[kind]}
          data-file-input={kind}
          onFile={(file) => {
            const take = latest.current[kind];
            if (take) take(file);
            else notify(NOT_YET[kind], 'info');
          }}
        />
      ))}
    </>
  );
  return { open, inputs };
}
