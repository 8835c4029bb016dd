// Words broken inside by the line breaking: each piece of text between two break opportunities
// (blanks, and the place after a hyphen) must lie on one line. Pieces that run over two lines come
// back, so that a test can show which.
import type { Locator } from "playwright-core";

export function brokenWords(within: Locator): Promise<string[]> {
  return within.evaluate((element) => {
    const broken: string[] = [];
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const piece of node.textContent!.matchAll(/[^\s\-\u2010\u2011]+[\-\u2010\u2011]?/g)) {
        const range = document.createRange();
        range.setStart(node, piece.index);
        range.setEnd(node, piece.index + piece[0].length);
        const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
        if (lines.size > 1) broken.push(piece[0]);
      }
    }
    return broken;
  });
}
