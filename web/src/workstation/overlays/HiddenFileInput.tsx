import { forwardRef, type ChangeEvent } from 'react';

/** A file chooser without a face; it forgets each pick so that the same file can be picked again. */
export const HiddenFileInput = forwardRef<HTMLInputElement, { accept: string; onFile: (file: File) => void }>(
  function HiddenFileInput({ accept, onFile }, ref) {
    const change = (e: ChangeEvent<HTMLInputElement>) => {
      const file = e.target.files?.[0];
      e.target.value = '';
      if (file) onFile(file);
    };
    return <input ref={ref} type="file" accept={accept} className="hidden" onChange={change} />;
  },
);
