// The product mark: a green slanted letter V with one hole, cut by a diagonal band, drawn in a
// 120 × 120 box. With effects it gets a glow, cyan and magenta offset copies, a gloss and a white
// slash along the cut.
let nextId = 0;

// The letter's outline and its hole, filled even-odd.
export const MARK_PATH =
  "M14 18 L44 18 L60 66 L76 18 L106 18 L73 106 L47 106 Z M54 96 L60 80 L66 96 Z";
// The band cut out of the letter.
export const MARK_BAND = "-10,90 130,46 130,54 -10,98";

export function ProductMark({ size = 36, effects = true, title }: { size?: number; effects?: boolean; title?: string }) {
  const id = `mark${nextId++}`;
  const small = size < 64;
  const slanted = "translate(14 0) skewX(-11)";
  const shape = (fill: string, extra: Record<string, unknown> = {}) => (
    <path d={MARK_PATH} fill-rule="evenodd" fill={fill} transform={slanted} mask={`url(#${id}-cut)`} {...extra} />
  );
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 120 120"
      role={title ? "img" : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : "true"}
      class="product-mark"
      style={{ overflow: "visible" }}
    >
      <defs>
        <linearGradient id={`${id}-fill`} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#7cffb2" />
          <stop offset="0.55" stop-color="#30d158" />
          <stop offset="1" stop-color="#0b7a33" />
        </linearGradient>
        <linearGradient id={`${id}-gloss`} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#fff" stop-opacity={small ? 0.3 : 0.55} />
          <stop offset="0.35" stop-color="#fff" stop-opacity="0" />
        </linearGradient>
        <mask id={`${id}-cut`} maskUnits="userSpaceOnUse" x="-40" y="-40" width="200" height="200">
          <rect x="-40" y="-40" width="200" height="200" fill="#fff" />
          <polygon points={MARK_BAND} fill="#000" />
        </mask>
        <filter id={`${id}-glow`} x="-30%" y="-30%" width="160%" height="160%">
          <feGaussianBlur stdDeviation={small ? 2.5 : 4} />
          <feComponentTransfer>
            <feFuncA type="linear" slope="1.1" />
          </feComponentTransfer>
        </filter>
      </defs>
      <g transform="translate(-4.5 0)">
        {effects && (
          <>
            <g filter={`url(#${id}-glow)`}>{shape(`url(#${id}-fill)`)}</g>
            <g transform={`translate(${-(small ? 2 : 3.5)} 0)`} opacity={small ? 0.5 : 0.6}>
              {shape("#00e5ff")}
            </g>
            <g transform={`translate(${small ? 2 : 3.5} 0)`} opacity={small ? 0.5 : 0.6}>
              {shape("#ff2d95")}
            </g>
          </>
        )}
        {shape(`url(#${id}-fill)`)}
        {effects && (
          <>
            {shape(`url(#${id}-gloss)`)}
            <line x1="8" y1="96" x2="112" y2="63" stroke="#fff" stroke-opacity="0.9" stroke-width={small ? 3 : 2} stroke-linecap="round" />
          </>
        )}
      </g>
    </svg>
  );
}

// The product name in the wordmark font.
export function Wordmark({ class: className = "" }: { class?: string }) {
  return <span class={`wordmark ${className}`}>VESSA</span>;
}
