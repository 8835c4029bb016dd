// Wake-on-LAN's page logic: saving a computer, the request and the message texts.
import { toolsText } from "../../../i18n/tools-texts";
import type { WolDevice } from "../../../bridge";
import type { WolRequest } from "../../../bridge";
export type { WolRequest };

export function hasTwelveHexDigits(mac: string): boolean {
  return (mac.match(/[0-9a-fA-F]/g) ?? []).length === 12;
}

export function buildRequest(mac: string, broadcast: string, port: number, secureOn: string): WolRequest {
  const blankToNull = (text: string) => (text.trim() === "" ? null : text.trim());
  return { mac: mac.trim(), broadcast: blankToNull(broadcast), port, secureOn: blankToNull(secureOn) };
}

// The list after saving: an entry with the same MAC text (ignoring case) is replaced and the new
// one goes last. Null when the MAC is not 12 hex digits.
export function saveComputer(list: WolDevice[], mac: string, name: string, broadcast: string): WolDevice[] | null {
  const trimmed = mac.trim();
  if (!hasTwelveHexDigits(trimmed)) return null;
  const entry = { name: name.trim() || trimmed, mac: trimmed, broadcast: broadcast.trim() };
  return [...list.filter((saved) => saved.mac.toLowerCase() !== trimmed.toLowerCase()), entry];
}

export function wolErrorText(code: string): string {
  switch (code) {
    case "bad_mac":
      return toolsText("wolErrMac");
    case "bad_broadcast":
      return toolsText("wolErrBroadcast");
    case "bad_secure_on":
      return toolsText("wolErrSecureOn");
    default:
      return toolsText("dyWolErrSend");
  }
}
