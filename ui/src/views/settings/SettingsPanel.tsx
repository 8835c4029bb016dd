// The settings drawer. Language and expert mode apply at once in local storage; overlay and
// widget controls are sent at once by their own commands; the rest is edited in a working copy
// and written by "Save Settings", merged onto the settings as they are at that moment.
import { useEffect, useState } from "preact/hooks";
import { dashboard, expert, isDesktop, toolErrorText } from "../../bridge";
import type { AppSettings, OverlaySettings, ScoreCriteria, ServiceTarget, Thresholds, WidgetSettings } from "../../bridge/types";
import { fileStamp } from "../../format/format";
import { LANGUAGES, type LanguagePreference } from "../../i18n/languages";
import { useLanguage } from "../../i18n/LanguageProvider";
import { toolsText } from "../../i18n/tools-texts";
import { setLanguagePreference } from "../../preferences";
import { useExpertMode } from "../../theme/hooks";
import { Icon } from "../../theme/icons";
import { RadioGroup } from "../../theme/RadioGroup";
import { saveTextFile } from "../../theme/save-text-file";
import { Drawer } from "../Drawer";
import { changeLimits, criteriaModeName, criteriaSummary, DEFAULT_CRITERIA, LIMIT_RANGES, STANDARD } from "../dashboard/score-display";
import { groupLabel } from "../dashboard/TargetMatrix";
import {
  groupsOffered, newCustomTarget, settingsToSave, SPEED_TEST_SIZES, toggleGroup, type SavedField,
} from "./settings-model";

const CRITERIA_MODES = ["standard", "slow", "custom"] as const;
// A mode this version does not know shows as the standard one.
const shownCriteriaMode = (mode: string) => CRITERIA_MODES.find((known) => known === mode) ?? "standard";

interface Loaded {
  opened: AppSettings;
  working: AppSettings;
  changed: Set<SavedField>;
}

