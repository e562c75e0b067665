// Workspaces as a team meets them in the window: one made, a user invited by name and another by a link
// opened from outside, the members and channels each sees, a role given and what it then offers, a join
// request decided, and a custom emoji in a reaction the others see. Real programs against one test server,
// driven by role and accessible name (docs/desktop.md); pictures of the screens in <build>/ui/screens/.
import assert from "node:assert/strict";

import { Desktop } from "./harness/desktop.mjs";
import { eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { addMember, messageAction, openConversation, register, send, startNew } from "./harness/steps.mjs";
import { chooseFile, chooseWorkspace, chosenWorkspace, createWorkspace, row, said, selectOption, workspaceSection,
         writePng } from "./harness/workspace_steps.mjs";

const desktop = new Desktop();
const { programs: everyone, scenario } = cast(desktop, ["alice", "bob", "carol"]);
const [alice, bob, carol] = everyone;

scenario("the three register; alice makes a workspace, which the switcher shows chosen", async () => {
  await Promise.all(everyone.map((p) => register(p, p.name)));
  await createWorkspace(alice, "Acme");
  await alice.screenshot("workspace-switcher");
});

scenario("alice invites bob by name; he sees the invitation and accepts it", async () => {
  const members = await workspaceSection(alice, "Acme", "Members");
  await alice.click("button", "Invite a user", { within: members });
  const dialog = await alice.find("dialog", "Invite a user");
  await alice.fill("textbox", "Message", "Join us in Acme", { within: dialog });
  await alice.fill("searchbox", "Search users", "bob", { within: dialog });
  await alice.screenshot("invite-a-user");
  await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: dialog }) });
  await said(alice, members, "bob is invited to Acme");
  const invitations = await workspaceSection(alice, "Acme", "Invitations");
  await row(alice, invitations, "Invitations of Acme", "pending");

  await bob.click("button", { startsWith: "Invitations" }, { within: await bob.find("navigation", "Workspaces") });
  const mine = await bob.find("dialog", "Invitations");
  await row(bob, mine, "Your invitations", "Join us in Acme");
  await bob.screenshot("invitations");
  await bob.click("button", "Accept the invitation to Acme", { within: mine });
  await said(bob, mine, "You joined Acme");
  await bob.click("button", "Close", { within: mine });
  await chosenWorkspace(bob, "Acme");
  await row(alice, await workspaceSection(alice, "Acme", "Invitations"), "Invitations of Acme", "accepted");
});

scenario("alice makes an invite link; carol opens it from outside and joins", async () => {
  const invitations = await workspaceSection(alice, "Acme", "Invitations");
  await alice.click("button", "Create an invite link", { within: invitations });
  const shown = await alice.find("textbox", "New invite link", { within: invitations });
  const link = (await alice.text(shown)).trim();
  assert.match(link, /^velnor:\/\/invite\/\S+$/);
  await alice.click("button", "Copy link", { within: invitations });
  await said(alice, invitations, "The link is copied");
  await alice.screenshot("invite-links");

  await carol.openLink(link);
  const invitation = await carol.find("dialog", "Invitation");
  await carol.waitForText(invitation, (t) => t.includes("An invitation to Acme"), "the invitation does not name Acme");
  await carol.screenshot("invitation-link");
  await carol.click("button", "Join the workspace", { within: invitation });
  await carol.gone("dialog", "Invitation");
  await chosenWorkspace(carol, "Acme");
  // The link admitted one: its list says it is used up.
  await row(alice, await workspaceSection(alice, "Acme", "Invitations"), "Invite links of Acme", "1 of 1 uses");
});

scenario("the three see one another as members and the workspace's channel", async () => {
  await startNew(alice, "New channel");
  const dialog = await alice.find("dialog", "New channel");
  await alice.fill("textbox", "Channel name", "general", { within: dialog });
  await alice.click("button", "Create", { within: dialog });
  await alice.find("heading", "general");
  for (const member of ["bob", "carol"]) await addMember(alice, member);
  for (const p of everyone) {
    const members = await workspaceSection(p, "Acme", "Members");
    for (const name of ["alice", "bob", "carol"]) await row(p, members, "Members of Acme", name);
    await row(p, members, "Members of Acme", "Owner");
    const channels = await workspaceSection(p, "Acme", "Channels");
    await row(p, channels, "Channels of Acme", "general");
  }
  await bob.screenshot("workspace-channels");
  await carol.screenshot("workspace-members");
});

