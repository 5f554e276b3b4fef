export {
  formatAge,
  offPillInput,
  pillStatus,
  symbolText,
  type DataOrigin,
  type IbHealth,
  type IbPillInput,
  type PillInput,
  type PillStatus,
  type PillTone,
  type TradePillInput,
} from './status';
export {
  IB_STAGE_LINE,
  historyStageLine,
  loadStageLine,
  loadingBanner,
  noticeBanner,
  settleDismissals,
  type BannerId,
  type BannerInput,
  type HistoryProgress,
  type LoadStage,
  type LoadingBanner,
  type NoticeBanner,
} from './banners';
export {
  alertBadgeText,
  compactCount,
  headerChips,
  headerStats,
  type HeaderStats,
  type ReadChip,
  type StatProfile,
  type StatsInput,
} from './stats';
export {
  BalanceStrip,
  SampleBanner,
  WorkstationHeader,
  type SampleBannerProps,
  type WorkstationHeaderProps,
} from './WorkstationHeader';
export { StatusBanners, useBannerDismissals, type StatusBannersProps } from './StatusBanners';
export {
  FEED_LIST,
  feedListItems,
  phasesOfFeedsOn,
  type FeedListItem,
  type FeedListStatus,
  type FeedPhase,
} from './FeedMenu';
