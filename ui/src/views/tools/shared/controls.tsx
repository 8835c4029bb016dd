// The small pieces every tool view is built from: buttons, fields, result cards and blocks, stat
// tiles, the sparkline and the copy-as-text button.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { copyText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon, type IconName } from "../../../theme/icons";
import type { Tone } from "../../../theme/tones";
import { sparkPieces, SPARK_WIDTH } from "./sparkline";

export function RunButton({ onClick, disabled = false, busy = false, label }: {
  onClick: () => void;
  disabled?: boolean;
  busy?: boolean;
  label?: string;
}) {
  const { table } = useLanguage().dashboard;
  return (
    <button type="button" class="btn btn-primary tool-run" onClick={onClick} disabled={disabled || busy} aria-busy={busy}>
      {busy && <Icon name="spinner" size={14} class="tool-spin" />}
      <span>{label ?? table.run}</span>
    </button>
  );
}

export function StopButton({ onClick, label }: { onClick: () => void; label?: string }) {
  const { table } = useLanguage().dashboard;
  return (
    <button type="button" class="btn tool-stop tone-bad" onClick={onClick}>
      <Icon name="square" size={12} filled />
      <span>{label ?? table.stop}</span>
    </button>
  );
}

// Run while idle, Stop while a run or stream goes on.
export function RunOrStop({ running, onRun, onStop, disabled, label }: {
  running: boolean;
  onRun: () => void;
  onStop: () => void;
  disabled?: boolean;
  label?: string;
}) {
  return running ? <StopButton onClick={onStop} /> : <RunButton onClick={onRun} disabled={disabled} label={label} />;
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
    <button type="button" class={bad ? "btn tool-action tone-bad tool-action-bad" : "btn tool-action"} onClick={onClick}
      disabled={disabled} title={title} aria-label={label}>
      {icon && <Icon name={icon} size={13} />}
      {children}
    </button>
  );
}

type InputProps = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, "onInput" | "value"> & {
  value: string;
  onValue: (value: string) => void;
  onEnter?: () => void;
};

// A single-line field that stays left-to-right in every language and is never corrected.
export function TextField({ value, onValue, onEnter, class: className = "", ...rest }: InputProps) {
  return (
    <input
      type="text"
      dir="ltr"
      spellcheck={false}
      autocomplete="off"
      autocapitalize="off"
      autocorrect="off"
      class={`tool-field ${className}`}
      value={value}
      onInput={(event) => onValue((event.target as HTMLInputElement).value)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && onEnter) onEnter();
      }}
      {...rest}
    />
  );
}

export function NumberField({ value, onValue, onEnter, class: className = "", ...rest }: InputProps) {
  return (
    <input
      type="number"
      class={`tool-number ${className}`}
      value={value}
      onInput={(event) => onValue((event.target as HTMLInputElement).value)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && onEnter) onEnter();
      }}
      {...rest}
    />
  );
}

export function ChoiceList<T extends string>({ value, onValue, options, disabled, label }: {
  value: T;
  onValue: (value: T) => void;
  options: readonly { value: T; label: string }[];
  disabled?: boolean;
  label?: string;
}) {
  return (
    <select class="tool-choice" value={value} disabled={disabled} aria-label={label}
      onChange={(event) => onValue((event.target as HTMLSelectElement).value as T)}>
      {options.map((option) => <option key={option.value} value={option.value}>{option.label}</option>)}
    </select>
  );
}

// A small muted label above its control, an optional fainter hint below.
export function LabelledField({ label, hint, children, class: className = "" }: {
  label: string;
  hint?: string;
  children: ComponentChildren;
  class?: string;
}) {
  return (
    <label class={`tool-labelled ${className}`}>
      <span class="tool-label">{label}</span>
      {children}
      {hint && <span class="tool-hint">{hint}</span>}
    </label>
  );
}

