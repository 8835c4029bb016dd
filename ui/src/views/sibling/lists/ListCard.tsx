// The list card: the list chooser, the name form, rename and delete, the add field and the copy
// button, with the run controls at its foot.
import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../../theme/icons";
import { RunControls } from "../checks/RunControls";
import { addSites, chooserIds, createList, deleteList, isBuiltinList, listDisplayName, renameList, LIST_NAME_MAX, MINE } from "../list-store";
import { useEffectiveList, useListPrefs, useSibling, useRunBusy } from "../sibling-context";
import { ListTransfer } from "../runs/ListTransfer";
import { useFlash } from "./use-flash";
import { formatText } from "../../../i18n/dashboard-texts";

const EXAMPLE_SITE = "example.org";

// The note that says why the list's controls are locked while a run tests it; each locked control
// points to it for its accessible description.
export const LIST_LOCKED_ID = "sibling-list-locked";
const lockedBy = (locked: boolean) => (locked ? LIST_LOCKED_ID : undefined);

export function ListCard({ active }: { active: boolean }) {
  const { table, language, lists } = useSibling();
  const prefs = useListPrefs();
  const list = useEffectiveList();
  const busy = useRunBusy();
  const [form, setForm] = useState<{ mode: "new" | "rename"; name: string } | null>(null);
  const [confirming, setConfirming] = useState(false);

  // The form and a pending question belong to the list they were opened on.
  useEffect(() => {
    setForm(null);
    setConfirming(false);
  }, [list.id]);

  const ownList = !isBuiltinList(list.id) && list.id !== MINE;
  const submitForm = (event: Event) => {
    event.preventDefault();
    if (!form || form.name.trim() === "" || busy) return;
    const name = form.name;
    setForm(null);
    lists.update((current) => (form.mode === "new" ? createList(current, name) : renameList(current, list.id, name)));
  };

  return (
    <section class="vessa-card sibling-card" aria-labelledby="sibling-list-title">
      <h2 class="sibling-card-title" id="sibling-list-title">
        <Icon name="globe" />
        <span>{table.testTitle}</span>
      </h2>
      <div class="sibling-chooser" role="group" aria-labelledby="sibling-list-label">
        <span class="sibling-label muted" id="sibling-list-label">{table.listLabel}</span>
        {chooserIds(prefs).map((id) => (
          <button key={id} type="button" class={`sibling-chip${id === list.id ? " sibling-chip-on" : ""}`} aria-pressed={id === list.id}
            disabled={busy} aria-describedby={lockedBy(busy)} onClick={() => lists.update((current) => ({ ...current, selected: id }))}>
            {listDisplayName(prefs, id, table, language)}
          </button>
        ))}
        <button type="button" class="sibling-chip" title={table.newList} aria-label={table.newList} disabled={busy}
          aria-describedby={lockedBy(busy)} onClick={() => setForm({ mode: "new", name: "" })}>
          <Icon name="plus" size={14} />
        </button>
      </div>
      {busy && <p class="sibling-note muted" id={LIST_LOCKED_ID}>{table.listLocked}</p>}
      {form ? (
        <NameForm form={form} busy={busy} setName={(name) => setForm({ ...form, name })} submit={submitForm} cancel={() => setForm(null)} />
      ) : ownList && (
        confirming ? (
          <div class="sibling-row sibling-confirm" role="group">
            <span>{formatText(table.confirmDelete, { name: list.name })}</span>
            <button type="button" class="btn tone-box tone-bad" disabled={busy} aria-describedby={lockedBy(busy)} onClick={() => {
              setConfirming(false);
              lists.update((current) => deleteList(current, list.id));
            }}>{table.deleteList}</button>
            <button type="button" class="btn" onClick={() => setConfirming(false)}>{table.cancel}</button>
          </div>
        ) : (
          <div class="sibling-row">
            <button type="button" class="btn sibling-pill" disabled={busy} aria-describedby={lockedBy(busy)}
              onClick={() => setForm({ mode: "rename", name: list.name })}>{table.rename}</button>
            <button type="button" class="btn sibling-pill" disabled={busy} aria-describedby={lockedBy(busy)}
              onClick={() => setConfirming(true)}>{table.deleteList}</button>
          </div>
        )
      )}
      <AddField active={active} />
      <CopyRow active={active} />
      <RunControls />
    </section>
  );
}