scenario("alice makes bob an administrator, and bob then renames the channel", async () => {
  // As a member bob is offered no rename.
  let channels = await workspaceSection(bob, "Acme", "Channels");
  await row(bob, channels, "Channels of Acme", "general");
  assert.equal((await bob.findAll("button", "Rename general", channels)).length, 0);

  const members = await workspaceSection(alice, "Acme", "Members");
  await selectOption(alice, "Role of bob", "Administrator", { within: members });
  await said(alice, members, "bob is now administrator");
  await alice.screenshot("member-roles");

  // The server tells bob; his page offers what an administrator may do.
  await bob.waitForText(await bob.find("region", "Workspace Acme"), (t) => t.includes("You are an administrator here."),
                        "bob's page does not say he is an administrator");
  channels = await workspaceSection(bob, "Acme", "Channels");
  await bob.click("button", "Rename general", { within: channels });
  const rename = await bob.find("dialog", "Rename general");
  await bob.fill("textbox", "New name", "town-square", { within: rename });
  await bob.click("button", "Rename", { within: rename });
  await said(bob, channels, "general is now town-square");
  await row(alice, await workspaceSection(alice, "Acme", "Channels"), "Channels of Acme", "town-square");
});

scenario("bob's workspace takes requests to join; carol asks and bob approves her", async () => {
  await createWorkspace(bob, "Bobs");
  const settings = await workspaceSection(bob, "Bobs", "Settings");
  await selectOption(bob, "Who may join", "Anyone may ask", { within: settings });
  await bob.click("button", "Save join rules", { within: settings });
  await said(bob, settings, "The join rules of Bobs are saved");
  await bob.screenshot("workspace-settings");

  await carol.click("button", "Join a workspace", { within: await carol.find("navigation", "Workspaces") });
  const join = await carol.find("dialog", "Join a workspace");
  await carol.fill("textbox", "Message to its administrators", "Carol here, may I?", { within: join });
  await carol.click("button", "Ask to join Bobs", { within: join });
  await said(carol, join, "You asked to join Bobs");
  await carol.screenshot("join-a-workspace");
  await carol.click("button", "Close", { within: join });

  const requests = await workspaceSection(bob, "Bobs", "Join requests");
  await row(bob, requests, "Join requests of Bobs", "Carol here, may I?");
  await bob.screenshot("join-requests");
  await bob.click("button", "Approve carol", { within: requests });
  await said(bob, requests, "carol is a member of Bobs now");
  await row(bob, requests, "Join requests of Bobs", "approved");
  // The server tells carol, whose switcher then holds Bobs beside Acme.
  await carol.find("button", { endsWith: "Bobs" }, { within: await carol.find("list", "Workspaces") });
});

scenario("a custom emoji added to the workspace is used in a reaction the others see", async () => {
  await chooseWorkspace(alice, "Acme");
  const settings = await workspaceSection(alice, "Acme", "Settings");
  await alice.fill("textbox", "Emoji name", "party", { within: settings });
  await chooseFile(alice, "Emoji image", writePng(desktop.folder, "party.png", [230, 40, 90]), { within: settings });
  await alice.click("button", "Add emoji", { within: settings });
  await said(alice, settings, ":party: is added");
  await row(alice, settings, "Custom emoji of Acme", ":party:");

  await openConversation(alice, "town-square");
  const message = await send(alice, "Acme is open for business");
  await messageAction(alice, message, "React");
  const picker = await alice.find("dialog", "React");
  await alice.screenshot("react-custom-emoji");
  await alice.click("button", "React with :party:", { within: picker });
  for (const p of [bob, carol]) {
    await chooseWorkspace(p, "Acme");
    await openConversation(p, "town-square");
    // The reaction names the emoji; drawn as its image once the workspace's emoji are read.
    await eventually(async () => {
      const reaction = await p.inMessage("alice", "Acme is open for business", "button", ":party: 1");
      return p.script((b) => !!b.querySelector("img.custom-emoji"), reaction);
    }, `${p.name} does not draw the reaction's emoji as its image`);
  }
  await carol.screenshot("custom-emoji-reaction");
});
