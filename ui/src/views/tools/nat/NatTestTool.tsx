// Public IP, NAT and IPv6: the STUN NAT test and the address test run together.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { ErrorLine, Note, ResultCard, RunButton, SectionHeading, ValueRow } from "../shared/controls";
import { useAlive } from "../use-alive";
import {
  addressValue, cgnatLines, natErrorText, filteringText, natHeadline, seenAs, serverLabel, v6Headline, v6HostText,
  type IpReport, type NatReport,
} from "./nat-test";
import "../tool-views.css";

export function NatTestTool() {
  useLanguage();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [nat, setNat] = useState<NatReport | null>(null);
  const [ip, setIp] = useState<IpReport | null>(null);
  const alive = useAlive();

  const run = () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    Promise.all([expert.toolNatTest(), expert.toolIpTest()]).then(
      ([natAnswer, ipAnswer]) => {
        if (!alive.current) return;
        setNat(natAnswer);
        setIp(ipAnswer);
      },
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setBusy(false));
  };

  return (
    <div class="tv-view">
      <Note>{toolsText("natNote")}</Note>
      <div><RunButton label={toolsText("natRun")} icon="globe" busy={busy} onClick={run} /></div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {ip && (
        <section>
          <SectionHeading>{toolsText("natSecAddress")}</SectionHeading>
          <ResultCard>
            <AddressRow label={toolsText("natPublicV4")} value={addressValue(ip.publicV4, ip.publicV4Country, ip.publicV4Isp)} />
            <AddressRow label={toolsText("natPublicV6")} value={addressValue(ip.publicV6, ip.publicV6Country)} />
          </ResultCard>
        </section>
      )}
      {nat && (
        <section>
          <SectionHeading>{toolsText("natSecNat")}</SectionHeading>
          <NatBlock report={nat} />
        </section>
      )}
      {ip && (
        <section>
          <SectionHeading>{toolsText("natSecV6")}</SectionHeading>
          <V6Block report={ip} />
        </section>
      )}
    </div>
  );
}

// "none" follows the page's direction; an address is set left to right.
function AddressRow({ label, value }: { label: string; value: string | null }) {
  return <ValueRow label={label} value={value ?? toolsText("natNone")} numeric={value !== null} />;
}

function NatBlock({ report }: { report: NatReport }) {
  if (report.error) return <ResultCard tone="bad">{natErrorText(report)}</ResultCard>;
  const headline = natHeadline(report.natType);
  const { notes, clear } = cgnatLines(report);
  return (
    <ResultCard>
      <div class={headline.tone ? `toned tone-${headline.tone}` : ""}>{headline.text}</div>
      <ValueRow label={toolsText("natSeenAs")} value={seenAs(report.mappedIp, report.mappedPort)} />
      <ValueRow label={toolsText("natFilter")} value={filteringText(report)} numeric={false} />
      {notes.map((note) => <div key={note} class="toned tone-warn">{note}</div>)}
      {clear && <div class="muted">{clear}</div>}
      {report.servers.length > 0 && (
        <>
          <span class="faint">{toolsText("natServers")}</span>
          {report.servers.map((server) => (
            <AddressRow key={server.host} label={serverLabel(server.host)} value={server.mapped} />
          ))}
        </>
      )}
    </ResultCard>
  );
}

function V6Block({ report }: { report: IpReport }) {
  const headline = v6Headline(report.ipv6);
  return (
    <ResultCard>
      <div class={headline.tone ? `toned tone-${headline.tone}` : ""}>{headline.text}</div>
      <AddressRow label={toolsText("dxNatV6Global")} value={report.globalV6} />
      <ValueRow label={toolsText("natAaaa")} value={toolsText(report.aaaa ? "natWorks" : "natFails")} numeric={false} />
      <ValueRow label={toolsText("natV6Host")} value={v6HostText(report)} numeric={false} />
      {report.dns64Prefix && <ValueRow label={toolsText("natXlat")} value={toolsText("natXlatNat64", { prefix: report.dns64Prefix })} numeric={false} />}
    </ResultCard>
  );
}
