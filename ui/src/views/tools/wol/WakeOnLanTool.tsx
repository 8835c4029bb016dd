// Wake-on-LAN: sends a magic packet and keeps a list of saved computers in local storage.
import { useState } from "preact/hooks";
import { expert, readWolDevices, toolErrorText, writeWolDevices, type WolDevice } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { ActionButton, LabelledField, Note, OptionChip, RunButton, SectionHeading, TextField } from "../shared/controls";
import { useAlive } from "../use-alive";
import { buildRequest, saveComputer, wolErrorText } from "./wol";
import "../tool-views.css";

const PORTS = [9, 7] as const;

export function WakeOnLanTool() {
  useLanguage();
  const [mac, setMac] = useState("");
  const [broadcast, setBroadcast] = useState("");
  const [secureOn, setSecureOn] = useState("");
  const [port, setPort] = useState<number>(9);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [saved, setSaved] = useState<WolDevice[]>(readWolDevices);
  const alive = useAlive();

  const send = (target: string, toBroadcast: string, password: string) => {
    if (target.trim() === "" || busy) return;
    setBusy(true);
    setMessage(null);
    expert.toolWolSend(buildRequest(target, toBroadcast, port, password)).then(
      (result) => {
        if (!alive.current) return;
        if (result.error === null || result.error === undefined) {
          setMessage({ ok: true, text: toolsText("wolSent", { to: result.sentTo ?? "" }) });
        } else {
          setMessage({ ok: false, text: wolErrorText(result.error) });
        }
      },
      (failure: unknown) => alive.current && setMessage({ ok: false, text: wolErrorText(toolErrorText(failure)) }),
    ).finally(() => alive.current && setBusy(false));
  };

  const sendFields = () => send(mac, broadcast, secureOn);

  const save = () => {
    if (mac.trim() === "") return;
    const next = saveComputer(saved, mac, name, broadcast);
    if (next === null) {
      setMessage({ ok: false, text: toolsText("wolErrMac") });
      return;
    }
    setSaved(next);
    writeWolDevices(next);
    setName("");
  };

  const remove = (index: number) => {
    const next = saved.filter((_, at) => at !== index);
    setSaved(next);
    writeWolDevices(next);
  };

  const pick = (entry: WolDevice) => {
    setMac(entry.mac);
    if (entry.broadcast) setBroadcast(entry.broadcast);
  };

  return (
    <div class="tv-view">
      <Note>{toolsText("wolNote")}</Note>
      <LabelledField label={toolsText("wolMac")}>
        <TextField value={mac} onValue={setMac} placeholder={toolsText("wolMacHint")} onEnter={sendFields} />
      </LabelledField>
      <div class="tv-form-row">
        <LabelledField label={toolsText("wolBroadcast")}>
          <TextField value={broadcast} onValue={setBroadcast} placeholder="255.255.255.255" onEnter={sendFields} />
        </LabelledField>
        <div class="tv-group" role="group" aria-label={toolsText("wolPort")}>
          <span class="tool-label">{toolsText("wolPort")}</span>
          <div class="tv-chips">
            {PORTS.map((choice) => <OptionChip key={choice} active={port === choice} onClick={() => setPort(choice)}>{choice}</OptionChip>)}
          </div>
        </div>
      </div>
      <LabelledField label={toolsText("wolSecureOn")}>
        <TextField value={secureOn} onValue={setSecureOn} placeholder="AA:BB:CC:DD:EE:FF" onEnter={sendFields} />
      </LabelledField>
      <div class="tv-form-row">
        <RunButton label={toolsText("wolSend")} icon="power" busy={busy} disabled={mac.trim() === ""} onClick={sendFields} />
        <div class="tv-grow">
          <input type="text" class="tool-field" value={name} placeholder={toolsText("wolNameHint")} aria-label={toolsText("wolName")}
            onInput={(event) => setName((event.target as HTMLInputElement).value)} />
        </div>
        <ActionButton icon="bookmarkPlus" disabled={mac.trim() === ""} onClick={save}>{toolsText("wolSaveDevice")}</ActionButton>
      </div>
      {message && <p class={`toned tone-${message.ok ? "good" : "bad"}`} role="status">{message.text}</p>}
      <SectionHeading>{toolsText("wolSaved")}</SectionHeading>
      <div class="tv-box">
        {saved.length === 0 ? (
          <span class="faint">{toolsText("wolNoSaved")}</span>
        ) : (
          <div class="tv-saved">
            {saved.map((entry, index) => (
              <div class="tv-saved-row" key={`${entry.mac}-${index}`}>
                <button type="button" class="tv-saved-pick" onClick={() => pick(entry)}>
                  <Icon name="computer" />
                  <span>
                    <span class="tv-bold tv-ellipsis">{entry.name}</span>
                    <span class="faint" dir="ltr">{entry.broadcast ? `${entry.mac} · ${entry.broadcast}` : entry.mac}</span>
                  </span>
                </button>
                <ActionButton disabled={busy} onClick={() => send(entry.mac, entry.broadcast || broadcast, "")}>
                  <Icon name="power" size={13} class="toned tone-good" />
                  {toolsText("wolWake")}
                </ActionButton>
                <ActionButton icon="trash" label={toolsText("ksDelete")} title={toolsText("ksDelete")} onClick={() => remove(index)}>
                  {null}
                </ActionButton>
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
