// The dashboard's header: identity, the network line, the target selector and the buttons.
import { build } from "../../bridge/platform";
import type { NetworkGeoInfo, NetworkInterfaceInfo, ServiceTarget } from "../../bridge/types";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon, type IconName } from "../../theme/icons";
import { ProductMark, Wordmark } from "../../theme/ProductMark";

export interface HeaderActions {
  diagnose?: () => void;
  tools?: () => void;
  gamePing: () => void;
  sibling?: () => void;
  mini?: () => void;
  settings: () => void;
}

export function Header({ geo, publicIp, adapter, expert, targets, activeId, onPick, actions }: {
  geo: NetworkGeoInfo | null;
  publicIp: string | null;
  adapter: NetworkInterfaceInfo | null;
  expert: boolean;
  targets: readonly ServiceTarget[];
  activeId: string;
  onPick: (id: string) => void;
  actions: HeaderActions;
}) {
  const { table } = useLanguage().dashboard;
  const version = build().version;
  const place = geo?.city ? (geo.region ? `${geo.city}, ${geo.region}` : geo.city) : null;
  const missing = adapter !== null && noAdapterFound(adapter);
  const adapterText = adapter === null ? "" : missing ? table.noAdapter : adapter.description;
  const adapterItem = adapterText ? <li><Icon name="adapter" size={12} /><span>{adapterText}</span></li> : null;
  return (
    <header class="dash-header">
      <div class="dash-identity">
        <ProductMark size={40} />
        <div class="dash-identity-text">
          <div class="dash-title-line" dir="ltr">
            <Wordmark class="dash-wordmark" />
            <span class="dash-by">BY TAVRIN</span>
            {version && <span class="dash-version faint">v{version}</span>}
          </div>
          {/* On a narrow window the line is one row that scrolls by itself: with no adapter, that
              fact leads it, where it shows whole. */}
          <ul class="dash-info-line muted">
            {missing && adapterItem}
            {geo?.isp ? <li><Icon name="network" size={12} /><span>{geo.isp}</span></li> : null}
            {!missing && adapterItem}
            {place ? <li><Icon name="mapPin" size={12} /><span>{place}</span></li> : null}
            {expert && adapter?.localIp ? <li>{table.local} <bdi dir="ltr">{adapter.localIp}</bdi></li> : null}
            {publicIp ? <li>{table.public} <bdi dir="ltr">{publicIp}</bdi></li> : null}
          </ul>
        </div>
      </div>
      <div class="dash-actions">
        <label class="target-select">
          <span class="visually-hidden">{table.targetSelector}</span>
          <select value={activeId} onChange={(event) => onPick((event.target as HTMLSelectElement).value)}>
            <option value="wan">{table.publicWan}</option>
            {targets.map((target) => (
              <option key={target.id} value={target.id}>{target.label}</option>
            ))}
          </select>
        </label>
        <HeaderButton icon="stethoscope" label={table.diagnose} title={table.diagnoseTitle} onClick={actions.diagnose} />
        <HeaderButton icon="wrench" label={table.tools} title={table.toolsTitle} onClick={actions.tools} />
        <HeaderButton icon="gamepad" label={table.gamePing} title={table.gamePingTitle} onClick={actions.gamePing} />
        <button type="button" class="btn header-button" title={table.kestrelinTitle} aria-label="Kestrelin"
          onClick={actions.sibling} disabled={!actions.sibling}>
          <img src="./kestrelin-mark.svg" width={18} height={18} alt="" />
          <span class="header-button-text">Kestrelin</span>
        </button>
        {actions.mini && <HeaderButton icon="window" label={table.mini} title={table.miniTitle} onClick={actions.mini} />}
        <button type="button" class="btn header-button btn-icon" title={table.settings} aria-label={table.settings} onClick={actions.settings}>
          <Icon name="gear" />
        </button>
      </div>
    </header>
  );
}

// The record the native side keeps when the system has no default route: its words are fixed
// English, so the page says it in the user's language instead.
export function noAdapterFound(adapter: NetworkInterfaceInfo): boolean {
  return adapter.name === "Unknown Interface" && adapter.description === "Unable to detect network adapter";
}

// A button whose text shows from 640 pixels wide; below, its icon and accessible name remain.
// A button whose view is not part of this page yet is shown disabled.
function HeaderButton({ icon, label, title, onClick }: { icon: IconName; label: string; title: string; onClick?: () => void }) {
  return (
    <button type="button" class="btn header-button" title={title} aria-label={label} onClick={onClick} disabled={!onClick}>
      <Icon name={icon} />
      <span class="header-button-text">{label}</span>
    </button>
  );
}
