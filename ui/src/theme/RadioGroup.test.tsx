import { afterEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { RadioGroup } from "./RadioGroup";

afterEach(() => {
  document.body.innerHTML = "";
  document.documentElement.dir = "ltr";
});

function Sizes({ start, disabled = false }: { start: number; disabled?: boolean }) {
  const [size, setSize] = useState(start);
  return (
    <RadioGroup options={[10, 25, 50, 90]} value={size} onValue={setSize} label="Size" class="sizes" disabled={disabled}
      optionClass={(_, on) => (on ? "segment on" : "segment")}>
      {(option) => `${option} MB`}
    </RadioGroup>
  );
}

function mount(start: number, disabled = false) {
  const root = document.createElement("div");
  document.body.append(root);
  act(() => render(<Sizes start={start} disabled={disabled} />, root));
  const radios = () => [...root.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
  const checked = () => radios().find((radio) => radio.getAttribute("aria-checked") === "true")?.textContent ?? null;
  const stops = () => radios().filter((radio) => radio.tabIndex === 0).map((radio) => radio.textContent);
  const key = (name: string) => act(() => {
    (document.activeElement as HTMLElement).dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
  });
  return { root, radios, checked, stops, key };
}

describe("a radio group of buttons", () => {
  it("is one tab stop on the chosen option, and the keys move the choice and the focus", () => {
    const group = mount(25);
    expect(group.root.querySelector('[role="radiogroup"]')?.getAttribute("aria-label")).toBe("Size");
    expect(group.stops()).toEqual(["25 MB"]);
    act(() => group.radios()[1].focus());
    const steps: [string, string][] = [
      ["ArrowRight", "50 MB"], ["ArrowDown", "90 MB"], ["ArrowRight", "10 MB"], ["ArrowLeft", "90 MB"],
      ["ArrowUp", "50 MB"], ["Home", "10 MB"], ["End", "90 MB"],
    ];
    for (const [name, expected] of steps) {
      group.key(name);
      expect([name, group.checked(), document.activeElement?.textContent]).toEqual([name, expected, expected]);
      expect(group.stops()).toEqual([expected]);
    }
    expect(group.radios().map((radio) => radio.className)).toEqual(["segment", "segment", "segment", "segment on"]);
    // Other keys are the page's.
    group.key("Enter");
    expect(group.checked()).toBe("90 MB");
  });

  it("swaps left and right in right-to-left text, not up and down", () => {
    document.documentElement.dir = "rtl";
    const group = mount(25);
    act(() => group.radios()[1].focus());
    group.key("ArrowLeft");
    expect(group.checked()).toBe("50 MB");
    group.key("ArrowRight");
    group.key("ArrowRight");
    expect(group.checked()).toBe("10 MB");
    group.key("ArrowDown");
    expect(group.checked()).toBe("25 MB");
  });

  it("keeps a tab stop on the first option when the value is none of them, and a click chooses", () => {
    const group = mount(33);
    expect(group.checked()).toBeNull();
    expect(group.stops()).toEqual(["10 MB"]);
    act(() => group.radios()[2].click());
    expect(group.checked()).toBe("50 MB");
  });

  it("disables every option while disabled", () => {
    const group = mount(25, true);
    expect(group.radios().every((radio) => radio.disabled)).toBe(true);
  });
});
