/*
 * Converts MLS structures to and from their wire form through pairs of tls_write and tls_read that
 * must handle the same fields in the same order. Where a structure has variants, a tag goes first
 * and decides which fields follow. Read errors are recorded in the Reader instead of being
 * returned, so functions test r.ok() before they branch on a value just read. Targets may be
 * partly filled after a failure, and callers must check the Reader before using them. Larger
 * messages are composed from the smaller pairs, with MlsMessage as the outer envelope.
 */
#include "mls/messages.h"

namespace mls {

void tls_write(Writer& w, const Credential& v) {
  w.u16(v.credential_type);
  // The certificate list is written only for kX509; other types are written with the identity as
  // their body.
  if (v.credential_type == credential_type::kX509) {
    tls_write(w, v.certificates);
  } else {
    w.opaque(v.identity);
  }
}

void tls_read(Reader& r, Credential& v) {
  v.credential_type = r.u16();
  if (v.credential_type == credential_type::kBasic) {
    v.identity = r.opaque();
  } else if (v.credential_type == credential_type::kX509) {
    tls_read(r, v.certificates);
  } else if (r.ok()) {
    r.fail(Error::kInvalidEnumValue);  // an unknown credential's length cannot be known
  }
}

// Writes the leaf without its signature, which tls_write appends. Field order here is wire order,
// and tls_read for LeafNode has to follow it.
void write_leaf_node_content(Writer& w, const LeafNode& v) {
  w.opaque(v.encryption_key);
  w.opaque(v.signature_key);
  tls_write(w, v.credential);
  tls_write(w, v.capabilities);
  tls_write(w, v.leaf_node_source);
  // The source decides which extra field is present: a lifetime for key packages, a parent hash
  // for commits, nothing for updates.
  switch (v.leaf_node_source) {
    case LeafNodeSource::kKeyPackage: tls_write(w, v.lifetime); break;
    case LeafNodeSource::kUpdate: break;
    case LeafNodeSource::kCommit: w.opaque(v.parent_hash); break;
  }
  tls_write(w, v.extensions);
}

void tls_write(Writer& w, const LeafNode& v) {
  write_leaf_node_content(w, v);
  w.opaque(v.signature);
}

void tls_read(Reader& r, LeafNode& v) {
  v.encryption_key = r.opaque();
  v.signature_key = r.opaque();
  tls_read(r, v.credential);
  tls_read(r, v.capabilities);
  tls_read(r, v.leaf_node_source);
  // After a failed read the source is not meaningful, so no branch may be chosen by it.
  if (!r.ok()) return;
  switch (v.leaf_node_source) {
    case LeafNodeSource::kKeyPackage: tls_read(r, v.lifetime); break;
    case LeafNodeSource::kUpdate: break;
    case LeafNodeSource::kCommit: v.parent_hash = r.opaque(); break;
  }
  tls_read(r, v.extensions);
  v.signature = r.opaque();
}

void tls_write(Writer& w, const Node& v) {
  if (const auto* leaf = std::get_if<LeafNode>(&v.value)) {
    tls_write(w, NodeType::kLeaf);
    tls_write(w, *leaf);
  } else {
    tls_write(w, NodeType::kParent);
    tls_write(w, std::get<ParentNode>(v.value));
  }
}

void tls_read(Reader& r, Node& v) {
  NodeType type{};
  tls_read(r, type);
  if (!r.ok()) return;
  if (type == NodeType::kLeaf) {
    LeafNode leaf;
    tls_read(r, leaf);
    // The value is stored even if reading the leaf failed part way; the Reader's error is what
    // tells the caller.
    v.value = std::move(leaf);
  } else {
    ParentNode parent;
    tls_read(r, parent);
    v.value = std::move(parent);
  }
}

// An external PSK is named by its id alone, any other by usage, group id and epoch. The nonce
// closes both forms.
void tls_write(Writer& w, const PreSharedKeyId& v) {
  tls_write(w, v.psktype);
  if (v.psktype == PskType::kExternal) {
    w.opaque(v.psk_id);
  } else {
    tls_write(w, v.usage);
    w.opaque(v.psk_group_id);
    w.u64(v.psk_epoch);
  }
  w.opaque(v.psk_nonce);
}

void tls_read(Reader& r, PreSharedKeyId& v) {
  tls_read(r, v.psktype);
  if (!r.ok()) return;
  if (v.psktype == PskType::kExternal) {
    v.psk_id = r.opaque();
  } else {
    tls_read(r, v.usage);
    v.psk_group_id = r.opaque();
    v.psk_epoch = r.u64();
  }
  v.psk_nonce = r.opaque();
}

// The wire type is the position in the variant plus one, so index 0 is type 1 (add) and index 2 is
// type 3 (remove). Reordering the alternatives would change the wire format.
ProposalType Proposal::type() const { return static_cast<ProposalType>(value.index() + 1); }

void tls_write(Writer& w, const Proposal& v) {
  w.u16(v.type());
  std::visit([&w](const auto& p) { tls_write(w, p); }, v.value);
}

namespace {
// Turns a runtime index into a compile-time type by trying the alternatives in turn. For type 3
// the index is 2, so I = 0 and I = 1 are passed over and the third alternative is read. An index
// beyond the last one ends the recursion without touching v or setting an error, so the caller
// must check the range first.
template <std::size_t I = 0>
void read_proposal_alternative(Reader& r, std::size_t index, Proposal& v) {
  using Variant = decltype(Proposal::value);
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index == I) {
      std::variant_alternative_t<I, Variant> p;
      tls_read(r, p);
      v.value = std::move(p);
    } else {
      read_proposal_alternative<I + 1>(r, index, v);
    }
  }
}
}  // namespace

