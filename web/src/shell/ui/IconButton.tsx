import type { MouseEvent } from 'react';
import { Icon } from './icons';
import { Tooltip } from './Tooltip';

export interface IconButtonProps {
  icon: string;
  label: string;
  onClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  active?: boolean;
  size?: number;
  iconWidth?: number;
  iconHeight?: number;
  className?: string;
}

export function IconButton({
  icon,
  label,
  onClick,
  active = false,
  size = 16,
  iconWidth,
  iconHeight,
  className = '',
}: IconButtonProps) {
  // Art icons are not square: given both sides, the button keeps a fixed square around them.
  const boxed = iconWidth !== undefined && iconHeight !== undefined;
  const tone = active ? 'text-gold bg-gold/15' : 'text-mist bg-swell/60 hover:text-fog';
  return (
    <Tooltip text={label}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        onClick={onClick}
        className={`inline-flex items-center justify-center rounded-md transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-gold ${
          boxed ? 'p-0' : 'p-1.5'
        } ${tone} ${className}`}
        style={boxed ? { width: size + 12, height: size + 12 } : undefined}
      >
        {boxed ? (
          <Icon name={icon} size={size} width={iconWidth} height={iconHeight} />
        ) : (
          <Icon name={icon} size={size} />
        )}
      </button>
    </Tooltip>
  );
}
