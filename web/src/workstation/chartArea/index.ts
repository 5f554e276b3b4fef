export {
  KEY_IN,
  KEY_OUT,
  PLAIN_MARGINS,
  WHEEL_IN,
  WHEEL_OUT,
  activeWindow,
  anchorPrice,
  autoPriceBounds,
  boundsProfiles,
  type BoundsSources,
  panWindow,
  wheelFactorOf,
  zoomAroundMiddle,
  zoomWindow,
  type PriceBounds,
  type PriceSpan,
  type PriceWindow,
} from './priceWindow';
export { usePriceWindow, type PriceWindowControl } from './usePriceWindow';
export {
  DRAWER_DEFAULT,
  DRAWER_MAX,
  DRAWER_MIN,
  MENU_WIDTH,
  drawerWidth,
  manualLineAt,
  menuItems,
  menuPosition,
  roundToTick,
  type ManualLine,
  type MenuItem,
  type MenuTarget,
} from './contextMenu';
export { ChartArea, ZoomPanel, type CameraDir, type ChartAreaProps } from './ChartArea';
export { ChartContextMenu, type ChartContextMenuProps } from './ChartContextMenu';
export { InsightsDrawer, type InsightsDrawerProps } from './InsightsDrawer';
export { ReplayTransport, type ReplayTransportProps } from './ReplayTransport';
export {
  CONTROLS,
  WorkstationFrame,
  type ChartHookup,
  type FrameCamera,
  type WorkstationFrameProps,
} from './WorkstationFrame';
