// The DNS inspector: one query to one resolver over a chosen transport, or the same query to
// several public resolvers compared by who owns the addresses they return.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { CopyButton, ErrorLine, LabelledField, Note, OptionChip, ResultCard, RunButton, SectionHeading, TextField } from "../shared/controls";
import { cleanHost } from "../shared/text";
import { useAlive } from "../use-alive";
import {
  CUSTOM, PRESET_SERVERS, RECORD_TYPES, TRANSPORTS, addressNote, buildQuery, chosenServer, comparisonCopiedText,
  comparisonServers, comparisonVerdict, copiedText, dnsErrorText, oddResults, oneDecimal, rcodeTone, shownFlags,
  type AddressInfo, type Comparison, type DnsRecord, type InspectResult, type ShownQuery, type Transport,
} from "./dns-inspector";
import "../tool-views.css";

export function DnsInspectorTool() {
  useLanguage();
  const [name, setName] = useState("");
  const [recordType, setRecordType] = useState("A");
  const [serverChoice, setServerChoice] = useState<string>("1.1.1.1");
  const [customServer, setCustomServer] = useState("");
  const [transport, setTransport] = useState<Transport>("udp");
  const [rd, setRd] = useState(true);
  const [dnssec, setDnssec] = useState(false);
  const [queryBusy, setQueryBusy] = useState(false);
  const [compareBusy, setCompareBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<ShownQuery | null>(null);
  const [single, setSingle] = useState<InspectResult | null>(null);
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const alive = useAlive();

  const cleaned = cleanHost(name);
  const form = { name: cleaned, recordType, transport, rd, dnssec };

  const send = () => {
    if (cleaned === "" || queryBusy || compareBusy) return;
    const server = chosenServer(serverChoice, customServer);
    if (server === "") {
      setError(toolsText("dnsErrBadServer"));
      return;
    }
    setError(null);
    setQueryBusy(true);
    const asked = { name: cleaned, recordType, dnssec };
    expert.toolDnsInspect(buildQuery(form, server)).then(
      (result) => {
        if (!alive.current) return;
        setSingle(result);
        setComparison(null);
        setShown(asked);
      },
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setQueryBusy(false));
  };

  const compare = () => {
    if (cleaned === "" || queryBusy || compareBusy) return;
    setError(null);
    setCompareBusy(true);
    const asked = { name: cleaned, recordType, dnssec };
    const queries = comparisonServers(serverChoice, customServer).map((server) => buildQuery(form, server));
    expert.toolDnsCompare(queries).then(
      (result) => {
        if (!alive.current) return;
        setComparison(result);
        setSingle(null);
        setShown(asked);
      },
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setCompareBusy(false));
  };

  return (
    <div class="tv-view">
      <LabelledField label={toolsText("domainField")}>
        <TextField value={name} onValue={setName} placeholder={toolsText("domainHint")} onEnter={send} />
      </LabelledField>
      <div class="tv-group" role="group" aria-label={toolsText("dnsRecordType")}>
        <span class="tool-label">{toolsText("dnsRecordType")}</span>
        <div class="tv-chips">
          {RECORD_TYPES.map((type) => (
            <OptionChip key={type} active={recordType === type} onClick={() => setRecordType(type)}>{type}</OptionChip>
          ))}
        </div>
        {recordType === "PTR" && <Note>{toolsText("dnsPtrHint")}</Note>}
      </div>
      <div class="tv-form-row">
        <LabelledField label={toolsText("dnsServerLabel")}>
          <select value={serverChoice} onChange={(event) => setServerChoice((event.target as HTMLSelectElement).value)}>
            {PRESET_SERVERS.map((server) => <option key={server} value={server}>{server}</option>)}
            <option value={CUSTOM}>{toolsText("dnsServerCustom")}</option>
          </select>
        </LabelledField>
        {serverChoice === CUSTOM && (
          <LabelledField label={toolsText("dnsServerCustom")}>
            <TextField value={customServer} onValue={setCustomServer} placeholder={toolsText("dnsServerCustomHint")} onEnter={send} />
          </LabelledField>
        )}
      </div>
      <div class="tv-group" role="group" aria-label={toolsText("dnsTransportLabel")}>
        <span class="tool-label">{toolsText("dnsTransportLabel")}</span>
        <div class="tv-chips">
          {TRANSPORTS.map((entry) => (
            <OptionChip key={entry.id} active={transport === entry.id} onClick={() => setTransport(entry.id)}>{entry.label}</OptionChip>
          ))}
        </div>
      </div>
      <label class="tv-check">
        <input type="checkbox" checked={rd} onChange={(event) => setRd((event.target as HTMLInputElement).checked)} />
        {toolsText("dnsOptRd")}
      </label>
      <label class="tv-check">
        <input type="checkbox" checked={dnssec} onChange={(event) => setDnssec((event.target as HTMLInputElement).checked)} />
        {toolsText("dnsOptDnssec")}
      </label>
      <div class="tv-form-row">
        <RunButton label={toolsText("dnsSend")} icon="search" busy={queryBusy} disabled={compareBusy || cleaned === ""} onClick={send} />
        <RunButton label={toolsText("dnsCompareBtn")} icon="compare" busy={compareBusy} disabled={queryBusy || cleaned === ""} onClick={compare} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {single && shown && <SingleResult result={single} shown={shown} />}
      {comparison && shown && <ComparisonView comparison={comparison} shown={shown} />}
    </div>
  );
}

function RcodeBadge({ rcode }: { rcode: string }) {
  return <span class={`tv-badge toned tone-${rcodeTone(rcode)}`}>{rcode}</span>;
}

function Records({ records, ips }: { records: DnsRecord[]; ips?: AddressInfo[] }) {
  if (records.length === 0) return <p class="tv-note">{toolsText("dnsEmptySection")}</p>;
  return (
    <div>
      {records.map((record, index) => {
        const owner = ips ? addressNote(record.data, ips) : null;
        return (
          <div class="dns-record" key={index}>
            <div class="dns-record-head">
              <span class="tv-badge">{record.recordType}</span>
              <span class="faint" dir="ltr">TTL {record.ttl}</span>
              <span class="tv-ellipsis" dir="ltr">{record.name}</span>
            </div>
            <span class="tv-mono tv-select" dir="ltr">{record.data}</span>
            {owner && <span class={owner.tone === "bad" ? "toned tone-bad" : "faint"}>{owner.text}</span>}
          </div>
        );
      })}
    </div>
  );
}

function SingleResult({ result, shown }: { result: InspectResult; shown: ShownQuery }) {
  if (result.error) {
    return <ResultCard tone="bad">{dnsErrorText(result.error, result.detail)}</ResultCard>;
  }
  const flags = shownFlags(result.flags);
  const sections: [string, DnsRecord[]][] = [
    [toolsText("dnsSecAnswer"), result.answers],
    [toolsText("dnsSecAuthority"), result.authority],
    [toolsText("dnsSecAdditional"), result.additional],
  ];
  return (
    <ResultCard>
      <div class="tv-bold" dir="ltr">
        {shown.name} {shown.recordType} @{result.server} · {result.transport.toUpperCase()}
      </div>
      <div class="tv-badges">
        <span class="muted">{toolsText("dnsRcodeLabel")}</span>
        <RcodeBadge rcode={result.rcode} />
      </div>
      <div class="tv-badges">
        <span class="muted">{toolsText("dnsFlagsLabel")}</span>
        {flags.length === 0 ? <span>–</span> : flags.map((flag) => (
          <span key={flag} class={flag === "ad" ? "tv-badge toned tone-good" : "tv-badge"}>{flag.toUpperCase()}</span>
        ))}
      </div>
      <div class="muted">{toolsText("dnsStats", { bytes: result.sizeBytes, ms: oneDecimal(result.queryMs) })}</div>
      {result.edns && (
        <div class="muted" dir="ltr">EDNS: UDP {result.edns.udpSize}{result.edns.dnssecOk ? " · DO" : ""}</div>
      )}
      {result.retriedTcp && <div>{toolsText("dnsRetriedTcp")}</div>}
      {shown.dnssec && (result.flags.ad
        ? <div class="toned tone-good">{toolsText("dnsAdSet")}</div>
        : <div class="faint">{toolsText("dnsAdNotSet")}</div>)}
      {sections.map(([title, records]) => (
        <section key={title}>
          <SectionHeading>{title} ({records.length})</SectionHeading>
          <Records records={records} />
        </section>
      ))}
      <div><CopyButton text={() => copiedText(result, shown)} /></div>
    </ResultCard>
  );
}

function ComparisonView({ comparison, shown }: { comparison: Comparison; shown: ShownQuery }) {
  const verdict = comparisonVerdict(comparison);
  const odd = oddResults(comparison);
  return (
    <div class="tv-view">
      <ResultCard tone={verdict.tone}>
        <div class="tv-line">
          <Icon name={verdict.tone === "good" ? "checkCircle" : "alert"} class={`toned tone-${verdict.tone}`} />
          <span>{verdict.text}</span>
        </div>
      </ResultCard>
      {comparison.results.map((result, index) => (
        <ResultCard key={index} class={odd.has(index) ? "dns-odd" : ""}>
          <div class="tv-badges">
            <span class="tv-bold" dir="ltr">{result.label}</span>
            {odd.has(index) && <span class="tv-badge toned tone-warn">{toolsText("dnsCmpOdd")}</span>}
          </div>
          <div class="faint" dir="ltr">
            {result.server} · {result.transport.toUpperCase()}
            {!result.error && ` · ${oneDecimal(result.queryMs)} ms`}
          </div>
          {result.error ? (
            <div class="toned tone-bad">{dnsErrorText(result.error, result.detail)}</div>
          ) : (
            <>
              <div><RcodeBadge rcode={result.rcode} /></div>
              <Records records={result.answers} ips={comparison.ips} />
            </>
          )}
        </ResultCard>
      ))}
      <div><CopyButton text={() => comparisonCopiedText(comparison, shown)} /></div>
    </div>
  );
}
