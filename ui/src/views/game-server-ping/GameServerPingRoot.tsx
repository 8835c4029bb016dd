// The game-server ping window.
import { RootFrame } from "../RootFrame";
import { GameServerPing } from "./GameServerPing";

export function GameServerPingRoot() {
  return (
    <RootFrame root="game-server-ping">
      <div class="gsp-window">
        <GameServerPing />
      </div>
    </RootFrame>
  );
}
