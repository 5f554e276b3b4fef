import { useId } from 'react';

// Kept beside the picture so that the hourglass works wherever it is mounted, before or
// without the page's stylesheet.
const HOURGLASS_CSS = `
.bx-hg { width: 34px; height: 62px; display: inline-block; filter: drop-shadow(0 0 2.5px #4ade80); }
.bx-hg-svg { width: 100%; height: 100%; overflow: visible; transform-origin: 50% 50%;
  animation: bx-hg-flip 3.3s ease-in-out infinite; }
.bx-hg-sand { fill: #f2c14e; transform-box: fill-box; transform-origin: 50% 100%; }
.bx-hg-top { animation: bx-hg-top 3.3s linear infinite; }
.bx-hg-bot { animation: bx-hg-bot 3.3s linear infinite; }
.bx-hg-stream { stroke: #f2c14e; stroke-width: 3; opacity: 0; animation: bx-hg-stream 3.3s linear infinite; }
@keyframes bx-hg-top { 0% { transform: scaleY(1); } 78%, 100% { transform: scaleY(0.02); } }
@keyframes bx-hg-bot { 0% { transform: scaleY(0.02); } 78%, 100% { transform: scaleY(1); } }
@keyframes bx-hg-stream { 0%, 6% { opacity: 0; } 16%, 72% { opacity: 0.9; } 78%, 100% { opacity: 0; } }
@keyframes bx-hg-flip { 0%, 78% { transform: rotate(0deg); } 100% { transform: rotate(180deg); } }
`;

const UPPER_BULB = 'M24 16C24 60 46 88 50 100C54 88 76 60 76 16Z';
const LOWER_BULB = 'M50 100C46 112 24 140 24 184L76 184C76 140 54 112 50 100Z';
const GLASS = 'M22 14C22 60 46 88 48 100C46 112 22 140 22 186L78 186C78 140 54 112 52 100C54 88 78 60 78 14Z';

export function LoadingHourglass({ className = '' }: { className?: string }) {
  const id = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const top = `bx-hg-t-${id}`;
  const bot = `bx-hg-b-${id}`;
  return (
    <span className={`bx-hg ${className}`} aria-hidden="true">
      <style>{HOURGLASS_CSS}</style>
      <svg className="bx-hg-svg" viewBox="0 0 100 200">
        <defs>
          <clipPath id={top}>
            <path d={UPPER_BULB} />
          </clipPath>
          <clipPath id={bot}>
            <path d={LOWER_BULB} />
          </clipPath>
        </defs>
        <g clipPath={`url(#${top})`}>
          <rect className="bx-hg-sand bx-hg-top" x="0" y="34" width="100" height="66" />
        </g>
        <g clipPath={`url(#${bot})`}>
          <rect className="bx-hg-sand bx-hg-bot" x="0" y="124" width="100" height="60" />
        </g>
        <line className="bx-hg-stream" x1="50" y1="98" x2="50" y2="182" />
        <path d={GLASS} fill="none" stroke="#4ade80" strokeWidth="3" strokeLinejoin="round" />
        <g stroke="#4ade80" strokeWidth="4" strokeLinecap="round">
          <line x1="10" y1="8" x2="90" y2="8" />
          <line x1="10" y1="192" x2="90" y2="192" />
          <line x1="14" y1="8" x2="14" y2="192" />
          <line x1="86" y1="8" x2="86" y2="192" />
        </g>
      </svg>
    </span>
  );
}
