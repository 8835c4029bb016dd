// A radio group of buttons, as keyboard users expect one: a single tab stop, on the chosen option
// (the first when none is chosen); the arrow keys move the choice and the focus with it (left and
// right swap in right-to-left text), Home and End go to the ends.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";

const STEPS: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

export function RadioGroup<T extends string | number>({ options, value, onValue, label, class: groupClass, optionClass, disabled, children }: {
  options: readonly T[];
  value: T;
  onValue: (value: T) => void;
  label: string;
  class: string;
  optionClass: (option: T, checked: boolean) => string;
  disabled?: boolean;
  children: (option: T) => ComponentChildren;
}) {
  const group = useRef<HTMLDivElement>(null);
  const chosen = options.indexOf(value);
  const tabStop = chosen >= 0 ? chosen : 0;

  const onKeyDown = (event: KeyboardEvent, index: number) => {
    let next: number | undefined;
    if (event.key in STEPS) {
      const mirrored = document.documentElement.dir === "rtl" && (event.key === "ArrowLeft" || event.key === "ArrowRight");
      const step = STEPS[event.key] * (mirrored ? -1 : 1);
      next = (index + step + options.length) % options.length;
    } else if (event.key === "Home") {
      next = 0;
    } else if (event.key === "End") {
      next = options.length - 1;
    }
    if (next === undefined) return;
    event.preventDefault();
    onValue(options[next]);
    (group.current?.children[next] as HTMLElement | undefined)?.focus();
  };

  return (
    <div class={groupClass} role="radiogroup" aria-label={label} ref={group}>
      {options.map((option, index) => {
        const checked = index === chosen;
        return (
          <button
            key={option}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={index === tabStop ? 0 : -1}
            class={optionClass(option, checked)}
            disabled={disabled}
            onClick={() => onValue(option)}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            {children(option)}
          </button>
        );
      })}
    </div>
  );
}
