// Decoding a mix of server frames with our decoder and with libprotobuf's generated code, on the same bytes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "proto/codec.h"
#include "proto/stream_frame.h"
#include "velnor.pb.h"

namespace {

using namespace velnor::proto;

// Builds a post purely from its number, so every run measures the same bytes. Senders repeat after
// seven posts and devices after eleven, and every fifth post is a reply: of posts 0 to 49, ten
// carry reply_to.
OpenPost post(int i) {
  OpenPost p;
  p.conv = "open:general";
  p.id = "msg:" + std::to_string(100000 + i);
  p.sender_user = "user-" + std::to_string(i % 7);
  p.sender_device = "device-" + std::to_string(i % 11);
  p.text = "a message of ordinary length, with a few words in it, number " + std::to_string(i);
  p.sent_at = 1760000000000ull + i;
  p.seq = 5000 + i;
  if (i % 5 == 0) p.reply_to = "msg:99999";
  return p;
}

// Builds eleven frames: eight messages, one list and two histories. Our own encoder writes them,
// so libprotobuf can only parse them while both agree on the wire format.
std::vector<std::vector<std::uint8_t>> frames() {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < 8; ++i) {  // MLS messages with 1 KiB payloads
    MlsMessage m;
    m.group_id = "ch:0123456789abcdef0123456789abcdef";
    m.epoch = 42 + i;
    m.sender_device = "device-3";
    m.content_type = 4;
    m.payload.assign(1024, static_cast<std::uint8_t>(i));
    m.recipient_devices = {"device-1", "device-2", "device-4"};
    m.sent_at = 1760000000000 + i;
    m.sender_user = "user-3";
    m.client_tag = "tag:0123456789abcdef0123456789abcdef";
    StreamFrame f{.stream_id = "device-1", .seq = 100u + i, .payload = Payload(std::move(m))};
    out.push_back(codec::encode(f));
  }
  {  // a conversation list
    ConversationList l;
    l.self_user = "user-1";
    for (int i = 0; i < 40; ++i) {
      ConversationMeta c;
      c.id = "ch:" + std::to_string(i);
      // A remainder of zero counts as false, so 0, 3, 6 and so on up to 39 become "dm": fourteen
      // of the forty.
      c.kind = i % 3 ? "channel" : "dm";
      c.name = "channel number " + std::to_string(i);
      c.topic = "what this channel is about";
      c.member_users = {"user-1", "user-2", "user-3", "user-" + std::to_string(i)};
      c.workspace_id = "ws:default";
      c.owner_user_id = "user-2";
      c.plugin_policies = {PluginPolicy{.plugin_id = "polls", .enabled = true, .create_scope = "mods",
                                        .edit_scope = "creator"}};
      l.conversations.push_back(std::move(c));
      l.display_names["user-" + std::to_string(i)] = "Person " + std::to_string(i);
    }
    out.push_back(codec::encode(StreamFrame{.stream_id = "control", .seq = 0, .payload = Payload(std::move(l))}));
  }
  for (int page = 0; page < 2; ++page) {  // open-channel histories
    OpenHistory h;
    h.conv = "open:general";
    // Page 0 holds posts 0 to 49 and page 1 posts 50 to 99, so no post id repeats.
    for (int i = 0; i < 50; ++i) h.posts.push_back(post(page * 50 + i));
    h.has_more = true;
    out.push_back(codec::encode(StreamFrame{.stream_id = "", .seq = 0, .payload = Payload(std::move(h))}));
  }
  return out;
}

// The frames are built before the timed loop, so encoding is not measured. The result dies inside
// the loop, so freeing the decoded message is timed together with decoding it.
void BM_DecodeOurs(benchmark::State& state) {
  const auto mix = frames();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : mix) {
      auto r = decode_stream_frame(f);
      benchmark::DoNotOptimize(r);
      // Adds up over all iterations, because SetBytesProcessed takes the total of the run.
      bytes += f.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DecodeOurs);

void BM_DecodeLibprotobuf(benchmark::State& state) {
  const auto mix = frames();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : mix) {
      // A new message for each frame keeps buffers from being reused between parses, which matches
      // the fresh result in the other benchmark.
      velnor::v1::StreamFrame m;
      const bool ok = m.ParseFromArray(f.data(), static_cast<int>(f.size()));
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(m);
      bytes += f.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DecodeLibprotobuf);

}  // namespace

BENCHMARK_MAIN();
