// Cross-check with libprotobuf over every message, in both directions of the protocol: the same values give
// the same bytes, and the bytes libprotobuf writes decode back to the same values.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "proto/client_frame.h"
#include "proto/codec.h"
#include "proto/message_lists.h"
#include "proto/schema.h"
#include "proto/stream_frame.h"
#include "proto/tests/wire_builder.h"
#include "velnor.pb.h"

namespace velnor::proto {
namespace {

namespace pb = google::protobuf;

// Fills a message with random values, copies it into the libprotobuf message of the same name
// through reflection, and compares the two encodings before decoding libprotobuf's bytes again.
// Filler and to_pb both walk schema::Fields<T>::list, so the table decides which fields are
// covered. cross_check does this for single messages and also compares the table's size with the
// descriptor's field count. check_frames and check_client_frames put each payload or request
// alternative into its frame, which takes to_pb through its oneof branch. new_message gives null
// for a name the generated pool does not know, and cross_check asserts on that first.
std::unique_ptr<pb::Message> new_message(std::string_view name) {
  const pb::Descriptor* d =
      pb::DescriptorPool::generated_pool()->FindMessageTypeByName("velnor.v1." + std::string(name));
  if (!d) return nullptr;
  return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

std::string serialize(const pb::Message& m) {
  std::string out;
  {
    // The inner block ends the coded stream before `out` is returned: its destructor gives back
    // the unused part of the buffer, and until then the string may be longer than the message.
    pb::io::StringOutputStream stream(&out);
    pb::io::CodedOutputStream coded(&stream);
    // Deterministic output sorts map entries by key. Without it their order could vary, and a byte
    // comparison of messages with maps would mean nothing.
    coded.SetSerializationDeterministic(true);
    m.SerializeToCodedStream(&coded);
  }
  return out;
}

// ---- random values, walking our tables ----

struct Filler {
  // Seeded by the caller with a value that does not change between runs, so a failing round comes
  // up again at the same place.
  std::mt19937_64 rng;
  std::string text() {
    // The fourth entry holds a two-byte and a three-byte UTF-8 character, so its length in bytes
    // (5) differs from its length in characters (2). The modulus below must match the number of
    // entries.
    static const char* pool[] = {"", "a", "dm:x", "\u00e9\u4e2d", "open:channel-with-a-longer-name"};
    return pool[rng() % 5];
  }
  template <class T>
  void fill(T& msg, int depth) {
    // The comma fold runs left to right, so random numbers are drawn in table order; reordering a
    // table changes the values its message gets.
    std::apply([&](const auto&... f) { (value(msg.*f.member, depth), ...); }, schema::Fields<T>::list);
  }
  template <class M>
  void value(M& v, int depth) {
    // The order of the branches matters: bool is also an integral type, and a vector of strings is
    // also a vector, but its elements have no field table to walk. A type that no branch matches
    // keeps its default value.
    if constexpr (std::is_same_v<M, std::string>) {
      v = text();
    } else if constexpr (std::is_same_v<M, Bytes>) {
      v.resize(rng() % 4);
      for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    } else if constexpr (std::is_same_v<M, bool>) {
      v = rng() % 2;
    } else if constexpr (std::is_integral_v<M>) {
      const std::uint64_t r = rng();
      // The low two bits pick the kind of number: 0 gives zero, 1 gives all bits set (-1, or the
      // unsigned maximum), and the rest give a number of varying size, so varints of many lengths
      // occur. For example r = 2^63 + 2 has low bits 2 and r % 60 = 10, which gives 2^53 in a
      // 64-bit field.
      v = (r & 3) == 0 ? M{} : (r & 3) == 1 ? static_cast<M>(-1) : static_cast<M>(r >> (r % 60));
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
      v.resize(rng() % 3);
      for (auto& s : v) s = text();
    } else if constexpr (codec::is_vector<M>::value) {
      // At depth 0 nested messages are left out, which ends the recursion even for a message that
      // contains itself. A start at 3 allows three levels below the top.
      v.resize(depth > 0 ? rng() % 3 : 0);
      for (auto& e : v) fill(e, depth - 1);
    } else if constexpr (codec::is_optional<M>::value) {
      if (depth > 0 && rng() % 3 != 0) fill(v.emplace(), depth - 1);
    } else if constexpr (codec::is_map<M>::value) {
      const int n = depth > 0 ? static_cast<int>(rng() % 3) : 0;
      for (int i = 0; i < n; ++i) {
        typename M::mapped_type value_of_entry{};
        if constexpr (std::is_same_v<typename M::mapped_type, std::string>) {
          value_of_entry = text();
        } else {
          fill(value_of_entry, depth - 1);
        }
        // Keys come from the small pool and can repeat; the later value then replaces the earlier
        // one, so the map may end with fewer than n entries.
        v.insert_or_assign(text(), std::move(value_of_entry));
      }
    }
  }
};

// ---- our value into a libprotobuf message, through reflection ----

template <class T>
void to_pb(const T& msg, pb::Message& out);

// Picks the reflection setter by the exact C++ type of the member. libprotobuf treats a setter
// that does not fit the field's declared type as a fatal usage error, so a table type that
// disagrees with the .proto stops the run here.
template <class M>
void set_pb(const M& v, const pb::FieldDescriptor* fd, pb::Message& out) {
  const pb::Reflection* refl = out.GetReflection();
  if constexpr (std::is_same_v<M, std::string>) {
    refl->SetString(&out, fd, v);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    refl->SetString(&out, fd, std::string(v.begin(), v.end()));
  } else if constexpr (std::is_same_v<M, bool>) {
    refl->SetBool(&out, fd, v);
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    refl->SetInt32(&out, fd, v);
  } else if constexpr (std::is_same_v<M, std::uint32_t>) {
    refl->SetUInt32(&out, fd, v);
  } else if constexpr (std::is_same_v<M, std::int64_t>) {
    refl->SetInt64(&out, fd, v);
  } else if constexpr (std::is_same_v<M, std::uint64_t>) {
    refl->SetUInt64(&out, fd, v);
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    for (const auto& s : v) refl->AddString(&out, fd, s);
  } else if constexpr (codec::is_vector<M>::value) {
    for (const auto& e : v) to_pb(e, *refl->AddMessage(&out, fd));
  } else if constexpr (codec::is_optional<M>::value) {
    // MutableMessage marks the field present even when to_pb then sets nothing in it, which keeps
    // an empty nested message distinct from an absent one.
    if (v) to_pb(*v, *refl->MutableMessage(&out, fd));
  } else if constexpr (codec::is_map<M>::value) {
    for (const auto& [key, value] : v) {
      // Reflection shows a map as a repeated field of entry messages, with the key as field 1 and
      // the value as field 2.
      pb::Message* entry = refl->AddMessage(&out, fd);
      const pb::Descriptor* ed = entry->GetDescriptor();
      entry->GetReflection()->SetString(entry, ed->FindFieldByNumber(1), key);
      if constexpr (std::is_same_v<typename M::mapped_type, std::string>) {
        entry->GetReflection()->SetString(entry, ed->FindFieldByNumber(2), value);
      } else {
        to_pb(value, *entry->GetReflection()->MutableMessage(entry, ed->FindFieldByNumber(2)));
      }
    }
  }
}

template <class T>
void to_pb(const T& msg, pb::Message& out) {
  const pb::Descriptor* d = out.GetDescriptor();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using F = std::remove_cvref_t<decltype(f)>;
              // Each field runs in its own lambda because ASSERT_NE returns from the enclosing
              // function: a failure or an empty slot ends that field only, and the fold goes on to
              // the next.
              if constexpr (codec::is_oneof<F>::value) {
                const auto& slot = msg.*f.member;
                if (!slot) return;
                slot->visit([&](const auto& alt) {
                  // A oneof has no number of its own in the message; the tag of the alternative it
                  // holds is the field number to look up.
                  const pb::FieldDescriptor* fd = d->FindFieldByNumber(static_cast<int>(slot->tag()));
                  ASSERT_NE(fd, nullptr);
                  to_pb(alt, *out.GetReflection()->MutableMessage(&out, fd));
                });
              } else {
                const pb::FieldDescriptor* fd = d->FindFieldByNumber(static_cast<int>(f.number));
                ASSERT_NE(fd, nullptr) << d->name() << " has no field " << f.number;
                // Fields are found by number, so the name check catches two fields of the same
                // type whose numbers were swapped in the table.
                EXPECT_EQ(fd->name(), f.name) << d->name();
                set_pb(msg.*f.member, fd, out);
              }
            }(),
            ...);
      },
      schema::Fields<T>::list);
}