export function OptionChip({ active, onClick, children, disabled, label }: {
  active: boolean;
  onClick: () => void;
  children: ComponentChildren;
  disabled?: boolean;
  label?: string;
}) {
  return (
    <button type="button" class={active ? "tool-chip tool-chip-active" : "tool-chip"} aria-pressed={active}
      onClick={onClick} disabled={disabled} aria-label={label}>
      {children}
    </button>
  );
}

export function ResultCard({ tone, children, class: className = "" }: { tone?: Tone | null; children: ComponentChildren; class?: string }) {
  return <div class={`tool-card ${tone ? `tone-box tone-${tone}` : ""} ${className}`}>{children}</div>;
}

export function SectionHeading({ children }: { children: ComponentChildren }) {
  return <h3 class="tool-section">{children}</h3>;
}

export function Note({ children }: { children: ComponentChildren }) {
  return <p class="tool-note">{children}</p>;
}

export function ErrorLine({ children }: { children: ComponentChildren }) {
  return <p class="tool-error toned tone-bad" role="alert">{children}</p>;
}

// A label in a fixed column and a selectable value; nothing when the value is missing or empty.
export function ValueRow({ label, value, tone, numeric = true }: {
  label: string;
  value: string | number | null | undefined;
  tone?: Tone | null;
  numeric?: boolean;
}) {
  if (value === null || value === undefined || value === "") return null;
  return (
    <div class="tool-value-row">
      <span class="tool-value-label">{label}</span>
      <span class={`tool-value ${tone ? `toned tone-${tone}` : ""}`} dir={numeric ? "ltr" : undefined}>{value}</span>
    </div>
  );
}

export function StatTile({ label, value, unit, tone }: {
  label: string;
  value: string;
  unit?: string;
  tone?: Tone | null;
}) {
  const valueTone = tone === "warn" || tone === "bad" ? `toned tone-${tone}` : "";
  return (
    <div class="tool-stat">
      <span class="tool-stat-label">{label}</span>
      <span class={`tool-stat-value ${valueTone}`} dir="ltr">
        {value}
        {unit && <span class="tool-stat-unit"> {unit}</span>}
      </span>
    </div>
  );
}

export type LineTone = Tone | "muted";

export interface ResultLine {
  text: string;
  tone?: LineTone | null;
}

// A terminal-like block of lines that follows its newest line as lines are added.
export function ResultLines({ lines, maxHeight = "16rem", label }: { lines: readonly ResultLine[]; maxHeight?: string; label?: string }) {
  const box = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines.length]);
  if (lines.length === 0) return null;
  return (
    <pre class="tool-lines" dir="ltr" style={{ maxHeight }} ref={box} tabIndex={0} aria-label={label}>
      {lines.map((line, index) => (
        <div key={index} class={line.tone ? `tool-line-${line.tone}` : "tool-line"}>{line.text === "" ? "\u00a0" : line.text}</div>
      ))}
    </pre>
  );
}

export function ToolSparkline({ samples, capacity, height, colour }: {
  samples: readonly (number | null | undefined)[];
  capacity: number;
  height: number;
  colour: string;
}) {
  const pieces = sparkPieces(samples, capacity, height);
  return (
    <svg class="tool-sparkline" width="100%" height={height} viewBox={`0 0 ${SPARK_WIDTH} ${height}`} preserveAspectRatio="none" aria-hidden="true">
      {pieces.filter((piece) => piece.length > 1).map((piece, index) => (
        <polyline key={index} points={piece.map((p) => `${p.x.toFixed(2)},${p.y.toFixed(2)}`).join(" ")} fill="none"
          stroke={colour} stroke-width="1.5" vector-effect="non-scaling-stroke" stroke-linejoin="round" stroke-linecap="round" />
      ))}
    </svg>
  );
}

export const COPIED_MS = 1_500;

// Copies a fixed text, or the text a function gives at the moment of the click.
export function CopyButton({ text, label }: { text: string | (() => string); label?: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const click = () => {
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
    <button type="button" class="btn tool-action" onClick={click}>
      <Icon name={copied ? "check" : "copy"} size={13} />
      <span aria-live="polite">{copied ? toolsText("textCopied") : label ?? toolsText("copyAsText")}</span>
    </button>
  );
}
