// The game overlay pill.
import { RootFrame } from "../RootFrame";

export function OverlayRoot() {
  return <RootFrame root="overlay" />;
}
