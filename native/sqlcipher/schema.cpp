/*
 * Creates or updates the tables, columns and indexes of a database file on each call of
 * apply_schema. The order is fixed: tables first, since the migrations alter them, then the added
 * columns, then the indexes, some of which cover those columns, and the search tables. What is
 * already done is found from the file itself, and the table, column and index steps accept finding
 * their work done. The first error other than an existing column ends the run and goes to the
 * caller.
 */
#include "native/sqlcipher/schema.h"

#include "native/sqlcipher/message_search.h"
#include "native/sqlcipher/statement.h"

namespace velnor::native {

// IF NOT EXISTS leaves a table that is already there untouched, whatever its columns, so a column
// added only in this text never reaches an existing file; it needs an entry in kColumnMigrations
// too. Where ord is the INTEGER PRIMARY KEY it is SQLite's rowid, and an insert that omits it
// normally gets the highest present value plus one: after 1, 2 and 3 comes 4. In conversation, ord
// is an ordinary column that the insert must supply.
const char* const kSchemaScript = R"sql(
CREATE TABLE IF NOT EXISTS mls_kv (
  k BLOB PRIMARY KEY,
  v BLOB NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS message (
  conv TEXT NOT NULL,
  idx INTEGER NOT NULL,
  sender TEXT NOT NULL,
  body TEXT NOT NULL,
  id TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  sender_user TEXT NOT NULL DEFAULT '',
  reply_to TEXT,
  react_target TEXT,
  react_remove INTEGER NOT NULL DEFAULT 0,
  edit_target TEXT,
  delete_target TEXT,
  attachment TEXT,
  meeting TEXT,
  link_preview TEXT,
  system_action TEXT,
  system_actor TEXT,
  is_action INTEGER NOT NULL DEFAULT 0,
  expire_at INTEGER,
  expire_timer_ms INTEGER,
  forwarded_from TEXT,
  decorations TEXT,
  poll TEXT,
  note TEXT,
  artifact TEXT,
  reroute TEXT,
  focus TEXT,
  imported TEXT,
  unverified INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (conv, idx)
);
CREATE TABLE IF NOT EXISTS conv_expire (
  conv TEXT PRIMARY KEY,
  expire_after_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scheduled_send (
  id TEXT PRIMARY KEY,
  conv TEXT NOT NULL,
  text TEXT NOT NULL,
  reply_to TEXT NOT NULL DEFAULT '',
  send_at_ms INTEGER NOT NULL,
  created_at_ms INTEGER NOT NULL,
  recurrence_ms INTEGER
);
CREATE TABLE IF NOT EXISTS stream_cursor (
  stream TEXT PRIMARY KEY,
  seq INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS verified (
  device_id TEXT PRIMARY KEY,
  fingerprint TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS device_identity (
  device_id TEXT PRIMARY KEY,
  fingerprint TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS device_owner (
  device_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  identity_fp TEXT NOT NULL,
  attested INTEGER NOT NULL DEFAULT 0,
  revoked INTEGER NOT NULL DEFAULT 0,
  leaf_key BLOB NOT NULL DEFAULT x''
);
CREATE TABLE IF NOT EXISTS conversation (
  id TEXT PRIMARY KEY,
  ord INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS conv_meta (
  id TEXT PRIMARY KEY,
  meta TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS meta (
  k TEXT PRIMARY KEY,
  v BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS commit_in_flight (
  group_id TEXT PRIMARY KEY,
  epoch INTEGER NOT NULL,
  commit_msg BLOB NOT NULL,
  added TEXT NOT NULL,
  removed TEXT NOT NULL,
  welcome BLOB NOT NULL,
  merged INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS waiting_send (
  ord INTEGER PRIMARY KEY,
  client_tag TEXT NOT NULL UNIQUE,
  conv TEXT NOT NULL,
  message_id TEXT NOT NULL,
  content TEXT NOT NULL,
  epoch INTEGER NOT NULL,
  members TEXT NOT NULL,
  expire_at INTEGER
);
CREATE TABLE IF NOT EXISTS not_delivered (
  ord INTEGER PRIMARY KEY,
  conv TEXT NOT NULL,
  message_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  UNIQUE (conv, message_id)
);
CREATE TABLE IF NOT EXISTS early_handshake (
  ord INTEGER PRIMARY KEY,
  group_id TEXT NOT NULL,
  content_type INTEGER NOT NULL,
  payload BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_leave (
  ord INTEGER PRIMARY KEY,
  group_id TEXT NOT NULL,
  leaf INTEGER NOT NULL,
  leaf_key BLOB NOT NULL,
  device TEXT NOT NULL,
  proposed_at INTEGER NOT NULL,
  UNIQUE (group_id, leaf)
);
)sql";

// A NOT NULL column added to a table needs a non-null default, which the rows already there then
// show. On a new file the script above has made 26 of these 27 columns, so those entries are
// skipped and replaced_by alone is added from here; the next open skips all 27.
const std::array<std::string_view, 27> kColumnMigrations = {
    "ALTER TABLE message ADD COLUMN sender_user TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE message ADD COLUMN reply_to TEXT",
    "ALTER TABLE message ADD COLUMN react_target TEXT",
    "ALTER TABLE message ADD COLUMN react_remove INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE message ADD COLUMN edit_target TEXT",
    "ALTER TABLE message ADD COLUMN delete_target TEXT",
    "ALTER TABLE message ADD COLUMN attachment TEXT",
    "ALTER TABLE message ADD COLUMN meeting TEXT",
    "ALTER TABLE message ADD COLUMN link_preview TEXT",
    "ALTER TABLE message ADD COLUMN system_action TEXT",
    "ALTER TABLE message ADD COLUMN system_actor TEXT",
    "ALTER TABLE message ADD COLUMN is_action INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE message ADD COLUMN expire_at INTEGER",
    "ALTER TABLE message ADD COLUMN expire_timer_ms INTEGER",
    "ALTER TABLE message ADD COLUMN forwarded_from TEXT",
    "ALTER TABLE message ADD COLUMN decorations TEXT",
    "ALTER TABLE message ADD COLUMN poll TEXT",
    "ALTER TABLE message ADD COLUMN note TEXT",
    "ALTER TABLE message ADD COLUMN artifact TEXT",
    "ALTER TABLE message ADD COLUMN reroute TEXT",
    "ALTER TABLE message ADD COLUMN focus TEXT",
    "ALTER TABLE message ADD COLUMN imported TEXT",
    "ALTER TABLE message ADD COLUMN unverified INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE device_owner ADD COLUMN revoked INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE scheduled_send ADD COLUMN recurrence_ms INTEGER",
    "ALTER TABLE waiting_send ADD COLUMN replaced_by TEXT",
    "ALTER TABLE device_owner ADD COLUMN leaf_key BLOB NOT NULL DEFAULT x''",
};

// SQLite uses a partial index only when the query's WHERE clause implies the index's condition;
// edit_target = ?1 does, since a comparison with NULL is never true. None of these indexes is
// UNIQUE, so they accept two rows with the same conv and id.
const char* const kIndexScript = R"sql(
CREATE INDEX IF NOT EXISTS message_by_id ON message (conv, id);
CREATE INDEX IF NOT EXISTS message_edits ON message (conv, edit_target) WHERE edit_target IS NOT NULL;
CREATE INDEX IF NOT EXISTS message_reactions ON message (conv, react_target) WHERE react_target IS NOT NULL;
CREATE INDEX IF NOT EXISTS message_deletes ON message (conv, delete_target) WHERE delete_target IS NOT NULL;
CREATE INDEX IF NOT EXISTS message_expiry ON message (expire_at) WHERE expire_at IS NOT NULL;
)sql";

namespace {

// Matched against the error text because SQLite reports this case under its general error code.
constexpr std::string_view kColumnExists = "duplicate column name";

CoreResult<void> run_migration(sqlite3* db, std::string_view sql) {
  CoreResult<Statement> st = Statement::prepare(db, sql);
  if (!st) return unexpected(std::move(st).error());
  // SQLite would run the statement with an unbound parameter taken as NULL, so a stray one is made
  // an error here.
  if (st->parameter_count() != 0) return unexpected(CoreError::storage("migration statement takes parameters"));
  return st->run();
}

}  // namespace

CoreResult<void> apply_schema(sqlite3* db) {
  if (CoreResult<void> r = exec_batch(db, kSchemaScript); !r) return r;
  for (std::string_view sql : kColumnMigrations) {
    CoreResult<void> r = run_migration(db, sql);
    // Outside a transaction, the entries done before a failure stay in the file, and the next call
    // skips them.
    if (!r && r.error().text.find(kColumnExists) == std::string::npos) return r;
  }
  // Creating message_expiry before the loop would fail on a file whose message table still lacks
  // expire_at.
  if (CoreResult<void> r = exec_batch(db, kIndexScript); !r) return r;
  return exec_batch(db, kSearchSchemaScript);
}

}  // namespace velnor::native
