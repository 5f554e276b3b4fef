import { forwardRef, type ChangeEvent } from 'react';

export interface HiddenFileInputProps {
  accept: string;
  onFile: (file: File) => void;
  /** Names the chooser in the page, for tests and tooling. */
  'data-file-input'?: string;
}

/** A file chooser without a face; it forgets each pick so that the same file can be picked again. */
export const HiddenFileInput = forwardRef<HTMLInputElement, HiddenFileInputProps>(function HiddenFileInput(
  { accept, onFile, 'data-file-input': kind },
  ref,
) {
  const change = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (file) onFile(file);
  };
  return (
    <input
      ref={ref}
      type="file"
      accept={accept}
      className="hidden"
      data-file-input={kind}
      onChange={change}
    />
  );
});
