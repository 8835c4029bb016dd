// The "Test sites longer" card: sites typed here (at most six) get a hold-only run, each also
// compared under a second name when one is given.
import { useState } from "preact/hooks";
import { holdText } from "../../../i18n/hold-texts";
import type { LanguageCode } from "../../../i18n/languages";
import { Icon } from "../../../theme/icons";
import "./hold.css";

export const HOLD_ONLY_LIMIT = 6;

export interface HoldFormApi {
  parseSites(text: string): Promise<string[]>;
  normalizeSite(input: string): Promise<string | null>;
}

// The typed sites, or null when the form is refused. Spaces, commas and semicolons separate sites.
export async function readHoldForm(api: HoldFormApi, sitesText: string, controlText: string): Promise<{ sites: string[]; control: string | null } | null> {
  let sites: string[];
  try {
    sites = (await api.parseSites(sitesText.replace(/[\s,;]+/g, "\n"))).slice(0, HOLD_ONLY_LIMIT);
  } catch {
    sites = [];
  }
  let control: string | null = null;
  if (controlText.trim() !== "") {
    try {
      control = (await api.normalizeSite(controlText)) || null;
    } catch {
      control = null;
    }
    if (control === null) return null;
  }
  return sites.length === 0 ? null : { sites, control };
}

export function HoldTestView({ language, api, busy, onStart }: {
  language: LanguageCode;
  api: HoldFormApi;
  // A run is going.
  busy: boolean;
  // Starts a hold-only run of these sites (hold queue: all of them; with a control, compared).
  onStart: (sites: string[], control: string | null) => void;
}) {
  const [sitesText, setSitesText] = useState("");
  const [controlText, setControlText] = useState("");
  const [refused, setRefused] = useState(false);
  const t = (key: string) => holdText(language, key);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy || sitesText.trim() === "") return;
    const form = await readHoldForm(api, sitesText, controlText);
    if (form === null) {
      setRefused(true);
      return;
    }
    onStart(form.sites, form.control);
  };

  return (
    <section class="vessa-card hold-card" aria-labelledby="hold-one-title">
      <h2 id="hold-one-title" class="hold-card-title">
        <Icon name="timer" size={16} />
        <span>{t("hold.one.title")}</span>
      </h2>
      <p class="hold-hint muted">{t("hold.one.hint")}</p>
      <form class="hold-form" onSubmit={(event) => void submit(event)}>
        <input
          type="text"
          dir="ltr"
          aria-label={t("hold.one.title")}
          placeholder="example.com example.org"
          value={sitesText}
          onInput={(event) => {
            setSitesText(event.currentTarget.value);
            setRefused(false);
          }}
        />
        <button type="submit" class="btn btn-primary hold-start" disabled={busy || sitesText.trim() === ""}>{t("hold.one.start")}</button>
      </form>
      <label class="hold-compare-label muted" for="hold-control">{t("hold.compare.label")}</label>
      <input
        id="hold-control"
        class="hold-control"
        type="text"
        dir="ltr"
        placeholder="www.cloudflare.com"
        value={controlText}
        onInput={(event) => {
          setControlText(event.currentTarget.value);
          setRefused(false);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") void submit(event);
        }}
      />
      {refused && <p class="hold-refused toned tone-bad" role="alert">{t("hold.bad_site")}</p>}
    </section>
  );
}
