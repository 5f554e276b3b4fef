export { MENU_EVENT, listenMenu, useMenuHandlers, type MenuHandlers } from './listenMenu';
