// The Connections dialog lives with the feed screens; the workstation opens it from here.
export { onOpenConnections, openConnections } from '../../feeds/ConnectionsDialog';
