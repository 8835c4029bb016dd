// A short message that goes away by itself after 2.5 s.
import { useEffect, useRef, useState } from "preact/hooks";

export const FLASH_MS = 2_500;

export function useFlash(): [string | null, (text: string) => void, () => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const clear = () => {
    clearTimeout(timer.current);
    setText(null);
  };
  const flash = (next: string) => {
    clearTimeout(timer.current);
    setText(next);
    timer.current = setTimeout(() => setText(null), FLASH_MS);
  };
  return [text, flash, clear];
}
