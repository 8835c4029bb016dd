// False once the view is gone: answers that arrive later are dropped.
import { useEffect, useRef } from "preact/hooks";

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
