// The start-up splash: the mark glitches in, charges from red to green, is cut by the slash, the
// wordmark appears, and the picture splits open onto the dashboard once the first metrics have
// arrived (or after holding 6 s). With reduced motion, or without a 2D canvas, it ends at once.
import { useEffect, useRef, useState } from "preact/hooks";
import { isDesktop, windowOps } from "../../bridge";
import { MARK_BAND, MARK_PATH } from "../../theme/ProductMark";

const REST = 3.4;
const OPEN = 0.75;
const HOLD = 6;

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
const ease = (t: number) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2);

function chargeColour(t: number): string {
  const stops = [[255, 69, 58], [255, 159, 10], [48, 209, 88]];
  const scaled = clamp01(t) * 2;
  const i = Math.min(1, Math.floor(scaled));
  const f = scaled - i;
  const c = stops[i].map((v, k) => Math.round(v + (stops[i + 1][k] - v) * f));
  return `rgb(${c[0]},${c[1]},${c[2]})`;
}

export function Splash({ ready }: { ready: boolean }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [done, setDone] = useState(() => prefersReducedMotion());
  const readyRef = useRef(ready);
  readyRef.current = ready;

  useEffect(() => {
    if (done) return;
    const element = canvas.current!;
    const context = element.getContext("2d");
    if (!context) {
      setDone(true);
      return;
    }
    let frame = 0;
    let cancelled = false;
    const size = () => {
      const ratio = window.devicePixelRatio || 1;
      element.width = Math.round(window.innerWidth * ratio);
      element.height = Math.round(window.innerHeight * ratio);
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
    };
    size();
    context.fillStyle = "#0b0b0d";
    context.fillRect(0, 0, window.innerWidth, window.innerHeight);
    window.addEventListener("resize", size);

    const shape = new Path2D(MARK_PATH);
    const band = MARK_BAND.split(" ").map((pair) => pair.split(",").map(Number));
    let start = 0;
    let openAt: number | null = null;

    const drawMark = (x: number, y: number, scale: number, t: number, fillLevel: number, colour: string, cut: boolean) => {
      context.save();
      context.translate(x, y);
      context.scale(scale, scale);
      context.translate(-60 - 4.5 + 14, -60);
      context.transform(1, 0, -Math.tan((11 * Math.PI) / 180), 1, 0, 0);
      if (cut) {
        context.beginPath();
        context.rect(-200, -200, 520, 520);
        context.moveTo(band[0][0], band[0][1]);
        for (const [bx, by] of band.slice(1).reverse()) context.lineTo(bx, by);
        context.closePath();
        context.clip("evenodd");
      }
      if (t < 0.9) {
        const jitter = (1 - t / 0.9) * 6;
        context.globalAlpha = 0.6;
        context.translate(-jitter, 0);
        context.fillStyle = "#00e5ff";
        context.fill(shape, "evenodd");
        context.translate(jitter * 2, 0);
        context.fillStyle = "#ff2d95";
        context.fill(shape, "evenodd");
        context.translate(-jitter, 0);
        context.globalAlpha = 1;
      }
      context.fillStyle = "rgba(255,255,255,0.08)";
      context.fill(shape, "evenodd");
      context.save();
      context.beginPath();
      context.rect(-200, 120 - 110 * fillLevel, 520, 400);
      context.clip();
      context.shadowColor = colour;
      context.shadowBlur = 18;
      context.fillStyle = colour;
      context.fill(shape, "evenodd");
      context.restore();
      context.restore();
    };

    const paint = (now: number) => {
      if (cancelled) return;
      if (!start) start = now;
      const t = (now - start) / 1000;
      const width = window.innerWidth;
      const height = window.innerHeight;
      const side = Math.min(320, Math.max(150, Math.min(width, height) * 0.34));
      const cx = width / 2;
      const cy = height * 0.41;
      const scale = side / 120;

      if (openAt === null && t >= REST) {
        const heldFor = t - REST;
        if (readyRef.current || heldFor >= HOLD) openAt = readyRef.current && heldFor < 0.05 ? REST : t;
      }
      const opening = openAt === null ? 0 : clamp01((t - openAt) / OPEN);
      if (opening >= 1) {
        setDone(true);
        return;
      }

      const paintPicture = () => {
        context.fillStyle = "#0b0b0d";
        context.fillRect(0, 0, width, height);
        if (t < 0.9 && Math.random() < 0.3) {
          context.fillStyle = Math.random() < 0.5 ? "rgba(0,229,255,0.25)" : "rgba(255,45,149,0.25)";
          context.fillRect(cx - side * 0.6, cy - side / 2 + Math.random() * side, side * 1.2, 2 + Math.random() * 6);
        }
        const fillLevel = clamp01((t - 0.7) / 1.2);
        const idle = openAt === null && t > REST ? 0.85 + 0.15 * Math.sin(((t - REST) / 1.3) * Math.PI * 2) : 1;
        context.globalAlpha = clamp01(t / 0.3) * idle;
        drawMark(cx, cy, scale, t, fillLevel, chargeColour(fillLevel), t >= 2.0);
        context.globalAlpha = 1;
        if (t >= 1.85 && t < 2.2) {
          const sweep = clamp01((t - 1.85) / 0.35);
          context.strokeStyle = "#fff";
          context.lineWidth = 3;
          context.beginPath();
          const x0 = cx - side / 2;
          const y0 = cy + side * 0.3;
          context.moveTo(x0, y0);
          context.lineTo(x0 + side * sweep, y0 - side * 0.28 * sweep);
          context.stroke();
          context.fillStyle = `rgba(255,255,255,${0.25 * (1 - sweep)})`;
          context.fillRect(0, 0, width, height);
        }
        context.textAlign = "center";
        context.textBaseline = "middle";
        const letters = "VESSA";
        context.font = `italic 700 ${Math.round(side * 0.22)}px "Chakra Petch", "Segoe UI", sans-serif`;
        const spacing = side * 0.2;
        for (let i = 0; i < letters.length; i++) {
          const alpha = clamp01((t - 2.05 - i * 0.07) / 0.32);
          if (alpha <= 0) continue;
          context.fillStyle = `rgba(245,245,247,${alpha})`;
          context.fillText(letters[i], cx + (i - 2) * spacing, cy + side * 0.68);
        }
        const sub = clamp01((t - 2.5) / 0.45);
        if (sub > 0) {
          context.font = `600 ${Math.round(side * 0.07)}px "Chakra Petch", "Segoe UI", sans-serif`;
          context.fillStyle = `rgba(124,124,128,${sub})`;
          const gap = 16 - 10 * sub;
          const text = "BY TAVRIN";
          const total = [...text].reduce((sum, ch) => sum + context.measureText(ch).width + gap, -gap);
          let x = cx - total / 2;
          context.textAlign = "left";
          for (const ch of text) {
            context.fillText(ch, x, cy + side * 0.88);
            x += context.measureText(ch).width + gap;
          }
        }
      };

      if (opening > 0) {
        // Split along the slash line and slide the halves apart, perpendicular to it.
        const distance = ease(opening) * 0.75 * Math.hypot(width, height);
        const angle = Math.atan2(-0.28, 1);
        const nx = -Math.sin(angle);
        const ny = Math.cos(angle);
        const y0 = cy + side * 0.3;
        context.clearRect(0, 0, width, height);
        for (const sign of [-1, 1]) {
          context.save();
          context.translate(nx * distance * sign, ny * distance * sign);
          context.beginPath();
          const far = width + height;
          context.moveTo(cx - far, y0 + far * 0.28);
          context.lineTo(cx + far, y0 - far * 0.28);
          context.lineTo(cx + far, y0 - far * 0.28 + sign * far * 2);
          context.lineTo(cx - far, y0 + far * 0.28 + sign * far * 2);
          context.closePath();
          context.clip();
          paintPicture();
          context.restore();
        }
      } else {
        paintPicture();
      }
      frame = requestAnimationFrame(paint);
    };

    const begin = async () => {
      const fonts = document.fonts
        ? Promise.all([document.fonts.load('italic 700 20px "Chakra Petch"'), document.fonts.load('600 20px "Chakra Petch"')])
        : Promise.resolve();
      await Promise.race([fonts.catch(() => undefined), new Promise((resolve) => setTimeout(resolve, 800))]);
      if (!cancelled) frame = requestAnimationFrame(paint);
    };

    let releaseFocus = () => undefined as void;
    if (isDesktop()) {
      let started = false;
      const startOnce = () => {
        if (started) return;
        started = true;
        releaseFocus();
        void begin();
      };
      releaseFocus = windowOps.onFocusChanged((focused) => focused && startOnce());
      windowOps.isVisible().then((visible) => visible && startOnce(), () => startOnce());
    } else {
      void begin();
    }

    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      releaseFocus();
      window.removeEventListener("resize", size);
    };
  }, [done]);

  if (done) return null;
  return <canvas ref={canvas} class="splash" aria-hidden="true" />;
}
