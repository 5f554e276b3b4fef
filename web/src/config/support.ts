// Where the connection help points, settings of the deployment read when the page is built:
// VITE_CONNECTION_GUIDE_URL (the full connection guide on the product's web site) and
// VITE_SUPPORT_EMAIL. A step that would name an empty one is left out.
import { SUPPORT_EMAIL } from './feedback';

export const CONNECTION_GUIDE_URL: string =
  typeof import.meta.env.VITE_CONNECTION_GUIDE_URL === 'string'
    ? import.meta.env.VITE_CONNECTION_GUIDE_URL.trim()
    : '';

export { SUPPORT_EMAIL };
