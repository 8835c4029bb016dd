// Placeholder for the promotion card in its docked form at the bottom of the site-blocking panel.
// The promotion card replaces this file.
export function PromoDock(_props: Record<string, never>) {
  return null;
}
