// The page's store: readers told once per real change, a reader joining while others are told,
// and views redrawn only when the part they pick changes.
import { describe, expect, it } from "vitest";
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { createStore, useStore } from "./store";

describe("createStore", () => {
  it("tells readers of a different value only, and stops after unsubscribing", () => {
    const store = createStore({ count: 0 });
    let told = 0;
    const stop = store.subscribe(() => told++);
    store.set(store.get());
    store.update((value) => value);
    expect(told).toBe(0);
    store.update((value) => ({ count: value.count + 1 }));
    expect([told, store.get().count]).toEqual([1, 1]);
    stop();
    store.set({ count: 2 });
    expect(told).toBe(1);
  });

  it("tells a reader added while others are told only of later changes", () => {
    const store = createStore(0);
    const heard: number[] = [];
    const stopFirst = store.subscribe(() => {
      stopFirst();
      store.subscribe(() => heard.push(store.get()));
    });
    store.set(1);
    store.set(2);
    expect(heard).toEqual([2]);
  });
});

describe("useStore", () => {
  it("redraws a view when its picked part changes and not for other changes", () => {
    const store = createStore({ busy: false, results: 0 });
    let draws = 0;
    const View = () => {
      draws++;
      return h("p", null, useStore(store, (value) => value.busy) ? "busy" : "idle");
    };
    const root = document.createElement("div");
    act(() => render(h(View, null), root));
    const before = draws;
    act(() => store.update((value) => ({ ...value, results: 1 })));
    expect(draws).toBe(before);
    act(() => store.update((value) => ({ ...value, busy: true })));
    expect(root.textContent).toBe("busy");
    act(() => render(null, root));
  });

  it("shows a change made between the first draw and the subscription", () => {
    const store = createStore("before");
    const View = () => {
      const value = useStore(store);
      if (value === "before") store.set("after");
      return h("p", null, value);
    };
    const root = document.createElement("div");
    act(() => render(h(View, null), root));
    expect(root.textContent).toBe("after");
    act(() => render(null, root));
  });
});