export function SettingsPanel({ open, close, onSaved }: { open: boolean; close: () => void; onSaved: () => void }) {
  const language = useLanguage();
  const { table, format } = language.dashboard;
  const [expertOn, setExpertOn] = useExpertMode();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [targets, setTargets] = useState<ServiceTarget[]>([]);
  const [saving, setSaving] = useState(false);
  const [form, setForm] = useState({ name: "", host: "", group: "Public DNS", probeMethod: "auto" });
  const [formError, setFormError] = useState(false);
  const [historyMessage, setHistoryMessage] = useState("");

  useEffect(() => {
    if (!open) {
      setLoaded(null);
      setTargets([]);
      setFormError(false);
      setHistoryMessage("");
      setForm((f) => ({ ...f, name: "", host: "" }));
      return;
    }
    let live = true;
    dashboard.getSettings().then(
      (settings) => live && setLoaded({ opened: structuredClone(settings), working: structuredClone(settings), changed: new Set() }),
      () => undefined,
    );
    dashboard.getServiceTargets().then((list) => live && setTargets(Array.isArray(list) ? list : []), () => undefined);
    return () => {
      live = false;
    };
  }, [open]);

  const edit = (field: SavedField, change: (working: AppSettings) => AppSettings) => {
    setLoaded((state) => state && { ...state, working: change(state.working), changed: new Set(state.changed).add(field) });
  };

  const sendOverlay = (change: Partial<OverlaySettings>) => {
    if (!loaded) return;
    const overlay = { ...loaded.working.overlay, ...change };
    setLoaded({ ...loaded, working: { ...loaded.working, overlay } });
    dashboard.updateOverlaySettings(overlay).catch(() => undefined);
  };
  const sendWidget = (change: Partial<WidgetSettings>) => {
    if (!loaded) return;
    const widget = { ...loaded.working.widget, ...change };
    setLoaded({ ...loaded, working: { ...loaded.working, widget } });
    dashboard.updateWidgetSettings(widget).catch(() => undefined);
  };

  const save = async () => {
    if (!loaded || saving) return;
    setSaving(true);
    try {
      const current = await dashboard.getSettings();
      await dashboard.updateSettings(settingsToSave(current, loaded.opened, loaded.working, loaded.changed));
      onSaved();
      close();
    } catch {
      // The panel stays open with the working copy; the user can save again.
    } finally {
      setSaving(false);
    }
  };

  const exportHistory = async () => {
    setHistoryMessage("");
    try {
      const csv = await expert.historyCsv();
      if (csv.trimEnd().split("\n").length < 2) {
        setHistoryMessage(toolsText("setExportHistoryNone"));
        return;
      }
      await saveTextFile(`vessa-history-${fileStamp()}.csv`, "csv", csv);
    } catch (error) {
      setHistoryMessage(toolErrorText(error));
    }
  };

  const working = loaded?.working;
  const criteria: ScoreCriteria = working?.scoreCriteria ?? DEFAULT_CRITERIA;
  const custom = working?.customTargets ?? [];
  const groups = groupsOffered(targets, custom);
  const desktop = isDesktop();

  const addTarget = () => {
    setFormError(false);
    const taken = [...targets.map((t) => t.id), ...custom.map((t) => t.id)];
    const result = newCustomTarget(form, taken);
    if (!result.ok) {
      setFormError(true);
      return;
    }
    edit("customTargets", (w) => ({ ...w, customTargets: [...w.customTargets, result.target] }));
    setForm({ ...form, name: "", host: "" });
  };

  return (
    <Drawer open={open} close={close} title={table.settings} icon="gear" name="settings">
      <div class="drawer-body settings-body">
        {working && (
          <>
            <Section title={table.language} hint={table.languageHint}>
              <label class="field-label">
                <span class="visually-hidden">{table.language}</span>
                <select
                  value={language.preference}
                  onChange={(event) => setLanguagePreference((event.target as HTMLSelectElement).value as LanguagePreference)}
                >
                  <option value="system">{table.systemDefault}</option>
                  {LANGUAGES.map((entry) => (
                    <option key={entry.code} value={entry.code} lang={entry.code}>
                      {entry.name} ({entry.code}, {entry.rtl ? table.rightToLeft : table.leftToRight})
                    </option>
                  ))}
                </select>
              </label>
            </Section>

            <Switch label={table.expertMode} hint={table.expertModeHint} checked={expertOn} onChange={setExpertOn} />

            {expertOn && (
              <Section title={toolsText("setExportHistory")} hint={toolsText("setExportHistorySub")}>
                <button type="button" class="btn" onClick={exportHistory}>
                  <Icon name="download" />
                  {toolsText("setExportHistory")}
                </button>
                {historyMessage && <p class="message-line" role="status">{historyMessage}</p>}
              </Section>
            )}

            {expertOn && (
              <Section title={table.criteriaTitle} hint={table.criteriaHint}>
                <RadioGroup options={CRITERIA_MODES} value={shownCriteriaMode(criteria.mode)} label={table.criteriaTitle} class="choice-list"
                  onValue={(mode) => edit("scoreCriteria", (w) => ({ ...w, scoreCriteria: { ...criteria, mode } }))} optionClass={() => "choice"}>
                  {(mode) => (
                    <>
                      <span class="choice-title">{criteriaModeName(mode, table)}</span>
                      <span class="choice-line faint">
                        {mode === "standard" ? table.criteriaStandardDesc : mode === "slow" ? table.criteriaSlowDesc : table.criteriaCustomDesc}
                      </span>
                    </>
                  )}
                </RadioGroup>
                {criteria.mode === "custom" && (
                  <CustomLimits
                    limits={criteria.custom}
                    onChange={(change) =>
                      edit("scoreCriteria", (w) => ({ ...w, scoreCriteria: { ...criteria, custom: changeLimits(criteria.custom, change) } }))
                    }
                  />
                )}
                <p class="faint small">{criteriaSummary(criteria, language.dashboard)}</p>
              </Section>
            )}

            <Section title={table.dashGroups} hint={table.dashGroupsHint}>
              <div class="group-buttons">
                {groups.map((group) => {
                  const hidden = working.hiddenGroups.includes(group);
                  return (
                    <button
                      key={group}
                      type="button"
                      class={hidden ? "btn group-button group-hidden" : "btn group-button"}
                      aria-pressed={!hidden}
                      onClick={() => edit("hiddenGroups", (w) => ({ ...w, hiddenGroups: toggleGroup(w.hiddenGroups, group) }))}
                    >
                      <Icon name={hidden ? "eyeOff" : "eye"} />
                      {groupLabel(group, table)}
                    </button>
                  );
                })}
              </div>
            </Section>

            <Section title={table.gameOverlay} hint={table.overlayHint} icon="gamepad">
              {desktop ? (
                <>
                  <Switch label={table.showOverlay} checked={working.overlay.enabled} onChange={(enabled) => sendOverlay({ enabled })} />
                  <label class="field-row">
                    <span>{table.targetToDisplay}</span>
                    <select value={working.overlay.targetId} onChange={(event) => sendOverlay({ targetId: (event.target as HTMLSelectElement).value })}>
                      <option value="wan">{table.publicWan}</option>
                      <option value="gateway">{table.router}</option>
                      {targets.map((target) => (
                        <option key={target.id} value={target.id}>{target.label}</option>
                      ))}
                    </select>
                  </label>
                  <Slider
                    label={format(table.opacity, { percent: String(Math.round(working.overlay.opacity * 100)) })}
                    min={0.15} max={1} step={0.05} value={working.overlay.opacity}
                    onInput={(opacity) => sendOverlay({ opacity })}
                  />
                </>
              ) : (
                <p class="faint">{table.desktopOnly}</p>
              )}
            </Section>

            <Section title={table.miniWidget} hint={table.widgetHint} icon="window">
              {desktop ? (
                <>
                  <Switch label={table.showWidget} checked={working.widget.enabled} onChange={(enabled) => sendWidget({ enabled })} />
                  <Switch label={table.alwaysOnTop} checked={working.widget.pinned} onChange={(pinned) => sendWidget({ pinned })} />
                  <Switch label={table.openAsWidget} checked={working.widget.launchAsWidget} onChange={(launchAsWidget) => sendWidget({ launchAsWidget })} />
                  <Slider
                    label={format(table.opacity, { percent: String(Math.round(working.widget.opacity * 100)) })}
                    min={0.3} max={1} step={0.05} value={working.widget.opacity}
                    onInput={(opacity) => sendWidget({ opacity })}
                  />
                </>
              ) : (
                <p class="faint">{table.desktopOnly}</p>
              )}
            </Section>

            <Section title={table.customTargets} hint={table.customHint}>
              {custom.length === 0 ? (
                <p class="faint">{table.noCustom}</p>
              ) : (
                <ul class="custom-list">
                  {custom.map((target) => (
                    <li key={target.id} class="custom-row">
                      <span class="custom-label">{target.label}</span>
                      <span class="faint small">
                        <bdi dir="ltr">{target.host}</bdi> · {groupLabel(target.group, table)} · {String(target.probeMethod ?? "").toUpperCase()}
                      </span>
                      <button
                        type="button"
                        class="btn btn-ghost btn-icon"
                        title={table.removeTarget}
                        aria-label={`${table.removeTarget}: ${target.label}`}
                        onClick={() => edit("customTargets", (w) => ({ ...w, customTargets: w.customTargets.filter((t) => t.id !== target.id) }))}
                      >
                        <Icon name="trash" />
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              <div class="add-form">
                <input aria-label={table.namePh} placeholder={table.namePh} value={form.name}
                  onInput={(event) => setForm((f) => ({ ...f, name: (event.target as HTMLInputElement).value }))} />
                <input aria-label={table.hostPh} placeholder={table.hostPh} value={form.host} dir="ltr"
                  onInput={(event) => setForm((f) => ({ ...f, host: (event.target as HTMLInputElement).value }))} />
                <input aria-label={table.groupPh} placeholder={table.groupPh} value={form.group} list="settings-groups"
                  onInput={(event) => setForm((f) => ({ ...f, group: (event.target as HTMLInputElement).value }))} />
                <datalist id="settings-groups">
                  {groups.map((group) => <option key={group} value={group} />)}
                </datalist>
                <label class="field-row">
                  <span>{table.probeMethod}</span>
                  <select value={form.probeMethod} onChange={(event) => setForm((f) => ({ ...f, probeMethod: (event.target as HTMLSelectElement).value }))}>
                    <option value="auto">{table.probeAuto}</option>
                    <option value="icmp">ICMP</option>
                    <option value="tcp">TCP 443</option>
                  </select>
                </label>
                {formError && <p class="message-line toned tone-bad" role="alert">{table.errNameHost}</p>}
                <button type="button" class="btn" onClick={addTarget}>
                  {table.addTarget}
                </button>
              </div>
            </Section>

            <Section title={table.speedSizeTitle} hint={table.speedSizeHint}>
              <RadioGroup options={SPEED_TEST_SIZES} value={working.speedTestBytes} label={table.speedSizeTitle} class="choice-list"
                onValue={(bytes) => edit("speedTestBytes", (w) => ({ ...w, speedTestBytes: bytes }))} optionClass={() => "choice choice-inline"}>
                {(bytes) => {
                  const note = bytes === 10_000_000 ? table.sizeMetered : bytes === 25_000_000 ? table.sizeDefault : bytes === 90_000_000 ? table.sizeReliable : null;
                  return (
                    <>
                      {`${bytes / 1_000_000} MB`}
                      {note && <span class="faint"> ({note})</span>}
                    </>
                  );
                }}
              </RadioGroup>
            </Section>
          </>
        )}
      </div>
      <div class="drawer-foot">
        <button type="button" class="btn btn-primary save-button" disabled={!loaded || saving} onClick={save}>
          {saving ? table.saving : table.saveSettings}
        </button>
      </div>
    </Drawer>
  );
}

function Section({ title, hint, icon, children }: { title: string; hint?: string; icon?: "gamepad" | "window"; children: preact.ComponentChildren }) {
  return (
    <section class="settings-section">
      <h3>
        {icon && <Icon name={icon} />}
        {title}
      </h3>
      {hint && <p class="faint small">{hint}</p>}
      {children}
    </section>
  );
}

function Switch({ label, hint, checked, onChange }: { label: string; hint?: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label class="switch-row">
      <span>
        <span class="switch-label">{label}</span>
        {hint && <span class="faint small block">{hint}</span>}
      </span>
      <input type="checkbox" role="switch" class="switch" checked={checked} onChange={(event) => onChange((event.target as HTMLInputElement).checked)} />
    </label>
  );
}

function Slider({ label, min, max, step, value, onInput, unit }: {
  label: string; min: number; max: number; step: number; value: number; onInput: (value: number) => void; unit?: string;
}) {
  return (
    <label class="slider-row">
      <span class="slider-head">
        <span>{label}</span>
        {unit !== undefined && <bdi dir="ltr" class="muted">{`${value} ${unit}`}</bdi>}
      </span>
      <input type="range" min={min} max={max} step={step} value={value} dir="ltr"
        onInput={(event) => onInput(Number((event.target as HTMLInputElement).value))} />
    </label>
  );
}

function CustomLimits({ limits, onChange }: { limits: Thresholds; onChange: (change: Partial<Thresholds>) => void }) {
  const { table } = useLanguage().dashboard;
  const rows: [keyof Thresholds, string, string][] = [
    ["pingGoodMs", table.criteriaPingGood, "ms"],
    ["pingBadMs", table.criteriaPingBad, "ms"],
    ["jitterGoodMs", table.criteriaJitterGood, "ms"],
    ["lossGoodPct", table.criteriaLossGood, "%"],
  ];
  return (
    <div class="custom-limits">
      {rows.map(([key, label, unit]) => {
        const range = LIMIT_RANGES[key];
        const min = key === "pingBadMs" ? Math.max(range.min, limits.pingGoodMs + 10) : range.min;
        return (
          <div key={key}>
            <Slider label={label} unit={unit} min={min} max={range.max} step={range.step} value={limits[key]} onInput={(value) => onChange({ [key]: value })} />
            {key === "pingBadMs" && <p class="faint small">{table.criteriaBadHint}</p>}
          </div>
        );
      })}
      <button type="button" class="btn" onClick={() => onChange({ ...STANDARD })}>
        {table.criteriaReset}
      </button>
    </div>
  );
}
