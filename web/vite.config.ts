import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  plugins: [react(), tailwindcss()],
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
  },
});
