export {
  FILE_INPUTS,
  FRONT_MONTH_DISAGREES,
  FRONT_MONTH_QUIET,
  doctorOnHealth,
  doctorTitle,
  feedbackFeedStatus,
  frontMonthText,
  type Diagnosis,
  type DoctorKind,
  type FrontMonthLine,
} from './doctor';
export { ConnectionDoctor, type ConnectionDoctorProps } from './ConnectionDoctor';
export { HiddenFileInput } from './HiddenFileInput';
