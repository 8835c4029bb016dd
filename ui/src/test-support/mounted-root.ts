// For view tests: before each test a recording native side and an empty element in the document
// to render into; after it, the view is removed (so that it releases what it holds) and the run
// mode reset.
import { afterEach, beforeEach } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setPlatform } from "../bridge/platform";
import { useDesktop, type FakeNative } from "./fake-native";

export interface MountedRoot {
  native(): FakeNative;
  root(): HTMLDivElement;
}

export function useMountedRoot(label = "main"): MountedRoot {
  let native: FakeNative;
  let root: HTMLDivElement;
  beforeEach(() => {
    native = useDesktop(label);
    root = document.createElement("div");
    document.body.append(root);
  });
  afterEach(() => {
    act(() => render(null, root));
    root.remove();
    setPlatform(undefined);
  });
  return { native: () => native, root: () => root };
}
