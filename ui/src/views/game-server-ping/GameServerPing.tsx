// The game-server ping view: pick a game, see each regional endpoint's latency (refreshed every
// 3 s, best first) and add an endpoint to the monitored targets. The game tiles and banners are
// drawn here from the game's name; the view uses no game's own artwork.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard, onSettingsChanged } from "../../bridge";
import type { AppSettings, ServiceTarget } from "../../bridge/types";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import {
  customTargetId, distinctAddresses, latencyBand, PING_INTERVAL_MS, sortEndpoints, tileHue, tileInitials,
  type GameInfo, type GameServerEntry,
} from "./game-servers";
import "./game-server-ping.css";
import { formatCompactMs } from "../../format/format";

export function GameServerPing({ onTargetsChanged = () => undefined }: { onTargetsChanged?: () => void }) {
  const { table } = useLanguage().dashboard;
  const [games, setGames] = useState<GameInfo[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [endpoints, setEndpoints] = useState<GameServerEntry[]>([]);
  const [results, setResults] = useState<Map<string, number | null>>(new Map());
  const [loading, setLoading] = useState(false);
  const [added, setAdded] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);

  const readAdded = () =>
    dashboard.getSettings().then(
      (settings) => {
        if (alive.current) setAdded(new Set(targetIds(settings)));
      },
      () => undefined,
    );

  useEffect(() => {
    dashboard.listGames().then(
      (list) => {
        if (!alive.current) return;
        const received = list;
        setGames(received);
        setSelected((current) => current ?? received[0]?.slug ?? null);
      },
      () => undefined,
    );
    void readAdded();
    const release = onSettingsChanged(() => void readAdded());
    return () => {
      alive.current = false;
      release();
    };
  }, []);

  useEffect(() => {
    if (selected === null) return;
    let current = true;
    setLoading(true);
    setResults(new Map());
    dashboard.listGameServers(selected).then(
      (list) => {
        if (current && alive.current) setEndpoints(list);
      },
      () => undefined,
    ).finally(() => {
      if (current && alive.current) setLoading(false);
    });
    return () => {
      current = false;
    };
  }, [selected]);

  // Rounds are not chained: the answer that arrives last wins.
  useEffect(() => {
    const addresses = distinctAddresses(endpoints);
    if (addresses.length === 0) return;
    let stopped = false;
    const round = () => {
      dashboard.pingGameServers(addresses).then(
        (answer) => {
          if (stopped) return;
          const map = new Map<string, number | null>();
          for (const item of answer) map.set(item.address, typeof item.latencyMs === "number" ? item.latencyMs : null);
          setResults(map);
        },
        () => undefined,
      );
    };
    round();
    const timer = setInterval(round, PING_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [endpoints]);

  const game = games.find((item) => item.slug === selected) ?? null;

  const toggle = async (endpoint: GameServerEntry) => {
    if (!game) return;
    const id = customTargetId(game.slug, endpoint.label);
    setBusy(id);
    try {
      const settings: AppSettings = await dashboard.getSettings();
      const current = Array.isArray(settings?.customTargets) ? settings.customTargets : [];
      const present = current.some((target) => target.id === id);
      const targets: ServiceTarget[] = present
        ? current.filter((target) => target.id !== id)
        : [...current, { id, label: `${game.name} · ${endpoint.label}`, host: endpoint.address, custom: true, group: "Games", probeMethod: "icmp" }];
      await dashboard.updateSettings({ ...settings, customTargets: targets });
      if (alive.current) setAdded(new Set(targets.map((target) => target.id)));
      onTargetsChanged();
    } catch {
      // The marks stay as they were.
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  return (
    <div class="gsp">
      {games.length === 0 ? (
        <p class="gsp-empty faint">{table.noGames}</p>
      ) : (
        <div class="gsp-games" role="listbox" aria-label={table.gameServerPing} aria-orientation="horizontal">
          {games.map((item) => (
            <button key={item.slug} type="button" role="option" aria-selected={item.slug === selected} title={item.name} aria-label={item.name}
              class={item.slug === selected ? "gsp-game gsp-game-selected" : "gsp-game"} onClick={() => setSelected(item.slug)}>
              <GameTile game={item} size={64} />
            </button>
          ))}
        </div>
      )}
      {game && !loading && (
        <>
          <div class="gsp-banner" style={{ "--gsp-hue": String(tileHue(game.slug)) }}>
            <div class="gsp-banner-name">
              <GameTile game={game} size={36} />
              <span>{game.name}</span>
            </div>
          </div>
          <p class="gsp-note faint">{table.gameNote}</p>
        </>
      )}
      <div class="gsp-list">
        {loading ? (
          <p class="faint">{table.loading}</p>
        ) : game ? (
          endpoints.length === 0 ? <p class="faint">{table.noRegions}</p> : (
            <ul>
              {sortEndpoints(endpoints, results).map((endpoint) => {
                const answered = results.has(endpoint.address);
                const latency = results.get(endpoint.address) ?? null;
                const id = customTargetId(game.slug, endpoint.label);
                const isAdded = added.has(id);
                return (
                  <li key={endpoint.id} class="gsp-row">
                    <span class="gsp-label">
                      {endpoint.label} <span class="faint">({endpoint.regionGroup.toUpperCase()})</span>
                    </span>
                    <span class={answered ? `gsp-latency toned tone-${latencyBand(latency)}` : "gsp-latency faint"} dir="ltr">
                      {!answered ? "…" : latency === null ? table.timeout : formatCompactMs(latency)}
                    </span>
                    <button type="button" class={isAdded ? "gsp-add gsp-added" : "gsp-add"} disabled={busy === id}
                      title={isAdded ? table.removeFromTargets : table.addToTargets}
                      aria-label={`${isAdded ? table.removeFromTargets : table.addToTargets}: ${endpoint.label}`}
                      aria-pressed={isAdded} onClick={() => void toggle(endpoint)}>
                      <Icon name={isAdded ? "check" : "plus"} size={13} />
                    </button>
                  </li>
                );
              })}
            </ul>
          )
        ) : games.length > 0 ? <p class="faint">{table.pickGame}</p> : null}
      </div>
    </div>
  );
}

function targetIds(settings: AppSettings | null): string[] {
  return Array.isArray(settings?.customTargets) ? settings.customTargets.map((target) => target.id) : [];
}

// A generated tile: the game's initials on a colour of its own.
function GameTile({ game, size }: { game: GameInfo; size: number }) {
  return (
    <span class="gsp-tile" style={{ width: `${size}px`, height: `${size}px`, "--gsp-hue": String(tileHue(game.slug)), fontSize: `${Math.round(size * 0.36)}px` }}
      aria-hidden="true">
      {tileInitials(game.name)}
    </span>
  );
}