// A form opened before a run started waits for its end: creating a list selects it, and the lists
// are locked while a run goes.
function NameForm({ form, busy, setName, submit, cancel }: {
  form: { mode: "new" | "rename"; name: string };
  busy: boolean;
  setName: (name: string) => void;
  submit: (event: Event) => void;
  cancel: () => void;
}) {
  const { table } = useSibling();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <form class="sibling-row" onSubmit={submit}>
      <input ref={field} class="sibling-grow" maxLength={LIST_NAME_MAX} placeholder={table.newListName} aria-label={table.newListName}
        value={form.name} onInput={(event) => setName((event.target as HTMLInputElement).value)} />
      <button type="submit" class="btn btn-primary" disabled={busy || form.name.trim() === ""} aria-describedby={lockedBy(busy)}>
        {form.mode === "new" ? table.create : table.save}
      </button>
      <button type="button" class="btn" onClick={cancel}>{table.cancel}</button>
    </form>
  );
}

// Adds a typed site to the selected own list, or to My list while a built-in list is selected.
// While a run tests the selected own list, the field is locked: the run's results stand under
// that list, and a site added meanwhile would not be among them.
function AddField({ active }: { active: boolean }) {
  const { api, table, language, rtl, lists } = useSibling();
  const prefs = useListPrefs();
  const list = useEffectiveList();
  const busy = useRunBusy();
  const [text, setText] = useState("");
  const [failed, setFailed] = useState(false);
  const [confirmation, flash, clearFlash] = useFlash();
  const target = list.builtin ? MINE : list.id;
  const targetName = listDisplayName(prefs, target, table, language);
  const locked = busy && target === list.id;

  // Leaving the tab drops the typed text and a pending confirmation.
  useEffect(() => {
    if (active) return;
    setText("");
    clearFlash();
  }, [active]);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (locked) return;
    setFailed(false);
    let site: string | null = null;
    try {
      site = await api.normalizeSite(text);
    } catch {
      site = null;
    }
    if (!site) {
      setFailed(true);
      return;
    }
    lists.update((current) => addSites(current, target, [site!]).prefs);
    setText("");
    if (list.builtin) flash(formatText(table.addedTo, { list: targetName }));
  };

  const sentence = list.builtin ? formatText(table.addToMine, { list: targetName }) : formatText(table.addPlaceholder, { example: EXAMPLE_SITE });
  // The field reads left to right (site names); its hint is a sentence of the page's language, set
  // apart so that a right-to-left one keeps its word order.
  const hint = rtl ? `\u2067${sentence}\u2069` : sentence;
  return (
    <form class="sibling-add" onSubmit={submit}>
      <div class="sibling-row">
        <input class="sibling-grow ltr" dir="ltr" value={text} placeholder={hint} aria-label={hint} title={list.builtin ? hint : undefined}
          disabled={locked} aria-describedby={lockedBy(locked)} onInput={(event) => setText((event.target as HTMLInputElement).value)} />
        <button type="submit" class="btn btn-icon" title={table.add} aria-label={table.add} disabled={locked} aria-describedby={lockedBy(locked)}>
          <Icon name="plus" />
        </button>
      </div>
      {failed && <p class="sibling-note toned tone-bad" role="alert">{table.notASite}</p>}
      {confirmation && <p class="sibling-note toned tone-good" role="status">{confirmation}</p>}
    </form>
  );
}

function CopyRow({ active }: { active: boolean }) {
  const { api, platform, table, language, lists, runner } = useSibling();
  const list = useEffectiveList();
  // An import goes to the selected own list, or to "My list" while a built-in list is selected.
  const target = list.builtin ? MINE : list.id;
  // A list being tested takes no sites; a new list may still be imported beside it.
  const addLocked = useRunBusy() && target === list.id;
  const append = (sites: string[], newName: string | null): number => {
    let added = 0;
    lists.update((prefs) => {
      const base = newName === null ? prefs : createList(prefs, newName);
      const done = addSites(base, newName === null ? target : base.selected, sites);
      added = done.added;
      // The chooser is locked while a run goes (its list is the run's): a list imported meanwhile
      // is added beside it, to be chosen once the run has ended.
      return runner.get().busy ? { ...done.prefs, selected: prefs.selected } : done.prefs;
    });
    return added;
  };
  const [message, flash] = useFlash();
  const copy = () => {
    platform.copyText(list.switchedOn.map((entry) => entry.site).join("\n")).then(
      () => flash(table.copied),
      (error: unknown) => flash(error instanceof Error ? error.message : String(error)),
    );
  };
  return (
    <div class="sibling-row sibling-pills">
      {/* Keyed on the tab being shown: leaving the Test tab drops an open import dialog. */}
      <ListTransfer key={String(active)} texts={table} api={api} platform={platform}
        list={{ name: list.name, sites: list.entries.map((entry) => entry.site) }}
        targetName={listDisplayName(lists.get(), target, table, language)} addLocked={addLocked} append={append}>
        <button type="button" class="btn sibling-pill" onClick={copy}>
          <Icon name="copy" size={14} />
          {table.copyList}
        </button>
      </ListTransfer>
      {message && <span class="sibling-note muted" role="status">{message}</span>}
    </div>
  );
}
