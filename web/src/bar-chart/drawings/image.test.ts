import { afterEach, describe, expect, it, vi } from 'vitest';
import { fitImageForStorage, fitSize, MAX_PICTURE_CHARS, TOO_LARGE_WARNING } from './image';

// A canvas whose encodings are as long as `sizes` says for the size and type asked.
function fakeCanvases(length: (w: number, h: number, type: string, q?: number) => number) {
  const asked: string[] = [];
  vi.stubGlobal('document', {
    createElement: () => {
      const c = {
        width: 0,
        height: 0,
        getContext: () => ({ drawImage: () => {} }),
        toDataURL: (type: string, q?: number) => {
          asked.push(`${c.width}x${c.height} ${type}${q ? ` ${q}` : ''}`);
          return 'x'.repeat(length(c.width, c.height, type, q));
        },
      };
      return c;
    },
  });
  return asked;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const photo = { width: 4000, height: 3000, image: {} as CanvasImageSource };

describe('fitImageForStorage', () => {
  it('keeps a small enough PNG of at most 512 px, never enlarged', () => {
    const asked = fakeCanvases(() => 1000);
    expect(fitImageForStorage(photo)).toMatchObject({ width: 512, height: 384 });
    expect(fitImageForStorage({ ...photo, width: 40, height: 1 })).toMatchObject({ width: 40, height: 1 });
    expect(asked).toEqual(['512x384 image/png', '40x1 image/png']);
  });

  it('falls back to JPEG at falling sizes and qualities, taking the first that fits', () => {
    const asked = fakeCanvases((w, _h, type, q) =>
      type === 'image/jpeg' && w === 384 && q === 0.7 ? 1000 : MAX_PICTURE_CHARS + 1,
    );
    expect(fitImageForStorage(photo)).toMatchObject({ width: 384, height: 288 });
    expect(asked).toEqual([
      '512x384 image/png',
      '512x384 image/jpeg 0.85',
      '512x384 image/jpeg 0.7',
      '512x384 image/jpeg 0.55',
      '384x288 image/jpeg 0.85',
      '384x288 image/jpeg 0.7',
    ]);
  });

  it('gives up with a warning when nothing fits', () => {
    fakeCanvases(() => MAX_PICTURE_CHARS + 1);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(fitImageForStorage(photo)).toBeNull();
    expect(warn).toHaveBeenCalledWith(TOO_LARGE_WARNING);
  });

  it('fitSize keeps at least a pixel each way', () => {
    expect(fitSize(10_000, 3, 200)).toEqual({ w: 200, h: 1 });
    expect(fitSize(150, 100, 200)).toEqual({ w: 150, h: 100 });
  });
});
