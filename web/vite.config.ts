import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { noticesPlugin, REPO } from './tools/notices.ts';

// The PDF writer's faces: DejaVu Sans from the system's fonts, served in development and copied
// into the build's assets.
const PDF_FACES = ['DejaVuSans.ttf', 'DejaVuSans-Bold.ttf'];
const FACE_DIR = process.env.DEJAVU_DIR ?? '/usr/share/fonts/truetype/dejavu';
function pdfFaces(): Plugin {
  return {
    name: 'pdf-faces',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = PDF_FACES.find((f) => req.url?.endsWith(`/fonts/${f}`));
        if (!name) return next();
        res.setHeader('Content-Type', 'font/ttf');
        res.end(readFileSync(`${FACE_DIR}/${name}`));
      });
    },
    generateBundle() {
      for (const f of PDF_FACES)
        this.emitFile({ type: 'asset', fileName: `fonts/${f}`, source: readFileSync(`${FACE_DIR}/${f}`) });
    },
  };
}

export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
    pdfFaces(),
    noticesPlugin({ repo: REPO, systemFiles: PDF_FACES.map((f) => `${FACE_DIR}/${f}`) }),
  ],
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    // kit.html: the UI kit gallery that the browser tests look at; painter.html: the profile
    // painter on the sample session; chart.html: the interactive profile chart on it;
    // barchart.html: the bar-chart painters on it; barchart-live.html: two interactive bar charts
    // in one crosshair group; style.html: the style panel beside a painted sample.
    rolldownOptions: {
      input: {
        main: 'index.html',
        kit: 'kit.html',
        painter: 'painter.html',
        chart: 'chart.html',
        barchart: 'barchart.html',
        barchartLive: 'barchart-live.html',
        style: 'style.html',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    globals: true,
    passWithNoTests: true,
    setupFiles: ['src/testing/setup.ts'],
    // Tests that mount the whole workstation in jsdom take seconds on a loaded machine; the
    // limits are there to end a test that hangs, not to time one that is slow.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
