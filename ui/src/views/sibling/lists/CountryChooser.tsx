// The settings popover's choice of which countries' built-in lists show in the chooser.
import { useMemo } from "preact/hooks";
import { countryChooserOrder, toggleCountry } from "../list-store";
import { useListPrefs, usePanel } from "../panel-context";
import { regionName } from "../verdicts";

export function CountryChooser() {
  const { table, language, lists } = usePanel();
  const prefs = useListPrefs();
  const order = useMemo(() => countryChooserOrder(language), [language]);
  const chosen = prefs.countries ?? [];
  return (
    <div class="ks-countries">
      <h3 class="ks-popover-title">{table.countryListsTitle}</h3>
      <div class="ks-country-list">
        {order.map((code) => (
          <label key={code} class="ks-site-check">
            <input type="checkbox" checked={chosen.includes(code)} onChange={() => lists.update((current) => toggleCountry(current, code))} />
            <span>{regionName(code, language)}</span>
          </label>
        ))}
      </div>
      <p class="ks-note faint">{table.countryListsHint}</p>
    </div>
  );
}