void tls_read(Reader& r, Proposal& v) {
  const ProposalType type = r.u16();
  if (!r.ok()) return;
  constexpr std::size_t count = std::variant_size_v<decltype(Proposal::value)>;
  // Type 0 would become a huge index after the subtraction below and, like a type above count,
  // match no alternative without an error.
  if (type == 0 || type > count) return r.fail(Error::kInvalidEnumValue);
  read_proposal_alternative(r, type - 1, v);
}

void tls_write(Writer& w, const ProposalOrRef& v) {
  if (const auto* p = std::get_if<Proposal>(&v.value)) {
    // Tag 1 marks a proposal carried in full and tag 2 a reference to one; tls_read expects the
    // same numbers.
    w.u8(1);
    tls_write(w, *p);
  } else {
    w.u8(2);
    tls_write(w, std::get<ProposalRef>(v.value));
  }
}

void tls_read(Reader& r, ProposalOrRef& v) {
  const auto type = r.u8();
  if (!r.ok()) return;
  if (type == 1) {
    Proposal p;
    tls_read(r, p);
    v.value = std::move(p);
  } else if (type == 2) {
    ProposalRef ref;
    tls_read(r, ref);
    v.value = std::move(ref);
  } else {
    r.fail(Error::kInvalidEnumValue);
  }
}

void tls_write(Writer& w, const Sender& v) {
  tls_write(w, v.sender_type);
  // Other sender types have no index on the wire, so the reader must apply the same condition or
  // it would misread what follows.
  if (v.sender_type == SenderType::kMember || v.sender_type == SenderType::kExternal) w.u32(v.index);
}

void tls_read(Reader& r, Sender& v) {
  tls_read(r, v.sender_type);
  // Clearing first means a reused Sender does not keep an old index when its new type carries
  // none.
  v.index = 0;
  if (r.ok() && (v.sender_type == SenderType::kMember || v.sender_type == SenderType::kExternal))
    v.index = r.u32();
}

void write_content_body(Writer& w, const FramedContent& v) {
  // The cases follow the order of the variant's alternatives. If that order changed, std::get
  // would throw for the wrong one.
  switch (v.content.index()) {
    case 0: w.opaque(std::get<ApplicationData>(v.content).data); break;
    case 1: tls_write(w, std::get<Proposal>(v.content)); break;
    default: tls_write(w, std::get<Commit>(v.content)); break;
  }
}

// The body does not say what it is, so the caller must have read the type beforehand.
void read_content_body(Reader& r, ContentType type, FramedContent& v) {
  switch (type) {
    case ContentType::kApplication: v.content = ApplicationData{r.opaque()}; break;
    case ContentType::kProposal: {
      Proposal p;
      tls_read(r, p);
      v.content = std::move(p);
      break;
    }
    case ContentType::kCommit: {
      Commit c;
      tls_read(r, c);
      v.content = std::move(c);
      break;
    }
  }
}

