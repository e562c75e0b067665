// The window's accessibility, checked inside the real page with axe-core (pinned in package.json). The
// page's Content-Security-Policy lets in only the bundle's own scripts, so axe-core goes in the way the
// harness's other in-page functions do: as WebDriver's execute script, once per page. It runs the rules of
// WCAG 2.1 levels A and AA over the whole document, and any violation fails the step that asked.
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/// The rule sets run: WCAG 2.0 and 2.1, levels A and AA.
export const kWcagTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Runs in the page: axe-core over the document with the rules of `tags`; the violations, each with its
// rule, impact, help text and the elements it found (their selectors and what is wrong with each).
async function runAxeInPage(tags) {
  const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
  return result.violations.map((v) => ({
    id: v.id,
    impact: v.impact,
    help: v.help,
    nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })),
  }));
}

/// One violation as a line of a failure's text.
function describe(violation) {
  const nodes = violation.nodes.slice(0, 5).map((n) => `    ${n.target}: ${(n.summary || "").replace(/\s+/g, " ")}`);
  const more = violation.nodes.length > 5 ? [`    … and ${violation.nodes.length - 5} more`] : [];
  return [`  ${violation.id} (${violation.impact}): ${violation.help}`, ...nodes, ...more].join("\n");
}

/// Runs axe-core in `program`'s page as it is now; fails, naming every violation, when WCAG 2.1 A or AA
/// finds any. `what` names the screen in the failure and in the steps log.
export async function checkAccessibility(program, what) {
  program.step(`accessibility ${what}`);
  const present = await program.script(() => typeof window.axe === "object");
  if (!present) await program.session.executeScript(`${axeSource}\nreturn true;`);
  const violations = await program.script(runAxeInPage, kWcagTags);
  if (violations.length) {
    const text = violations.map(describe).join("\n");
    program.step(`accessibility ${what}: ${violations.length} violation(s)\n${text}`);
    throw new Error(`${program.name}, screen "${what}": WCAG 2.1 A/AA violations:\n${text}`);
  }
  program.step("accessibility checked");
}
