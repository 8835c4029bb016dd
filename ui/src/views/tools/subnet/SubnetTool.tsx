// The subnet calculator: the network an address and prefix (or mask) belong to, and its split
// into smaller subnets. The arithmetic is native.
import { useEffect, useRef, useState } from "preact/hooks";
import { expert } from "../../../bridge";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import {
  CopyButton, ErrorLine, LabelledField, Note, NumberField, ResultCard, SectionHeading, TextField, ValueRow,
} from "../shared/controls";
import {
  nextPrefix, readSplitPrefix, subnetCopyText, subnetErrorText, subnetRows, type SplitResult, type SubnetInfo,
} from "./subnet-model";

export function SubnetTool() {
  const [input, setInput] = useState("");
  const [splitText, setSplitText] = useState("");
  const [result, setResult] = useState<SubnetInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [split, setSplit] = useState<SplitResult | null>(null);
  const [splitError, setSplitError] = useState<string | null>(null);
  const typed = useRef(false);
  const alive = useRef(true);

  // Prefilled once with the computer's IPv4 network, unless the user has typed first.
  useEffect(() => {
    expert.toolLanNetwork().then(
      (network) => {
        const localIp = network?.localIp;
        if (!alive.current || typed.current || typeof localIp !== "string" || !localIp.includes(".")) return;
        setInput(`${localIp}/${String(network!.prefix)}`);
      },
      () => undefined,
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const calculate = () => {
    const text = input.trim();
    if (text === "") return;
    setSplit(null);
    setSplitError(null);
    expert.toolSubnetCalc(text).then(
      (answer) => {
        if (!alive.current) return;
        const info = answer;
        setError(null);
        setResult(info);
        setSplitText(String(nextPrefix(info)));
      },
      (failure: unknown) => {
        if (!alive.current) return;
        setResult(null);
        setError(subnetErrorText(failure));
      },
    );
  };

  const splitNow = () => {
    if (!result) return;
    const prefix = readSplitPrefix(splitText);
    if (prefix === null) {
      setSplit(null);
      setSplitError(toolsText("subnetErrSplit"));
      return;
    }
    expert.toolSubnetSplit(`${result.network}/${result.prefix}`, prefix).then(
      (answer) => {
        if (!alive.current) return;
        setSplitError(null);
        setSplit(answer);
      },
      (failure: unknown) => {
        if (!alive.current) return;
        setSplit(null);
        setSplitError(subnetErrorText(failure));
      },
    );
  };

  return (
    <div class="tool-stack subnet-tool">
      <div class="tool-row tool-row-end">
        <LabelledField label={toolsText("subnetField")} class="tool-grow">
          <TextField value={input} onEnter={calculate} placeholder={toolsText("subnetHint")}
            onValue={(value) => {
              typed.current = true;
              setInput(value);
            }} />
        </LabelledField>
        <button type="button" class="btn btn-primary" onClick={calculate} disabled={input.trim() === ""}>
          <Icon name="calculator" size={14} />
          <span>{toolsText("subnetCalc")}</span>
        </button>
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {result && (
        <>
          <ResultCard>
            <div class="tool-stack tool-stack-tight">
              {subnetRows(result).map((row) => (
                <ValueRow key={row.label} label={row.label} value={row.value} numeric={row.numeric} />
              ))}
              {result.isNetworkAddress && <Note>{toolsText("subnetIsNetworkAddr")}</Note>}
              <div>
                <CopyButton text={() => subnetCopyText(result)} />
              </div>
            </div>
          </ResultCard>
          <div class="tool-stack">
            <SectionHeading>{toolsText("subnetSplitTitle")}</SectionHeading>
            <div class="tool-row tool-row-end">
              <LabelledField label={toolsText("subnetSplitField")}>
                <NumberField value={splitText} onValue={setSplitText} onEnter={splitNow} placeholder={toolsText("subnetSplitHint")} />
              </LabelledField>
              <button type="button" class="btn tool-action" onClick={splitNow}>
                <Icon name="layers" size={13} />
                <span>{toolsText("subnetSplitBtn")}</span>
              </button>
            </div>
            {splitError && <ErrorLine>{splitError}</ErrorLine>}
            {split && (
              <>
                <p class="tool-note">
                  {split.truncated
                    ? toolsText("subnetSplitTruncated", { total: String(split.total), shown: String(split.rows.length) })
                    : toolsText("subnetSplitTotal", { count: String(split.total) })}
                </p>
                <pre class="tool-lines subnet-rows" dir="ltr" tabIndex={0}>{split.rows.join("\n")}</pre>
              </>
            )}
          </div>
        </>
      )}
    </div>
  );
}
