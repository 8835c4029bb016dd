// The gear's popover: which countries' lists show, and automatic sharing.
import { useRef } from "preact/hooks";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import { CountryChooser } from "./lists/CountryChooser";
import { useSibling } from "./sibling-context";
import { ShareSwitch } from "./share/ShareSwitch";

export function SettingsPopover({ open, close, askConsent, reportService }: {
  open: boolean;
  close: () => void;
  askConsent: () => void;
  // Without a report service nothing can be shared: the switch is not offered.
  reportService: boolean;
}) {
  const { table } = useSibling();
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscape(open, close);
  if (!open) return null;
  return (
    <>
      <div class="sibling-backdrop" onClick={close} />
      <div ref={box} class="vessa-card sibling-popover" role="dialog" aria-modal="true" tabIndex={-1}>
        <CountryChooser />
        {reportService ? <ShareSwitch texts={table} onAskConsent={askConsent} /> : <p class="share-hint muted">{table.share.noService}</p>}
      </div>
    </>
  );
}
