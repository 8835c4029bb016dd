// The mini widget card.
import { RootFrame } from "../RootFrame";

export function WidgetRoot() {
  return <RootFrame root="widget" />;
}
