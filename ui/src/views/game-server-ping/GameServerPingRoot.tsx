// The game-server ping window.
import { RootFrame } from "../RootFrame";

export function GameServerPingRoot() {
  return <RootFrame root="game-server-ping" />;
}
