// The editor of the user's own connectivity test sites, kept in the application settings.
import { useEffect, useRef, useState } from "preact/hooks";
import { useFocusTrap } from "../../../theme/focus-trap";
import { useEscape } from "../../../theme/hooks";
import { Icon } from "../../../theme/icons";
import { useSibling } from "../sibling-context";
import type { Controls } from "../../../bridge/types";

export function TestSitesEditor({ open, close, networkCountry }: { open: boolean; close: () => void; networkCountry: string | null }) {
  const { api, platform, table, language, rtl } = useSibling();
  const box = useRef<HTMLDivElement>(null);
  const [domestic, setDomestic] = useState("");
  const [international, setInternational] = useState("");
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  useFocusTrap(box, open);
  useEscape(open, close);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setLoading(true);
    setFailed(false);
    const load = async (): Promise<Controls | null> => {
      const stored = await platform.internetCheck.get().catch(() => null);
      if (stored) return stored;
      let country = networkCountry;
      if (!country) country = (await api.networkContext().catch(() => null))?.country ?? "";
      return api.defaultControls(country ?? "").catch(() => null);
    };
    load().then((controls) => {
      if (!current) return;
      setDomestic(controls?.domestic.join("\n") ?? "");
      setInternational(controls?.international.join("\n") ?? "");
      setLoading(false);
    });
    return () => {
      current = false;
    };
  }, [open]);

  const save = async () => {
    try {
      const [home, world] = await Promise.all([api.parseSites(domestic), api.parseSites(international)]);
      const value = home.length === 0 && world.length === 0 ? null : { domestic: home, international: world };
      await platform.internetCheck.set(value);
      close();
    } catch {
      setFailed(true);
    }
  };

  const reset = async () => {
    try {
      await platform.internetCheck.set(null);
      close();
    } catch {
      setFailed(true);
    }
  };

  if (!open) return null;
  return (
    <div class="sibling-dialog-backdrop" onClick={(event) => event.target === event.currentTarget && close()}>
      <div ref={box} class="vessa-card sibling-dialog" role="dialog" aria-modal="true" aria-labelledby="sibling-sites-title" tabIndex={-1}
        dir={rtl ? "rtl" : "ltr"} lang={language}>
        <div class="sibling-row">
          <h2 class="sibling-card-title sibling-grow" id="sibling-sites-title">{table.sitesTitle}</h2>
          <button type="button" class="btn btn-icon btn-ghost" aria-label={table.close} title={table.close} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        <p class="muted sibling-note">{table.sitesHint}</p>
        <label class="sibling-field">
          <span>{table.sitesDomesticLabel}</span>
          <textarea rows={4} dir="ltr" class="sibling-mono" placeholder={table.sitesPerLine} disabled={loading} value={domestic}
            onInput={(event) => setDomestic((event.target as HTMLTextAreaElement).value)} />
        </label>
        <label class="sibling-field">
          <span>{table.sitesInternationalLabel}</span>
          <textarea rows={5} dir="ltr" class="sibling-mono" placeholder={table.sitesPerLine} disabled={loading} value={international}
            onInput={(event) => setInternational((event.target as HTMLTextAreaElement).value)} />
        </label>
        <p class="sibling-note faint">{table.sitesRule}</p>
        {failed && <p class="sibling-note toned tone-bad" role="alert">{table.notASite}</p>}
        <div class="sibling-row sibling-end">
          <button type="button" class="btn sibling-pill" disabled={loading} onClick={reset}>{table.sitesReset}</button>
          <button type="button" class="btn btn-primary" disabled={loading} onClick={save}>{table.save}</button>
        </div>
      </div>
    </div>
  );
}