// Encodes random values of T both ways and compares, then decodes libprotobuf's bytes with ours.
template <class T>
void cross_check(std::string_view name, int rounds) {
  auto proto = new_message(name);
  ASSERT_NE(proto, nullptr) << name;
  // to_pb sees only fields in our table, so one that exists only in the .proto would go unnoticed
  // without this count.
  EXPECT_EQ(static_cast<std::size_t>(proto->GetDescriptor()->field_count()),
            std::tuple_size_v<std::remove_cvref_t<decltype(schema::Fields<T>::list)>>)
      << name;
  Filler filler{std::mt19937_64(std::hash<std::string_view>{}(name))};
  for (int i = 0; i < rounds; ++i) {
    T value{};
    filler.fill(value, 3);
    // One libprotobuf message serves all rounds, so values from the last round must go before new
    // ones are set.
    proto->Clear();
    to_pb(value, *proto);
    const std::string theirs = serialize(*proto);
    ASSERT_EQ(testing::hex(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size())),
              testing::hex(codec::encode(value)))
        << name << " round " << i;
    T back{};
    ProtoDecodeError err;
    ASSERT_TRUE(codec::decode(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size()),
                              back, err))
        << name << ": " << err.to_string();
    EXPECT_TRUE(back == value) << name << " round " << i;
  }
}

