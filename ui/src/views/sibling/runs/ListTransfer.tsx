// The list card's "Import list" and "Export list" buttons, the import dialog and the short
// message after either.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { SiblingPlatform } from "../../../bridge/sibling";
import type { SiblingTable } from "../../../i18n/sibling/table";
import { SiblingDialog } from "../SiblingDialog";
import { errorMessage } from "../share/share-queue";
import { saveFailureText } from "./save-failure";
import { listExportContents, listExportName } from "./run-record";
import "./runs.css";
import { formatText } from "../../../i18n/dashboard-texts";

export interface ListTransferApi {
  parseSites(text: string): Promise<string[]>;
  readImport(path: string): Promise<string>;
  writeExport(path: string, contents: string): Promise<unknown>;
}

const MESSAGE_MS = 2500;
const IMPORT_LOCKED_ID = "list-import-locked";
const NAME_LIMIT = 40;

export function ListTransfer({ texts, api, platform, list, targetName, addLocked = false, append, children }: {
  texts: SiblingTable;
  api: ListTransferApi;
  platform: Pick<SiblingPlatform, "saveFile" | "openTextFile">;
  // The selected list as exported: its display name and every site, those switched off too.
  list: { name: string; sites: string[] };
  // The list an import adds to (the selected own list, or "My list").
  targetName: string;
  // The target list is being tested and takes no sites until the test ends; a new list still can.
  addLocked?: boolean;
  // Adds the sites to the target list, or to a new list of that name (which becomes selected);
  // answers how many were new.
  append: (sites: string[], newListName: string | null) => number;
  // Other buttons of the row, placed between "Import list" and "Export list".
  children?: ComponentChildren;
}) {
  const [open, setOpen] = useState(false);
  const [message, setMessage] = useState<{ text: string; bad: boolean } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  const show = (text: string, bad = false) => {
    clearTimeout(timer.current);
    setMessage({ text, bad });
    timer.current = setTimeout(() => setMessage(null), MESSAGE_MS);
  };

  const exportList = async () => {
    try {
      await platform.saveFile(listExportName(list.name), "json", listExportContents(list.name, list.sites), api.writeExport);
    } catch (error) {
      show(saveFailureText(error, texts), true);
    }
  };

  return (
    <div class="list-transfer">
      <button type="button" class="btn" onClick={() => setOpen(true)}>{texts.importList}</button>
      {children}
      <button type="button" class="btn" onClick={() => void exportList()}>{texts.exportList}</button>
      {message && <span class={message.bad ? "list-transfer-message toned tone-bad" : "list-transfer-message toned tone-good"} role="status">{message.text}</span>}
      <ImportDialog
        open={open}
        texts={texts}
        api={api}
        platform={platform}
        targetName={targetName}
        addLocked={addLocked}
        onClose={() => setOpen(false)}
        onImport={(sites, name) => {
          setOpen(false);
          show(formatText(texts.imported, { count: append(sites, name) }));
        }}
      />
    </div>
  );
}

function ImportDialog({ open, texts, api, platform, targetName, addLocked, onClose, onImport }: {
  open: boolean;
  texts: SiblingTable;
  api: ListTransferApi;
  platform: Pick<SiblingPlatform, "openTextFile">;
  targetName: string;
  addLocked: boolean;
  onClose: () => void;
  onImport: (sites: string[], newListName: string | null) => void;
}) {
  const [text, setText] = useState("");
  const [count, setCount] = useState(0);
  const [name, setName] = useState("");
  const [refused, setRefused] = useState<string | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    if (!open) {
      setText("");
      setCount(0);
      setName("");
      setRefused(null);
    }
  }, [open]);

  // The count follows the text; an answer for an older text is dropped.
  const recount = (next: string) => {
    setText(next);
    const asked = ++latest.current;
    api.parseSites(next).then(
      (sites) => asked === latest.current && setCount(sites.length),
      () => asked === latest.current && setCount(0),
    );
  };

  const fromFile = async () => {
    setRefused(null);
    try {
      const contents = await platform.openTextFile(api.readImport);
      if (contents !== null) recount(text === "" ? contents : `${text}\n${contents}`);
    } catch (error) {
      // A refused file (too large, unreadable) is said plainly; its text never joins the list.
      setRefused(errorMessage(error));
    }
  };

  const importSites = async (newName: string | null) => {
    let sites: string[];
    try {
      sites = await api.parseSites(text);
    } catch {
      sites = [];
    }
    onImport(sites, newName);
  };

  return (
    <SiblingDialog open={open} title={texts.importTitle} titleId="list-import-title" icon="list" closeLabel={texts.close} onClose={onClose}>
      <p class="muted">{texts.importHint}</p>
      <textarea
        class="import-field"
        rows={8}
        dir="ltr"
        spellcheck={false}
        aria-label={texts.importTitle}
        placeholder={"example.com\nexample.org\nhttps://www.example.net/"}
        value={text}
        onInput={(event) => recount(event.currentTarget.value)}
      />
      {refused !== null && <p class="pd-error" role="alert">{formatText(texts.importRefused, { error: refused })}</p>}
      <div class="import-row">
        <button type="button" class="btn" onClick={() => void fromFile()}>{texts.fromFile}</button>
        <button type="button" class="btn btn-primary" disabled={count === 0 || addLocked}
          aria-describedby={addLocked ? IMPORT_LOCKED_ID : undefined} onClick={() => void importSites(null)}>
          {`${formatText(texts.importTo, { name: targetName })} (${count})`}
        </button>
      </div>
      {addLocked && <p class="muted" id={IMPORT_LOCKED_ID}>{texts.listLocked}</p>}
      <hr class="import-separator" />
      <div class="import-row">
        <input
          type="text"
          maxLength={NAME_LIMIT}
          placeholder={texts.importNewName}
          aria-label={texts.importNewName}
          value={name}
          onInput={(event) => setName(event.currentTarget.value)}
        />
        <button type="button" class="btn" disabled={count === 0 || name.trim() === ""} onClick={() => void importSites(name.trim())}>
          {texts.importAsNew}
        </button>
      </div>
    </SiblingDialog>
  );
}
