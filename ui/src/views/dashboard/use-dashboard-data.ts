// The dashboard's data: live metrics while visible, the four range polls, the targets and
// settings it reloads, and the slow refreshes of the public address and network owner.
import { useCallback, useEffect, useState } from "preact/hooks";
import { dashboard, onMetricsUpdate, onSettingsChanged } from "../../bridge";
import type {
  HistoryPoint, HistoryRange, NetworkGeoInfo, ScoreCriteria, ServiceTarget, VessaMetrics, VessaScore,
} from "../../bridge/types";
import { useDocumentVisible, usePoll } from "../../theme/hooks";
import { keepUnchanged, normalizeMetrics } from "../readings";
import { DEFAULT_CRITERIA } from "./score-display";

export const POLL_INTERVALS: Record<HistoryRange, number> = { "1m": 2_000, "5m": 5_000, "1h": 30_000, "24h": 60_000 };
export const ADDRESS_REFRESH_MS = 300_000;

const listOf = <T>(value: T[] | null | undefined): T[] => (Array.isArray(value) ? value : []);

export interface Histories {
  active: HistoryPoint[];
  gateway: HistoryPoint[];
  wan: HistoryPoint[];
}

export function useDashboardData(activeId: string, range: HistoryRange) {
  const visible = useDocumentVisible();
  const [targets, setTargets] = useState<ServiceTarget[]>([]);
  const [hiddenGroups, setHiddenGroups] = useState<string[]>([]);
  const [criteria, setCriteria] = useState<ScoreCriteria>(DEFAULT_CRITERIA);
  const [metrics, setMetrics] = useState<VessaMetrics | null>(null);
  const [histories, setHistories] = useState<Histories>({ active: [], gateway: [], wan: [] });
  const [rangeScore, setRangeScore] = useState<VessaScore | null>(null);
  const [pingMode, setPingMode] = useState("icmp");
  const [publicIp, setPublicIp] = useState<string | null>(null);
  const [geo, setGeo] = useState<NetworkGeoInfo | null>(null);
  const [incidentCount, setIncidentCount] = useState(0);

  const reload = useCallback(() => {
    dashboard.getServiceTargets().then((list) => setTargets(Array.isArray(list) ? list : []), () => undefined);
    dashboard.getSettings().then(
      (settings) => {
        setHiddenGroups(Array.isArray(settings?.hiddenGroups) ? settings.hiddenGroups : []);
        setCriteria(settings?.scoreCriteria ?? DEFAULT_CRITERIA);
      },
      () => undefined,
    );
  }, []);

  useEffect(() => {
    if (!visible) return;
    // A tick that changes nothing redraws nothing; one that does keeps every unchanged part as
    // it was, so only the views of what changed draw again.
    return onMetricsUpdate((payload) => {
      if (payload && typeof payload === "object") setMetrics((last) => keepUnchanged(last, normalizeMetrics(payload)));
    });
  }, [visible]);

  useEffect(() => {
    reload();
    dashboard.getPingMode().then((mode) => setPingMode(mode), () => undefined);
    dashboard.getIncidents().then((list) => setIncidentCount(Array.isArray(list) ? list.length : 0), () => undefined);
    return onSettingsChanged(reload);
  }, [reload]);

  usePoll(() => dashboard.getPublicIp(), ADDRESS_REFRESH_MS, true, "ip", (ip) => setPublicIp(ip || null));
  usePoll(() => dashboard.getNetworkGeo(), ADDRESS_REFRESH_MS, true, "geo", (info) => setGeo(info));

  const interval = POLL_INTERVALS[range];
  const key = `${activeId}|${range}`;
  usePoll(() => dashboard.getHistory(activeId, range), interval, visible, key, (points) =>
    setHistories((h) => ({ ...h, active: listOf(points) })),
  );
  usePoll(() => dashboard.getHistory("gateway", range), interval, visible, range, (points) =>
    setHistories((h) => ({ ...h, gateway: listOf(points) })),
  );
  usePoll(() => dashboard.getHistory("wan", range), interval, visible, range, (points) =>
    setHistories((h) => ({ ...h, wan: listOf(points) })),
  );
  usePoll(() => dashboard.getRangeScore(activeId, range), interval, visible, `${key}|${JSON.stringify(criteria)}`, (score) =>
    setRangeScore(score && typeof score.score === "number" ? score : null),
  );

  // A new target starts from its own empty history and score rather than the last target's.
  useEffect(() => {
    setHistories((h) => ({ ...h, active: [] }));
    setRangeScore(null);
  }, [activeId]);

  return {
    visible, targets, hiddenGroups, criteria, metrics, histories, rangeScore, pingMode, publicIp, geo,
    incidentCount, setIncidentCount, reload,
  };
}
