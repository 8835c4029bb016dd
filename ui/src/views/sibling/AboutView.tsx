// Safety & help: what the panel does and risks, accepted once before the first test.
import { Icon } from "../../theme/icons";
import { useSibling } from "./sibling-context";
import { DISPLAY_NAME } from "./runs/run-record";
import { build, makerHost } from "../../bridge/platform";

export function AboutView({ accepted, accept }: { accepted: boolean; accept: () => void }) {
  const { table } = useSibling();
  return (
    <div class="sibling-about">
      <section class="vessa-card sibling-card">
        <h2 class="sibling-card-title">
          <Icon name="shieldCheck" />
          <span>{table.about.title}</span>
        </h2>
        <ul class="sibling-about-points">
          {table.about.points.map((point) => <li key={point}>{point}</li>)}
        </ul>
        {!accepted && (
          <button type="button" class="btn btn-primary sibling-wide" onClick={accept}>
            {table.about.accept}
          </button>
        )}
      </section>
      <p class="sibling-footer faint" dir="ltr">
        {[DISPLAY_NAME, build().version].filter((part) => part).join(" ")}
        {makerHost() !== null && ` · ${makerHost()}`}
      </p>
    </div>
  );
}
