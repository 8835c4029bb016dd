// The gear's popover: which countries' lists show, and automatic sharing.
import { useRef } from "preact/hooks";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import { CountryChooser } from "./lists/CountryChooser";
import { AutoShareToggle } from "./share/ShareView";

export function SettingsPopover({ open, close }: { open: boolean; close: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscape(open, close);
  if (!open) return null;
  return (
    <>
      <div class="ks-backdrop" onClick={close} />
      <div ref={box} class="vessa-card ks-popover" role="dialog" aria-modal="true" tabIndex={-1}>
        <CountryChooser />
        <AutoShareToggle />
      </div>
    </>
  );
}
