// The site list card on a long built-in list: the rows come a slice a task, group by group in the
// list's order, until every site is there.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { en } from "../../../i18n/sibling/en";
import { createStore } from "../../../state/store";
import { ListStore } from "../list-store";
import { EffectiveListProvider, SiblingProvider, type SiblingServices } from "../sibling-context";
import { SITES_PER_TASK, SiteListCard } from "./SiteListCard";

const mounted = useMountedRoot();
beforeEach(() => localStorage.clear());

const entries = ["social", "news", "video"].flatMap((category) =>
  Array.from({ length: 40 }, (_, i) => ({ site: `${category}-${i}.example`, category })));

function mount(): void {
  const services = {
    api: { starterList: () => Promise.resolve(entries) },
    lists: new ListStore(),
    runner: createStore({ busy: false }),
    table: en,
    language: "en",
  } as unknown as SiblingServices;
  act(() => render(
    <SiblingProvider value={services}>
      <EffectiveListProvider><SiteListCard active /></EffectiveListProvider>
    </SiblingProvider>,
    mounted.root(),
  ));
}

const name = (category: string) => (en.categories as Record<string, string>)[category];
const shown = () => [...mounted.root().querySelectorAll(".sibling-site-group")].map((group) => [group.getAttribute("aria-label"), group.querySelectorAll(".sibling-site-row").length]);
const sites = () => [...mounted.root().querySelectorAll(".sibling-site-row bdi")].map((name) => name.textContent);

describe("the site list card on a long list", () => {
  it("draws the first slice at once, then the next one a task, group by group, until all are there", async () => {
    expect(SITES_PER_TASK).toBe(50);
    mount();
    // The list's answer and the card's opening, without giving the slices their tasks.
    await act(async () => { await Promise.resolve(); });
    expect(shown()).toEqual([[name("social"), 40], [name("news"), 10]]);
    await act(async () => { await new Promise((done) => setTimeout(done, 0)); });
    expect(shown()).toEqual([[name("social"), 40], [name("news"), 40], [name("video"), 20]]);
    await act(settle);
    await act(settle);
    expect(shown()).toEqual([[name("social"), 40], [name("news"), 40], [name("video"), 40]]);
    expect(sites()).toEqual(entries.map((entry) => entry.site));
  });
});
