// The gear's popover: which countries' lists show, and automatic sharing.
import { useRef } from "preact/hooks";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import { CountryChooser } from "./lists/CountryChooser";
import { usePanel } from "./panel-context";
import { ShareSwitch } from "./share/ShareSwitch";

export function SettingsPopover({ open, close, askConsent }: { open: boolean; close: () => void; askConsent: () => void }) {
  const { table } = usePanel();
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscape(open, close);
  if (!open) return null;
  return (
    <>
      <div class="ks-backdrop" onClick={close} />
      <div ref={box} class="vessa-card ks-popover" role="dialog" aria-modal="true" tabIndex={-1}>
        <CountryChooser />
        <ShareSwitch texts={table} onAskConsent={askConsent} />
      </div>
    </>
  );
}
