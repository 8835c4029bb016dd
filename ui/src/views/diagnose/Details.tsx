// The measured details of a report, shown in expert mode: the connection, the proxy, the ping
// figures, the route and the checks that ran.
import { Fragment } from "preact";
import { DASH, formatWholeMs } from "../../format/format";
import { Icon } from "../../theme/icons";
import { checkStateText, type DiagText } from "./diag-text";
import type { DiagnosisReport, PingStats } from "../../bridge/diagnosis-records";

type Row = [label: string, value: string | null];

const isEmpty = (value: unknown) => value === undefined || value === null || value === "" || value === 0;

function connectionRows(text: DiagText, report: DiagnosisReport): Row[] {
  const { network, dns, speed } = report;
  const ms = (value: number | null | undefined) => (isEmpty(value) ? null : text.plain("{x_ms}", { x_ms: value }));
  const mbps = (value: number | null | undefined) => (isEmpty(value) ? null : text.plain("{x_mbps}", { x_mbps: value }));
  const wifi = network.wifi;
  const signal = wifi && !isEmpty(wifi.signalPct)
    ? `${wifi.signalPct} %${wifi.signalDbm === null || wifi.signalDbm === undefined ? "" : ` (${wifi.signalDbm} dBm)`}`
    : null;
  const rows: Row[] = [
    ["detail.connection", `${text(`link.${network.link}`)}${network.name ? ` · ${network.name}` : ""}`],
    ["detail.local_ip", network.localIp],
    ["detail.gateway", network.gatewayIp],
    ["detail.public_ip", network.publicIp],
    ["detail.provider", network.isp],
    ["detail.country", network.country],
    ["detail.dns_servers", (network.dnsServers ?? []).join(", ")],
    ["detail.link_speed", isEmpty(network.linkSpeedMbps) ? null : `${network.linkSpeedMbps} Mbps`],
    ["detail.wifi_signal", signal],
    ["detail.dns_time", dns ? ms(dns.systemMs) : null],
    ["detail.dns_public_time", dns ? ms(dns.publicMs) : null],
    ["detail.download", speed ? mbps(speed.downloadMbps) : null],
    ["detail.upload", speed ? mbps(speed.uploadMbps) : null],
    ["detail.idle_delay", speed ? ms(speed.idleMs) : null],
    ["detail.loaded_delay", speed ? ms(speed.loadedMs) : null],
  ];
  return rows.filter(([, value]) => !isEmpty(value)).map(([label, value]) => [text(label), value]);
}

const PROXY_STATUS: Record<string, [id: string, tone: string]> = {
  proxy_ok: ["ui.proxy_status_ok", "tone-good"],
  proxy_unreachable: ["ui.proxy_status_unreachable", "tone-bad"],
  proxy_auth_required: ["ui.proxy_status_auth_required", "tone-warn"],
  proxy_refused: ["ui.proxy_status_refused", "tone-warn"],
};

function ProxyBox({ text, proxy }: { text: DiagText; proxy: NonNullable<DiagnosisReport["proxy"]> }) {
  const check = proxy.check;
  const status = check ? PROXY_STATUS[check.outcome] : undefined;
  const ms = (value: number | null) => text.fill("{x_ms}", { x_ms: value });
  return (
    <section class="diag-box">
      <h4 class="diag-box-title">{text("ui.proxy")}</h4>
      {check && (
        <dl class="diag-rows">
          <dt>{text("ui.proxy_label_address")}</dt><dd dir="ltr">{`${check.host}:${check.port}`}</dd>
          <dt>{text("ui.proxy_to_proxy")}</dt><dd>{check.tcpMs === null ? DASH : ms(check.tcpMs)}</dd>
          {check.roundTripMs !== null && <><dt>{text("ui.proxy_label_round_trip")}</dt><dd>{ms(check.roundTripMs)}</dd></>}
          {status && <><dt>{text("ui.proxy_to_internet")}</dt><dd class={`toned ${status[1]}`}>{text(status[0])}</dd></>}
        </dl>
      )}
      {proxy.pac && (
        <p>
          {text(proxy.pac.fetched ? "ui.proxy_pac_found" : "ui.proxy_pac_missing", { host: proxy.pac.host })}
          {" · "}
          {text("ui.proxy_pac_note")}
        </p>
      )}
      {proxy.localPorts.length > 0 && !proxy.config && (
        <p>{text("ui.proxy_local_found", { ports: proxy.localPorts.map((port) => `127.0.0.1:${port}`).join(", ") })}</p>
      )}
      {proxy.config?.underVpn === true && <p>{text("ui.proxy_under_vpn_note")}</p>}
      <p class="diag-small faint">{text("ui.proxy_browser_note")}</p>
    </section>
  );
}