// A failed assertion leaves cross_check for that one type only; the remaining messages are still
// checked.
TEST(Oracle, EveryServerMessage) {
#define VELNOR_CHECK(T) cross_check<T>(schema::Fields<T>::name, 20);
  VELNOR_PROTO_SERVER_MESSAGES(VELNOR_CHECK)
#undef VELNOR_CHECK
}

TEST(Oracle, EveryRequestBody) {
#define VELNOR_CHECK(T) cross_check<T>(schema::Fields<T>::name, 20);
  VELNOR_PROTO_REQUEST_BODIES(VELNOR_CHECK)
#undef VELNOR_CHECK
}

template <std::size_t... I>
void check_frames(std::index_sequence<I...>) {
  // One generator runs through all the alternatives, so the values an alternative gets depend on
  // those before it.
  Filler filler{std::mt19937_64(7)};
  (
      [&] {
        StreamFrame frame;
        frame.stream_id = "device-1";
        frame.seq = 1000 + I;
        filler.fill(frame.payload.emplace().template emplace<typename PayloadAlternative<I>::type>(), 3);
        auto proto = new_message("StreamFrame");
        // StreamFrame is walked like any other message; its payload goes through the oneof branch,
        // which sets the field of the tag held.
        to_pb(frame, *proto);
        const std::string theirs = serialize(*proto);
        const std::vector<std::uint8_t> ours = encode_stream_frame(frame);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs) << "payload ordinal " << I;
        auto back = decode_stream_frame(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size()));
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_TRUE(*back == frame) << "payload ordinal " << I;
      }(),
      ...);
}

TEST(Oracle, EveryPayloadKindInAFrame) { check_frames(std::make_index_sequence<Payload::kAlternatives>{}); }

template <std::size_t... I>
void check_client_frames(std::index_sequence<I...>) {
  Filler filler{std::mt19937_64(11)};
  (
      [&] {
        ClientFrame frame;
        filler.fill(frame.request.emplace().template emplace<typename RequestAlternative<I>::type>(), 3);
        // Uses the generated class directly, where check_frames finds its message by name in the
        // pool.
        velnor::v1::ClientFrame proto;
        to_pb(frame, proto);
        const std::vector<std::uint8_t> ours = encode_client_frame(frame);
        const std::string theirs = serialize(proto);
        // Ordinals are printed from 1 here, but from 0 in check_frames.
        EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs) << "request ordinal " << I + 1;
        auto back = decode_client_frame(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size()));
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_TRUE(*back == frame) << "request ordinal " << I + 1;
      }(),
      ...);
}

TEST(Oracle, EveryRequestInAFrame) { check_client_frames(std::make_index_sequence<Request::kAlternatives>{}); }

}  // namespace
}  // namespace velnor::proto
