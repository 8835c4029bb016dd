// The interface's icons: our own line drawings on a 24 × 24 grid. Icons are decoration; the
// control that carries one gives it its accessible name.
const PATHS = {
  activity: "M3 12h4l3-8 4 16 3-8h4",
  router: "M4 14h16v6H4z M7 17h.01 M11 17h.01 M8 14V9 M16 14V9 M5 6a10 10 0 0 1 14 0 M8 9a5 5 0 0 1 8 0",
  globe: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M3 12h18 M12 3c3 3 3 15 0 18 M12 3c-3 3-3 15 0 18",
  computer: "M3 4h18v12H3z M8 20h8 M12 16v4",
  gear: "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M12 2v3 M12 19v3 M4.9 4.9l2.1 2.1 M17 17l2.1 2.1 M2 12h3 M19 12h3 M4.9 19.1L7 17 M17 7l2.1-2.1",
  close: "M6 6l12 12 M18 6L6 18",
  chevronDown: "M6 9l6 6 6-6",
  download: "M12 3v12 M7 10l5 5 5-5 M4 20h16",
  arrowDown: "M12 4v16 M6 14l6 6 6-6",
  arrowUp: "M12 20V4 M6 10l6-6 6 6",
  trash: "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6",
  pin: "M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8",
  pinOff: "M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8 M3 3l18 18",
  expand: "M14 4h6v6 M20 4l-7 7 M10 20H4v-6 M4 20l7-7",
  power: "M12 3v9 M6.3 6.3a8 8 0 1 0 11.4 0",
  dashboard: "M3 3h8v10H3z M13 3h8v6h-8z M13 11h8v10h-8z M3 15h8v6H3z",
  window: "M3 5h18v14H3z M3 9h18",
  gamepad: "M6 8h12a4 4 0 0 1 4 4v1a4 4 0 0 1-7 2.6L14 15h-4l-1 .6A4 4 0 0 1 2 13v-1a4 4 0 0 1 4-4z M7 11v3 M5.5 12.5h3 M16 12h.01 M18 13.5h.01",
  stethoscope: "M6 3v6a5 5 0 0 0 10 0V3 M11 14v2a4 4 0 0 0 8 0v-2 M19 11a2 2 0 1 0 0 4a2 2 0 1 0 0-4z",
  wrench: "M14 6a4 4 0 0 0 5 5l-9 9a2 2 0 0 1-3-3l9-9a4 4 0 0 1-2-2z",
  eye: "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z",
  eyeOff: "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M3 3l18 18",
  network: "M12 3v6 M5 15v-3h14v3 M12 9v3 M3 15h4v5H3z M10 15h4v5h-4z M17 15h4v5h-4z",
  adapter: "M4 8h16v9H4z M8 17v3 M16 17v3 M7 11h2 M11 11h2 M15 11h2",
  mapPin: "M12 21s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12z M12 7a2 2 0 1 0 0 4a2 2 0 1 0 0-4z",
  list: "M8 6h13 M8 12h13 M8 18h13 M3 6h.01 M3 12h.01 M3 18h.01",
  alert: "M12 3l10 18H2z M12 10v5 M12 18h.01",
  server: "M4 4h16v7H4z M4 13h16v7H4z M8 7.5h.01 M8 16.5h.01",
  cloud: "M7 18a5 5 0 0 1-.5-10A6 6 0 0 1 18 9a4.5 4.5 0 0 1-.5 9z",
  users: "M9 11a4 4 0 1 0 0-8a4 4 0 1 0 0 8z M2 21a7 7 0 0 1 14 0 M17 3.5a4 4 0 0 1 0 7.5 M22 21a7 7 0 0 0-4-6.3",
  play: "M4 5h16v14H4z M10 9l5 3-5 3z",
  dns: "M4 6h16 M4 12h16 M4 18h10",
  layers: "M12 3l9 5-9 5-9-5z M3 13l9 5 9-5",
  route: "M6 19a2 2 0 1 0 0-4a2 2 0 1 0 0 4z M18 9a2 2 0 1 0 0-4a2 2 0 1 0 0 4z M8 17h7a3 3 0 0 0 0-6H9a3 3 0 0 1 0-6h7",
  search: "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z M15.5 15.5L21 21",
  waypoints: "M12 3a2 2 0 1 0 0 4a2 2 0 1 0 0-4z M5 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4z M19 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4z M12 17a2 2 0 1 0 0 4a2 2 0 1 0 0-4z M10.6 6.4L6.4 10.6 M13.4 6.4l4.2 4.2 M6.4 13.4l4.2 4.2 M17.6 13.4l-4.2 4.2",
  radar: "M12 3a9 9 0 1 0 9 9 M12 7a5 5 0 1 0 5 5 M12 12l7-7 M12 11a1 1 0 1 0 0 2a1 1 0 1 0 0-2z",
  calculator: "M5 3h14v18H5z M8 6h8v3H8z M8 13h.01 M12 13h.01 M16 13h.01 M8 17h.01 M12 17h.01 M16 17h.01",
  clock: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 7v5l3 2",
  gauge: "M4 17a8 8 0 1 1 16 0 M12 17l4-5 M12 16a1 1 0 1 0 0 2a1 1 0 1 0 0-2z",
  lock: "M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4",
  ruler: "M3 16L16 3l5 5L8 21z M7 12l2 2 M10 9l2 2 M13 6l2 2",
  timer: "M12 8a7 7 0 1 0 0 14a7 7 0 1 0 0-14z M12 11v4 M10 2h4 M12 2v3",
  cpu: "M7 7h10v10H7z M10 10h4v4h-4z M9 3v4 M15 3v4 M9 17v4 M15 17v4 M3 9h4 M3 15h4 M17 9h4 M17 15h4",
  sliders: "M4 6h10 M18 6h2 M16 4v4 M4 12h4 M12 12h8 M10 10v4 M4 18h12 M20 18h0 M18 16v4",
  copy: "M9 9h11v11H9z M5 15H4V4h11v1",
  check: "M5 12l5 5 9-10",
  plus: "M12 5v14 M5 12h14",
  square: "M7 7h10v10H7z",
  spinner: "M12 3a9 9 0 1 0 9 9",
  memory: "M3 7h18v10H3z M7 10v4 M11 10v4 M15 10v4 M6 17v3 M10 17v3 M14 17v3 M18 17v3",
  compare: "M8 3v18 M16 3v18 M3 8l5-5 5 5 M11 16l5 5 5-5",
  lockOpen: "M5 11h14v10H5z M8 11V7a4 4 0 0 1 7.5-2",
  ban: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M5.6 5.6l12.8 12.8",
  shieldCheck: "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M8.5 12l2.5 2.5 4.5-5",
  checkCircle: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M8 12l3 3 5-6",
  bookmarkPlus: "M6 3h12v18l-6-4-6 4z M12 7v6 M9 10h6",
  smartphone: "M7 2h10v20H7z M11 18h2",
  printer: "M7 9V3h10v6 M4 9h16v8h-3 M7 17H4 M7 14h10v7H7z",
  tv: "M3 6h18v12H3z M8 21h8 M9 2l3 4 3-4",
  speaker: "M6 3h12v18H6z M12 13a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M12 7h.01",
  hardDrive: "M3 13h18v6H3z M5 13l2-8h10l2 8 M7 16h.01 M11 16h.01",
  camera: "M3 7h4l2-3h6l2 3h4v13H3z M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z",
  helpCircle: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .8-1 1.5v.7 M12 17h.01",
  info: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 11v6 M12 7.5h.01",
  // The diagnose view's.
  sparkles: "M11 3l1.8 4.7 4.7 1.8-4.7 1.8L11 16l-1.8-4.7L4.5 9.5l4.7-1.8z M18 14l.8 2.2 2.2.8-2.2.8L18 20l-.8-2.2-2.2-.8 2.2-.8z",
  clipboard: "M9 3h6v4H9z M9 5H5v16h14V5h-4",
  refresh: "M20 11a8 8 0 0 0-14.5-4.5 M4 3v4h4 M4 13a8 8 0 0 0 14.5 4.5 M20 21v-4h-4",
  octagonAlert: "M8.2 3h7.6L21 8.2v7.6L15.8 21H8.2L3 15.8V8.2z M12 7.5v5.5 M12 16.5h.01",
  shieldAlert: "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M12 8v5 M12 16h.01",
  minus: "M6 12h12",
  circle: "M12 4a8 8 0 1 0 0 16a8 8 0 1 0 0-16z",
} as const;

export type IconName = keyof typeof PATHS;

export function iconPath(name: IconName): string {
  return PATHS[name];
}

export function Icon({ name, size = 16, class: className = "", filled = false }: {
  name: IconName;
  size?: number;
  class?: string;
  filled?: boolean;
}) {
  return (
    <svg
      class={`icon ${className}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? "currentColor" : "none"}
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}