function PingRow({ text, label, stats }: { text: DiagText; label: string; stats: PingStats | null }) {
  return (
    <tr>
      <th scope="row">{label}</th>
      {stats ? (
        <>
          <td>{text.fill("{x_ms}", { x_ms: stats.avgMs })}</td>
          <td>{`${text.fill("{x_ms}", { x_ms: stats.jitterMs })} ${text("detail.jitter")}`}</td>
          <td>{`${text.fill("{x_pct}", { x_pct: stats.lossPct })} ${text("detail.loss")}`}</td>
        </>
      ) : (
        <td colSpan={3} class="faint">{text("ui.not_measured")}</td>
      )}
    </tr>
  );
}

export function Details({ text, report }: { text: DiagText; report: DiagnosisReport }) {
  return (
    <div class="diag-details">
      <section class="diag-box">
        <dl class="diag-rows">
          {connectionRows(text, report).map(([label, value]) => (
            <Fragment key={label}>
              <dt>{label}</dt>
              <dd dir="ltr">{value}</dd>
            </Fragment>
          ))}
        </dl>
      </section>
      {report.proxy && <ProxyBox text={text} proxy={report.proxy} />}
      <section class="diag-box">
        <table class="diag-ping">
          <tbody>
            <PingRow text={text} label={text("detail.router")} stats={report.router} />
            <PingRow text={text} label={text("detail.internet")} stats={report.internet} />
            {report.target && <PingRow text={text} label={report.target.label} stats={report.target.stats} />}
          </tbody>
        </table>
      </section>
      {report.path.length > 0 && (
        <section class="diag-box">
          <h4 class="diag-box-title">{text("ui.path")}</h4>
          <div class="diag-route">
            <table>
              <thead>
                <tr>
                  <th scope="col">{text("ui.hop")}</th>
                  <th scope="col">{text("ui.address")}</th>
                  <th scope="col" class="diag-num">{text("ui.delay")}</th>
                  <th scope="col">{text("ui.part")}</th>
                </tr>
              </thead>
              <tbody>
                {report.path.map((hop, index) => (
                  <tr key={index}>
                    <td>{hop.ttl}</td>
                    <td dir="ltr" class={hop.reached ? "diag-reached toned tone-good" : undefined}>
                      {hop.ip === null ? text("ui.no_reply") : hop.ip}
                    </td>
                    <td class="diag-num" dir="ltr">{formatWholeMs(hop.rttMs)}</td>
                    <td>{text(`segment_short.${hop.segment}`)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>
      )}
      <section class="diag-box">
        <h4 class="diag-box-title">{text("ui.checks")}</h4>
        <ul class="diag-checklist">
          {report.checks.map((outcome, index) => {
            const state = checkStateText(text, outcome);
            return (
              <li key={index}>
                {state === null
                  ? <span class="toned tone-good"><Icon name="check" size={13} /></span>
                  : <span class="faint"><Icon name="minus" size={13} /></span>}
                <span>{text(`check.${outcome.id}`)}</span>
                {state !== null && <span class="faint">- {state}</span>}
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
