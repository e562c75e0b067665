/*
 * Lists of note files are read from JSON text by parse_note_files, and a single record by
 * read_note_file from a reader the caller owns. The list function reports the same note_bad_files
 * error for each refused row here, while the single-record function returns the detailed JSON
 * message.
 */
#include <gtest/gtest.h>

#include "core/content/record_readers.h"

namespace velnor {
namespace {

TEST(ContentRecordReaders, NoteFilesReadInOrder) {
  // Blank text counts as an empty list, and blank includes the ideographic space U+3000, which
  // JSON itself does not treat as whitespace.
  for (const char* empty : {"", " \t\n", "\xE3\x80\x80", "[]", " [ ] "}) {
    auto files = parse_note_files(empty);
    ASSERT_TRUE(files) << empty;
    EXPECT_TRUE(files->empty()) << empty;
  }
  auto files = parse_note_files(
      R"( [{"ref":"b","name":"B","mime":"m","size":0,"att":null,"extra":{"x":1}},)"
      R"(["a","A","m",18446744073709551615,{"z":[],"y":1}]] )");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  // A null att is kept as a null value and accepted, whereas a missing att is refused in the next
  // test.
  EXPECT_EQ((*files)[0], (NoteFile{"b", "B", "m", 0, json::Value()}));
  EXPECT_EQ((*files)[1].size, UINT64_MAX);
  // The input has z before y, yet the keys are written back sorted.
  EXPECT_EQ(json::to_json((*files)[1].att), R"({"y":1,"z":[]})");
}

TEST(ContentRecordReaders, NoteFilesRefused) {
  const char* cases[] = {
      R"({"ref":"a","name":"A","mime":"m","size":1,"att":{}})",            // an object, not a list
      R"([{"ref":"a","name":"A","mime":"m","size":1}])",                   // no att
      R"([{"ref":"a","name":"A","mime":"m","size":-1,"att":{}}])",
      R"([{"ref":"a","name":"A","mime":"m","size":1.5,"att":{}}])",
      R"([{"ref":"a","name":"A","mime":"m","size":1e3,"att":{}}])",
      R"([{"ref":"a","ref":"b","name":"A","mime":"m","size":1,"att":{}}])",
      R"([{"ref":null,"name":"A","mime":"m","size":1,"att":{}}])",
      R"([] [])",
      R"([],)",
      R"([1])",
  };
  for (const char* c : cases) {
    auto r = parse_note_files(c);
    ASSERT_FALSE(r) << c;
    EXPECT_EQ(core_error_text(r.error()), "note_bad_files") << c;
  }
}

TEST(ContentRecordReaders, ReadNoteFileStopsAfterTheValue) {
  // The trailing space is left for finish(), which the caller runs to check that nothing else
  // follows the record.
  json::Reader reader(R"({"ref":"a","name":"A","mime":"m","size":1,"att":{}} )", json::kRecordMaxDepth);
  auto f = read_note_file(reader);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ref, "a");
  EXPECT_TRUE(reader.finish());

  json::Reader bad(R"({"ref":"a","name":"A","mime":"m","size":"secret","att":{}})", json::kRecordMaxDepth);
  auto e = read_note_file(bad);
  ASSERT_FALSE(e);
  // The message names the type found and the type expected, but does not repeat the string from
  // the input.
  EXPECT_EQ(e.error().message, "invalid type: string, expected u64");
}

}  // namespace
}  // namespace velnor
