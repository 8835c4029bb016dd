// Host cleaning and the duration format, until the tools frame brings its own.
export function cleanHost(text: string): string {
  const trimmed = text.trim().replace(/^https?:\/\//i, "");
  const slash = trimmed.indexOf("/");
  return slash < 0 ? trimmed : trimmed.slice(0, slash);
}

export function formatDuration(ms: number): string {
  if (ms >= 10_000) return `${(ms / 1000).toFixed(1)} s`;
  if (ms < 10) return `${ms.toFixed(1)} ms`;
  return `${Math.round(ms)} ms`;
}

import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { copyText, startToolStream, type StopStream, type StreamMessage } from "../../bridge";
import { toolsText } from "../../i18n/tools-texts";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon, type IconName } from "../../theme/icons";
import type { Tone } from "../../theme/tones";

export function RunButton({ label, icon, busy = false, disabled = false, onClick }: {
  label?: string;
  icon?: IconName;
  busy?: boolean;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button type="button" class="btn btn-primary" disabled={disabled || busy} aria-busy={busy} onClick={onClick}>
      {busy ? <Icon name="spinner" class="spin" /> : icon && <Icon name={icon} />}
      {label}
    </button>
  );
}

export function StopButton({ onClick }: { onClick: () => void }) {
  const label = (useLanguage().dashboard.table as unknown as { stop?: string }).stop ?? "Stop";
  return (
    <button type="button" class="btn tv-stop tone-bad" onClick={onClick}>
      <Icon name="stop" />
      {label}
    </button>
  );
}

export function ActionButton({ icon, children, onClick, disabled = false, bad = false, title, label }: {
  icon?: IconName;
  children: ComponentChildren;
  onClick: () => void;
  disabled?: boolean;
  bad?: boolean;
  title?: string;
  label?: string;
}) {
  return (
    <button type="button" class={bad ? "btn tv-small tone-bad" : "btn tv-small"} disabled={disabled} onClick={onClick}
      aria-label={label} title={title}>
      {icon && <Icon name={icon} size={14} />}
      {children}
    </button>
  );
}

type InputProps = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, "onInput" | "value"> & {
  value: string;
  onValue: (value: string) => void;
  onEnter?: () => void;
};

export function TextField({ value, onValue, onEnter, ...rest }: InputProps) {
  return (
    <input
      type="text"
      class="tv-text ltr"
      dir="ltr"
      value={value}
      spellcheck={false}
      autocomplete="off"
      autocapitalize="off"
      autocorrect="off"
      onInput={(event) => onValue((event.target as HTMLInputElement).value)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && onEnter) onEnter();
      }}
      {...rest}
    />
  );
}

export function LabelledField({ label, hint, children, class: className = "" }: {
  label: string;
  hint?: string;
  children: ComponentChildren;
  class?: string;
}) {
  return (
    <label class={`tv-field ${className}`}>
      <span class="tv-field-label">{label}</span>
      {children}
      {hint && <span class="tv-field-hint">{hint}</span>}
    </label>
  );
}

export function OptionChip({ active, onClick, children, disabled = false, label }: {
  active: boolean;
  onClick: () => void;
  children: ComponentChildren;
  disabled?: boolean;
  label?: string;
}) {
  return (
    <button type="button" class={active ? "tv-chip tv-chip-active" : "tv-chip"} aria-pressed={active} disabled={disabled}
      onClick={onClick} aria-label={label}>
      {children}
    </button>
  );
}

export function ResultCard({ tone, children, class: className = "" }: { tone?: Tone | null; children: ComponentChildren; class?: string }) {
  return <div class={`tv-card ${tone ? `tone-${tone} tv-card-toned` : ""} ${className}`}>{children}</div>;
}

export function SectionHeading({ children }: { children: ComponentChildren }) {
  return <h3 class="tv-heading">{children}</h3>;
}

export function Note({ children }: { children: ComponentChildren }) {
  return <p class="tv-note">{children}</p>;
}

export function ErrorLine({ children }: { children: ComponentChildren }) {
  return <p class="tv-error" role="alert">{children}</p>;
}

export function ValueRow({ label, value, tone, numeric = true }: {
  label: string;
  value: string | number | null | undefined;
  tone?: Tone | null;
  numeric?: boolean;
}) {
  if (value === null || value === undefined || value === "") return null;
  return (
    <div class="tv-row">
      <span class="tv-row-label">{label}</span>
      <span class={`tv-row-value ${tone ? `toned tone-${tone}` : ""}`} dir={numeric ? "ltr" : undefined}>{value}</span>
    </div>
  );
}

export function StatTile({ label, value, unit, tone }: { label: string; value: string; unit?: string; tone?: Tone | null }) {
  return (
    <div class="tv-tile">
      <span class="tv-tile-label">{label}</span>
      <span class={`tv-tile-value ${tone === "warn" || tone === "bad" ? `toned tone-${tone}` : ""}`} dir="ltr">
        {value}
        {unit && ` ${unit}`}
      </span>
    </div>
  );
}

export const COPIED_MS = 1_500;

export function CopyButton({ text, label }: { text: string | (() => string); label?: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    copyText(typeof text === "function" ? text() : text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => undefined,
    );
  };
  return (
    <button type="button" class="btn tv-small" onClick={copy}>
      <Icon name={copied ? "check" : "copy"} size={14} />
      {copied ? toolsText("textCopied") : (label ?? toolsText("copyAsText"))}
    </button>
  );
}

// False once the view is gone: answers that arrive later are dropped.
export function useAlive(): { readonly current: boolean } {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

// A stream tool's stream: a start counter drops messages of an earlier start; the current
// stream stops on stop and when the view goes.
export interface ToolStream {
  start(command: string, args: Record<string, unknown>, reset: () => void): void;
  stop(): void;
}

export function useToolStream(onMessage: (message: StreamMessage) => void): ToolStream {
  const counter = useRef(0);
  const stopCurrent = useRef<StopStream | null>(null);
  const handler = useRef(onMessage);
  handler.current = onMessage;
  const stream = useRef<ToolStream>({
    start(command, args, reset) {
      stopCurrent.current?.();
      const mine = ++counter.current;
      reset();
      stopCurrent.current = startToolStream(command, args, (message) => {
        if (counter.current === mine) handler.current(message);
      });
    },
    stop() {
      stopCurrent.current?.();
    },
  });
  useEffect(() => () => {
    counter.current++;
    stopCurrent.current?.();
  }, []);
  return stream.current;
}
