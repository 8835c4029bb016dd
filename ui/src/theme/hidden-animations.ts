// A view hidden with content-visibility keeps its animations, and they go on running unseen: the
// view's styles are not brought up to date while it is hidden, so no style rule can stop them.
// They are paused when the view is hidden and go on where they were when it shows again.
import type { RefObject } from "preact";
import { useLayoutEffect } from "preact/hooks";

export function useAnimationsRestWhileHidden(box: RefObject<HTMLElement>, shown: boolean): void {
  useLayoutEffect(() => {
    const element = box.current;
    if (shown || !element || typeof element.getAnimations !== "function") return;
    const paused = element.getAnimations({ subtree: true }).filter((animation) => animation.playState === "running");
    for (const animation of paused) animation.pause();
    return () => {
      for (const animation of paused) if (animation.playState === "paused") animation.play();
    };
  }, [box, shown]);
}
