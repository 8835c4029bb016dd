// The game-server view inside the main page, outside the desktop app, where no window of its
// own can be opened.
import { useRef } from "preact/hooks";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import { Icon } from "../../theme/icons";
import { GameServerPing } from "./GameServerPing";

export function GameServerPingDialog({ open, close, onTargetsChanged }: { open: boolean; close: () => void; onTargetsChanged: () => void }) {
  if (!open) return null;
  return <Dialog close={close} onTargetsChanged={onTargetsChanged} />;
}

function Dialog({ close, onTargetsChanged }: { close: () => void; onTargetsChanged: () => void }) {
  const { table } = useLanguage().dashboard;
  const box = useRef<HTMLDivElement>(null);
  useEscape(true, close);
  useFocusTrap(box, true);
  return (
    <div class="tools-view">
      <div class="tools-backdrop" onClick={close} />
      <div class="tools-dialog gsp-dialog" role="dialog" aria-modal="true" aria-labelledby="gsp-title" tabIndex={-1} ref={box}>
        <div class="tools-head">
          <h2 id="gsp-title"><Icon name="gamepad" />{table.gameServerPing}</h2>
          <button type="button" class="btn btn-ghost btn-icon" aria-label={table.close} title={table.close} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        <div class="gsp-dialog-body">
          <GameServerPing onTargetsChanged={onTargetsChanged} />
        </div>
      </div>
    </div>
  );
}
