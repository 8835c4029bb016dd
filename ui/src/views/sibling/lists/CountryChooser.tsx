// The settings popover's choice of which countries' built-in lists show in the chooser.
import { useMemo } from "preact/hooks";
import { countryChooserOrder, toggleCountry } from "../list-store";
import { useListPrefs, useSibling } from "../sibling-context";
import { regionName } from "../verdicts";

export function CountryChooser() {
  const { table, language, lists } = useSibling();
  const prefs = useListPrefs();
  const order = useMemo(() => countryChooserOrder(language), [language]);
  const chosen = prefs.countries ?? [];
  return (
    <div class="sibling-countries">
      <h3 class="sibling-popover-title">{table.countryListsTitle}</h3>
      <div class="sibling-country-list">
        {order.map((code) => (
          <label key={code} class="sibling-site-check">
            <input type="checkbox" checked={chosen.includes(code)} onChange={() => lists.update((current) => toggleCountry(current, code))} />
            <span>{regionName(code, language)}</span>
          </label>
        ))}
      </div>
      <p class="sibling-note faint">{table.countryListsHint}</p>
    </div>
  );
}
