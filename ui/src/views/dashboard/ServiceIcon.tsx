// A service's icon: a game's own image, our monogram tile for the built-in services, or a globe.
// Brand logos are their owners' marks, so the built-in services get lettered tiles of our own.
import { useState } from "preact/hooks";
import { Icon } from "../../theme/icons";

const MONOGRAMS: Record<string, { letters: string; colour: string }> = {
  cloudflare: { letters: "CF", colour: "#f38020" },
  google: { letters: "G", colour: "#4c8bf5" },
  quad9: { letters: "Q9", colour: "#c0392b" },
  steam: { letters: "St", colour: "#1b2838" },
  discord: { letters: "Dc", colour: "#5865f2" },
  twitter: { letters: "X", colour: "#3a3a3c" },
  instagram: { letters: "Ig", colour: "#c13584" },
  reddit: { letters: "R", colour: "#ff4500" },
  facebook: { letters: "f", colour: "#1877f2" },
  youtube: { letters: "YT", colour: "#e62117" },
  netflix: { letters: "N", colour: "#b20710" },
  twitch: { letters: "Tw", colour: "#9146ff" },
  azure: { letters: "Az", colour: "#0078d4" },
};

// A target id of the form game__<slug>__<label> names a game server.
export function gameSlug(id: string): string | null {
  const parts = id.split("__");
  return parts.length === 3 && parts[0] === "game" ? parts[1] : null;
}

export function ServiceIcon({ id, size = 40, fill = false }: { id: string; size?: number; fill?: boolean }) {
  const slug = gameSlug(id);
  const [broken, setBroken] = useState(false);
  if (slug !== null) {
    if (broken) return <Icon name="gamepad" size={size} class="service-icon" />;
    return (
      <img
        class={fill ? "service-icon service-icon-fill" : "service-icon"}
        src={`./games/${encodeURIComponent(slug)}-icon.png`}
        width={fill ? undefined : size}
        height={fill ? undefined : size}
        alt=""
        onError={() => setBroken(true)}
      />
    );
  }
  const monogram = MONOGRAMS[id];
  if (!monogram) return <Icon name="globe" size={size} class="service-icon" />;
  return (
    <svg class="service-icon" width={size} height={size} viewBox="0 0 40 40" aria-hidden="true">
      <rect x="1" y="1" width="38" height="38" rx="9" fill={monogram.colour} />
      <rect x="1.5" y="1.5" width="37" height="37" rx="8.5" fill="none" stroke="#fff" stroke-opacity="0.15" />
      <text x="20" y="21" text-anchor="middle" dominant-baseline="middle" fill="#fff" font-size={monogram.letters.length > 1 ? 15 : 19} font-weight="700" font-family="Inter, sans-serif">
        {monogram.letters}
      </text>
    </svg>
  );
}
