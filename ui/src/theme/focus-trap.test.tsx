import { render } from "preact";
import { act } from "preact/test-utils";
import { useRef, useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useFocusTrap } from "./focus-trap";

function Harness() {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  return (
    <div>
      <button id="opener" onClick={() => setOpen(true)}>open</button>
      <button id="behind">behind</button>
      {open && (
        <div ref={box} tabIndex={-1} role="dialog" aria-modal="true">
          <button id="a">a</button>
          <button id="skip" disabled>skip</button>
          <input id="b" />
          <button id="close" onClick={() => setOpen(false)}>close</button>
        </div>
      )}
    </div>
  );
}

const tab = (shift = false) => {
  const event = new KeyboardEvent("keydown", { key: "Tab", shiftKey: shift, bubbles: true, cancelable: true });
  document.activeElement!.dispatchEvent(event);
  return event.defaultPrevented;
};

describe("useFocusTrap", () => {
  let root: HTMLDivElement;
  beforeEach(() => {
    root = document.createElement("div");
    document.body.append(root);
    // jsdom lays nothing out; give every element a box so it counts as reachable.
    Element.prototype.getClientRects = () => [{}] as unknown as DOMRectList;
  });
  afterEach(() => {
    render(null, root);
    root.remove();
  });

  it("moves focus in on opening, wraps Tab at both ends and gives focus back on closing", () => {
    act(() => render(<Harness />, root));
    const opener = root.querySelector<HTMLButtonElement>("#opener")!;
    opener.focus();
    act(() => opener.click());
    expect(document.activeElement?.getAttribute("role")).toBe("dialog");
    // From the dialog itself Tab goes to the first control; the disabled one is skipped.
    expect(tab()).toBe(true);
    expect(document.activeElement?.id).toBe("a");
    root.querySelector<HTMLButtonElement>("#close")!.focus();
    expect(tab()).toBe(true);
    expect(document.activeElement?.id).toBe("a");
    expect(tab(true)).toBe(true);
    expect(document.activeElement?.id).toBe("close");
    // Between the ends the browser moves focus itself.
    root.querySelector<HTMLInputElement>("#b")!.focus();
    expect(tab()).toBe(false);
    // Focus that got outside comes back at the next Tab.
    root.querySelector<HTMLButtonElement>("#behind")!.focus();
    expect(tab()).toBe(true);
    expect(document.activeElement?.id).toBe("a");
    act(() => root.querySelector<HTMLButtonElement>("#close")!.click());
    expect(document.activeElement?.id).toBe("opener");
  });
});
