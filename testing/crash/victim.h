#pragma once
// The crash harness's child: one whole client on a profile folder that outlives it, driven by its parent
// through lines on standard input and answering on standard output, until the parent kills it or it
// kills itself at a crash point it was armed with.
//
// The protocol, one line each way per command: the parent writes "<n> <verb> <args…>", the child answers
// "<n> ok <text>" or "<n> err <text>". Lines the child writes on its own begin with "!": "! started", "!
// start-failed <why>" (the profile database did not open), "! unreadable <conv> <sender>" (a message shown
// as undecryptable), "! not-delivered <conv> <id>" and "! sent <conv> <id>" (its "notDelivered" and "sent"
// events). Arguments never hold spaces. Between commands the child polls its core, as the
// shell's event forwarder does.
//
// The verbs: register USER, resume, dm PEER, channel NAME, add CONV USER, offboard CONV DEVICE,
// send CONV BODY (opens the send gate first), edit CONV BODY NEW_BODY and delete CONV BODY (of its own message
// of that body), timer CONV MS (the disappearing-message timer), history CONV (id|body pairs), has CONV ID, copies CONV ID…
// (how many of each id), twice CONV (ids and bodies stored twice), members CONV,
// epoch CONV (the stored group's epoch), integrity (the database's integrity check), export PATH,
// settle MS, reconnect, metrics, arm POINT N (kill at the Nth passage of POINT from now), fsize BYTES|none
// (the file-size limit of every later write), cut sync|write N (with the power cut's file layer: kill just
// before its Nth sync or just after its Nth write from now, power_cut.h), position STREAM (the stored
// position of a stream), unsettled (what the profile keeps still to settle: waiting messages, leaves to
// commit, commits in flight; "none" once there is nothing), quit. It writes a trace to its standard error,
// the log the parent keeps for each life: every command but "has" with its answer, the events it told, the
// messages it was shown and the crash point it died at.

namespace velnor::crash {

/// The child's main: `argv` after "--child": --url URL --dir FOLDER --key KEY [--arm POINT:N] [--as-user UID]
/// [--power-cut JOURNAL [--refuse-checkpoint-sync]] (the power cut's file layer under FOLDER, power_cut.h).
int run_victim(int argc, char** argv);

}  // namespace velnor::crash
