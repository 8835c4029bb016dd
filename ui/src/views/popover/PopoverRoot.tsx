// The tray popover.
import { RootFrame } from "../RootFrame";

export function PopoverRoot() {
  return <RootFrame root="popover" />;
}
