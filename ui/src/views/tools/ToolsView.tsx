// The tools view: a dialog over the dashboard with the tab list of the tools and each tool's
// view. Basic tools' views exist from opening to closing, expert tools' from their first showing;
// views not shown are hidden, not removed, so runs go on while another tab is shown.
import type { RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape, useExpertMode } from "../../theme/hooks";
import { Icon } from "../../theme/icons";
import { TOOL_VIEWS } from "./registry";
import { createdAtOpen, EXPERT_TOOLS, shownTool, tabsFor, toolEntry, toolTitle, BASIC_TOOLS, type ToolId } from "./tool-list";
import "./tools.css";

export function ToolsView({ open, close }: { open: boolean; close: () => void }) {
  // The selection outlives closing; it is kept while the page lives.
  const [selected, setSelected] = useState<ToolId>("ping");
  if (!open) return null;
  return <ToolsDialog close={close} selected={selected} select={setSelected} />;
}

function ToolsDialog({ close, selected, select }: { close: () => void; selected: ToolId; select: (id: ToolId) => void }) {
  const { table } = useLanguage().dashboard;
  const [expert] = useExpertMode();
  const tabs = tabsFor(expert);
  const shown = shownTool(selected, expert);
  const [created, setCreated] = useState<ReadonlySet<ToolId>>(() => new Set(BASIC_TOOLS));
  const dialog = useRef<HTMLDivElement>(null);
  const tabRefs = useRef(new Map<ToolId, HTMLButtonElement>());
  const tabList = useRef<HTMLDivElement>(null);
  const edges = useHiddenEdges(tabList, tabs.length);

  // The chosen tab scrolls into view, also when it was picked from beyond the strip's edge.
  useEffect(() => {
    tabRefs.current.get(shown)?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [shown]);

  useEscape(true, close);

  // Focus moves into the dialog when it opens, stays there, and goes back when it closes.
  useFocusTrap(dialog, true);

  // An expert tool's view is created the first time it is shown; turning expert mode off
  // removes every expert tool's view.
  useEffect(() => {
    setCreated((current) => {
      let next = new Set(current);
      if (!expert) next = new Set([...next].filter((id) => !EXPERT_TOOLS.includes(id)));
      next.add(shown);
      const same = next.size === current.size && [...next].every((id) => current.has(id));
      return same ? current : next;
    });
  }, [expert, shown]);

  const moveFocus = (event: KeyboardEvent, id: ToolId) => {
    const vertical = expert && window.matchMedia("(min-width: 40rem)").matches;
    const rtl = document.documentElement.dir === "rtl";
    const keys: Record<string, number> = vertical
      ? { ArrowDown: 1, ArrowUp: -1 }
      : { ArrowRight: rtl ? -1 : 1, ArrowLeft: rtl ? 1 : -1 };
    let target: ToolId | undefined;
    const index = tabs.indexOf(id);
    if (event.key in keys) target = tabs[(index + keys[event.key] + tabs.length) % tabs.length];
    else if (event.key === "Home") target = tabs[0];
    else if (event.key === "End") target = tabs[tabs.length - 1];
    if (!target) return;
    event.preventDefault();
    select(target);
    tabRefs.current.get(target)?.focus();
  };

  return (
    <div class="tools-view" data-expert={expert ? "1" : "0"}>
      <div class="tools-backdrop" />
      <div class={expert ? "tools-dialog tools-dialog-expert" : "tools-dialog"} role="dialog" aria-modal="true"
        aria-labelledby="tools-title" tabIndex={-1} ref={dialog}>
        <div class="tools-head">
          <h2 id="tools-title">
            <Icon name="wrench" />
            {table.advancedTools}
          </h2>
          <button type="button" class="btn btn-ghost btn-icon" aria-label={table.close} title={table.close} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        <div class="tools-body">
          <div class="tools-tabs" role="tablist" aria-orientation={expert ? "vertical" : "horizontal"} aria-labelledby="tools-title"
            ref={tabList} data-more-start={edges.start ? "1" : undefined} data-more-end={edges.end ? "1" : undefined}>
            {tabs.map((id) => {
              const entry = toolEntry(id);
              return (
                <button key={id} type="button" role="tab" id={`tool-tab-${id}`} aria-controls={`tool-panel-${id}`}
                  aria-selected={id === shown} tabIndex={id === shown ? 0 : -1} class="tools-tab" data-tool={id}
                  ref={(element) => {
                    if (element) tabRefs.current.set(id, element);
                    else tabRefs.current.delete(id);
                  }}
                  onClick={() => select(id)} onKeyDown={(event) => moveFocus(event, id)}>
                  <Icon name={entry.icon} size={14} />
                  <span>{toolTitle(entry, table)}</span>
                </button>
              );
            })}
          </div>
          <div class="tools-area">
            {[...created].filter((id) => createdAtOpen(id) || tabs.includes(id)).map((id) => {
              const View = TOOL_VIEWS[id];
              const visible = id === shown;
              return (
                <div key={id} role="tabpanel" id={`tool-panel-${id}`} aria-labelledby={`tool-tab-${id}`} hidden={!visible}
                  class="tools-panel" data-tool={id}>
                  {View ? <View active={visible} /> : null}
                </div>
              );
            })}
          </div>
        </div>
      </div>
    </div>
  );
}

// Whether a scrolling strip hides items beyond its start or its end, so that the strip can show
// that more tabs exist. Follows scrolling, resizing and a change of the item count.
function useHiddenEdges(strip: RefObject<HTMLElement>, count: number): { start: boolean; end: boolean } {
  const [edges, setEdges] = useState({ start: false, end: false });
  useEffect(() => {
    const element = strip.current;
    if (!element) return;
    const measure = () => {
      const vertical = element.scrollHeight > element.clientHeight + 1 && element.scrollWidth <= element.clientWidth + 1;
      const size = vertical ? element.clientHeight : element.clientWidth;
      const total = vertical ? element.scrollHeight : element.scrollWidth;
      // Scrolled distance from the start side; negative in right-to-left layouts.
      const offset = Math.abs(vertical ? element.scrollTop : element.scrollLeft);
      const next = { start: offset > 1, end: offset + size < total - 1 };
      setEdges((current) => (current.start === next.start && current.end === next.end ? current : next));
    };
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    // The tabs themselves too: their widths change when the text face arrives, the strip's not.
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    for (const item of Array.from(element.children)) observer?.observe(item);
    document.fonts?.addEventListener?.("loadingdone", measure);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
      document.fonts?.removeEventListener?.("loadingdone", measure);
    };
  }, [count]);
  return edges;
}