void tls_write(Writer& w, const FramedContent& v) {
  w.opaque(v.group_id);
  w.u64(v.epoch);
  tls_write(w, v.sender);
  w.opaque(v.authenticated_data);
  // The type goes directly before the body because the reader needs it to choose the alternative.
  tls_write(w, v.content_type());
  write_content_body(w, v);
}

void tls_read(Reader& r, FramedContent& v) {
  v.group_id = r.opaque();
  v.epoch = r.u64();
  tls_read(r, v.sender);
  v.authenticated_data = r.opaque();
  ContentType type{};
  tls_read(r, type);
  if (!r.ok()) return;
  read_content_body(r, type, v);
}

// Only commits carry a confirmation tag. Nothing in the encoded auth data shows whether one is
// present, so the type has to come from the content.
void write_auth_data(Writer& w, const FramedContentAuthData& v, ContentType type) {
  w.opaque(v.signature);
  if (type == ContentType::kCommit) w.opaque(v.confirmation_tag);
}

void read_auth_data(Reader& r, FramedContentAuthData& v, ContentType type) {
  v.signature = r.opaque();
  // A tag left over from earlier use of v would otherwise survive reading an application message
  // or a proposal.
  v.confirmation_tag.clear();
  if (type == ContentType::kCommit) v.confirmation_tag = r.opaque();
}

void tls_write(Writer& w, const AuthenticatedContent& v) {
  tls_write(w, v.wire_format);
  tls_write(w, v.content);
  write_auth_data(w, v.auth, v.content.content_type());
}

void tls_read(Reader& r, AuthenticatedContent& v) {
  tls_read(r, v.wire_format);
  tls_read(r, v.content);
  // The content type decides whether a confirmation tag follows, so the content must have been
  // read successfully first.
  if (!r.ok()) return;
  read_auth_data(r, v.auth, v.content.content_type());
}

void tls_write(Writer& w, const PublicMessage& v) {
  tls_write(w, v.content);
  write_auth_data(w, v.auth, v.content.content_type());
  // The membership tag is present only for member senders and comes last. tls_read decides by the
  // sender it has just parsed.
  if (v.content.sender.sender_type == SenderType::kMember) w.opaque(v.membership_tag);
}

void tls_read(Reader& r, PublicMessage& v) {
  tls_read(r, v.content);
  if (!r.ok()) return;
  read_auth_data(r, v.auth, v.content.content_type());
  v.membership_tag.clear();
  if (v.content.sender.sender_type == SenderType::kMember) v.membership_tag = r.opaque();
}

void tls_write(Writer& w, const MlsMessage& v) {
  w.u16(v.version);
  tls_write(w, v.wire_format());
  std::visit([&w](const auto& m) { tls_write(w, m); }, v.message);
}

namespace {
template <class T>
void read_into(Reader& r, MlsMessage& v) {
  T m;
  tls_read(r, m);
  v.message = std::move(m);
}
}  // namespace

void tls_read(Reader& r, MlsMessage& v) {
  v.version = r.u16();
  // The version is checked before the rest is parsed, as another version could lay out the message
  // differently. If the read itself failed, its own error is kept.
  if (r.ok() && v.version != kProtocolVersionMls10) return r.fail(Error::kUnsupportedVersion);
  WireFormat format{};
  tls_read(r, format);
  if (!r.ok()) return;
  switch (format) {
    case WireFormat::kPublicMessage: read_into<PublicMessage>(r, v); break;
    case WireFormat::kPrivateMessage: read_into<PrivateMessage>(r, v); break;
    case WireFormat::kWelcome: read_into<Welcome>(r, v); break;
    case WireFormat::kGroupInfo: read_into<GroupInfo>(r, v); break;
    case WireFormat::kKeyPackage: read_into<KeyPackage>(r, v); break;
  }
}

}  // namespace mls

namespace mls {

// Reads just the version and wire format from the front of a message, so a caller can pick a path
// before parsing in full. The body is not examined: success does not mean that the message parses.
Result<WireFormat> read_wire_format(BytesView message) {
  Reader r(message);
  const std::uint16_t version = r.u16();
  if (r.ok() && version != kProtocolVersionMls10) return unexpected(Error::kUnsupportedVersion);
  WireFormat format{};
  tls_read(r, format);
  // Input too short for the header ends up here with the Reader's error, since the version test
  // above is skipped once a read has failed.
  if (!r.ok()) return unexpected(*r.error());
  return format;
}

}  // namespace mls
