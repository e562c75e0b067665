#pragma once
// The MLS structures (RFC 9420) with their wire encoding. Each struct carries the RFC's definition above it;
// plain structs list their fields once with MLS_TLS_FIELDS, and those with a select have tls_write/tls_read
// of their own in messages.cpp. Decoding refuses tags this library does not define where the RFC's select
// leaves no way to skip them; open registries (extension, proposal and credential types in capabilities,
// extension types in extension lists) are plain numbers and keep unknown and GREASE values.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "mls/bytes.h"
#include "mls/codec.h"
#include "mls/hpke.h"

namespace mls {

// Stored and sent on the wire: never renumber these.
enum class WireFormat : std::uint16_t {
  kPublicMessage = 1,
  kPrivateMessage = 2,
  kWelcome = 3,
  kGroupInfo = 4,
  kKeyPackage = 5,
};
constexpr bool tls_valid(WireFormat v) { return v >= WireFormat::kPublicMessage && v <= WireFormat::kKeyPackage; }

enum class ContentType : std::uint8_t { kApplication = 1, kProposal = 2, kCommit = 3 };
constexpr bool tls_valid(ContentType v) { return v >= ContentType::kApplication && v <= ContentType::kCommit; }

enum class SenderType : std::uint8_t { kMember = 1, kExternal = 2, kNewMemberProposal = 3, kNewMemberCommit = 4 };
constexpr bool tls_valid(SenderType v) { return v >= SenderType::kMember && v <= SenderType::kNewMemberCommit; }

enum class LeafNodeSource : std::uint8_t { kKeyPackage = 1, kUpdate = 2, kCommit = 3 };
constexpr bool tls_valid(LeafNodeSource v) { return v >= LeafNodeSource::kKeyPackage && v <= LeafNodeSource::kCommit; }

enum class NodeType : std::uint8_t { kLeaf = 1, kParent = 2 };
constexpr bool tls_valid(NodeType v) { return v == NodeType::kLeaf || v == NodeType::kParent; }

enum class PskType : std::uint8_t { kExternal = 1, kResumption = 2 };
constexpr bool tls_valid(PskType v) { return v == PskType::kExternal || v == PskType::kResumption; }

enum class ResumptionPskUsage : std::uint8_t { kApplication = 1, kReinit = 2, kBranch = 3 };
constexpr bool tls_valid(ResumptionPskUsage v) {
  return v >= ResumptionPskUsage::kApplication && v <= ResumptionPskUsage::kBranch;
}

// Open registries.
using CredentialType = std::uint16_t;
using ProposalType = std::uint16_t;
using ExtensionType = std::uint16_t;

namespace credential_type {
inline constexpr CredentialType kBasic = 1;
inline constexpr CredentialType kX509 = 2;
}  // namespace credential_type

namespace proposal_type {
inline constexpr ProposalType kAdd = 1;
inline constexpr ProposalType kUpdate = 2;
inline constexpr ProposalType kRemove = 3;
inline constexpr ProposalType kPsk = 4;
inline constexpr ProposalType kReinit = 5;
inline constexpr ProposalType kExternalInit = 6;
inline constexpr ProposalType kGroupContextExtensions = 7;
}  // namespace proposal_type

namespace extension_type {
inline constexpr ExtensionType kApplicationId = 1;
inline constexpr ExtensionType kRatchetTree = 2;
inline constexpr ExtensionType kRequiredCapabilities = 3;
inline constexpr ExtensionType kExternalPub = 4;
inline constexpr ExtensionType kExternalSenders = 5;
}  // namespace extension_type

// struct { ExtensionType extension_type; opaque extension_data<V>; } Extension;
struct Extension {
  ExtensionType extension_type = 0;
  Bytes extension_data;
  MLS_TLS_FIELDS(extension_type, extension_data)
  bool operator==(const Extension&) const = default;
};

// struct { opaque cert_data<V>; } Certificate;
struct Certificate {
  Bytes cert_data;
  MLS_TLS_FIELDS(cert_data)
  bool operator==(const Certificate&) const = default;
};

// struct {
//     CredentialType credential_type;
//     select (Credential.credential_type) {
//         case basic: opaque identity<V>;
//         case x509:  Certificate certificates<V>;
//     };
// } Credential;
struct Credential {
  CredentialType credential_type = credential_type::kBasic;
  Bytes identity;                         // basic
  std::vector<Certificate> certificates;  // x509
  static Credential basic(Bytes identity) { return {credential_type::kBasic, std::move(identity), {}}; }
  bool operator==(const Credential&) const = default;
};
void tls_write(Writer& w, const Credential& v);
void tls_read(Reader& r, Credential& v);

// struct {
//     ProtocolVersion versions<V>;
//     CipherSuite cipher_suites<V>;
//     ExtensionType extensions<V>;
//     ProposalType proposals<V>;
//     CredentialType credentials<V>;
// } Capabilities;
struct Capabilities {
  std::vector<std::uint16_t> versions;
  std::vector<std::uint16_t> cipher_suites;
  std::vector<ExtensionType> extensions;
  std::vector<ProposalType> proposals;
  std::vector<CredentialType> credentials;
  MLS_TLS_FIELDS(versions, cipher_suites, extensions, proposals, credentials)
  bool operator==(const Capabilities&) const = default;
};

// struct { ExtensionType extension_types<V>; ProposalType proposal_types<V>; CredentialType credential_types<V>; }
//   RequiredCapabilities;  (the data of a group context's required_capabilities extension)
struct RequiredCapabilities {
  std::vector<ExtensionType> extension_types;
  std::vector<ProposalType> proposal_types;
  std::vector<CredentialType> credential_types;
  MLS_TLS_FIELDS(extension_types, proposal_types, credential_types)
  bool operator==(const RequiredCapabilities&) const = default;
};

// struct { uint64 not_before; uint64 not_after; } Lifetime;
struct Lifetime {
  std::uint64_t not_before = 0;
  std::uint64_t not_after = 0;
  MLS_TLS_FIELDS(not_before, not_after)
  bool operator==(const Lifetime&) const = default;
};

// struct {
//     HPKEPublicKey encryption_key;
//     SignaturePublicKey signature_key;
//     Credential credential;
//     Capabilities capabilities;
//     LeafNodeSource leaf_node_source;
//     select (LeafNode.leaf_node_source) {
//         case key_package: Lifetime lifetime;
//         case update:      struct{};
//         case commit:      opaque parent_hash<V>;
//     };
//     Extension extensions<V>;
//     /* SignWithLabel(., "LeafNodeTBS", LeafNodeTBS) */
//     opaque signature<V>;
// } LeafNode;
struct LeafNode {
  Bytes encryption_key;
  Bytes signature_key;
  Credential credential;
  Capabilities capabilities;
  LeafNodeSource leaf_node_source = LeafNodeSource::kKeyPackage;
  Lifetime lifetime;  // key_package
  Bytes parent_hash;  // commit
  std::vector<Extension> extensions;
  Bytes signature;
  bool operator==(const LeafNode&) const = default;
};
void tls_write(Writer& w, const LeafNode& v);
void tls_read(Reader& r, LeafNode& v);
/// The fields of a LeafNode before its signature, the common part of LeafNodeTBS.
void write_leaf_node_content(Writer& w, const LeafNode& v);

// struct {
//     ProtocolVersion version;
//     CipherSuite cipher_suite;
//     HPKEPublicKey init_key;
//     LeafNode leaf_node;
//     Extension extensions<V>;
//     /* SignWithLabel(., "KeyPackageTBS", KeyPackageTBS) */
//     opaque signature<V>;
// } KeyPackage;
struct KeyPackage {
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = kCipherSuite;
  Bytes init_key;
  LeafNode leaf_node;
  std::vector<Extension> extensions;
  Bytes signature;
  MLS_TLS_FIELDS(version, cipher_suite, init_key, leaf_node, extensions, signature)
  bool operator==(const KeyPackage&) const = default;
};

// struct {
//     HPKEPublicKey encryption_key;
//     opaque parent_hash<V>;
//     uint32 unmerged_leaves<V>;
// } ParentNode;
struct ParentNode {
  Bytes encryption_key;
  Bytes parent_hash;
  std::vector<std::uint32_t> unmerged_leaves;
  MLS_TLS_FIELDS(encryption_key, parent_hash, unmerged_leaves)
  bool operator==(const ParentNode&) const = default;
};

// struct {
//     NodeType node_type;
//     select (Node.node_type) {
//         case leaf:   LeafNode leaf_node;
//         case parent: ParentNode parent_node;
//     };
// } Node;
struct Node {
  std::variant<LeafNode, ParentNode> value;
  bool operator==(const Node&) const = default;
};
void tls_write(Writer& w, const Node& v);
void tls_read(Reader& r, Node& v);

// optional<Node> ratchet_tree<V>;
using RatchetTreeNodes = std::vector<std::optional<Node>>;

// struct {
//     ProtocolVersion version = mls10;
//     CipherSuite cipher_suite;
//     opaque group_id<V>;
//     uint64 epoch;
//     opaque tree_hash<V>;
//     opaque confirmed_transcript_hash<V>;
//     Extension extensions<V>;
// } GroupContext;
struct GroupContext {
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = kCipherSuite;
  Bytes group_id;
  std::uint64_t epoch = 0;
  Bytes tree_hash;
  Bytes confirmed_transcript_hash;
  std::vector<Extension> extensions;
  MLS_TLS_FIELDS(version, cipher_suite, group_id, epoch, tree_hash, confirmed_transcript_hash, extensions)
  bool operator==(const GroupContext&) const = default;
};

// struct {
//     PSKType psktype;
//     select (PreSharedKeyID.psktype) {
//         case external:   opaque psk_id<V>;
//         case resumption: ResumptionPSKUsage usage; opaque psk_group_id<V>; uint64 psk_epoch;
//     };
//     opaque psk_nonce<V>;
// } PreSharedKeyID;
struct PreSharedKeyId {
  PskType psktype = PskType::kExternal;
  Bytes psk_id;  // external
  ResumptionPskUsage usage = ResumptionPskUsage::kApplication;
  Bytes psk_group_id;
  std::uint64_t psk_epoch = 0;
  Bytes psk_nonce;
  bool operator==(const PreSharedKeyId&) const = default;
};
void tls_write(Writer& w, const PreSharedKeyId& v);
void tls_read(Reader& r, PreSharedKeyId& v);

// struct { KeyPackage key_package; } Add;
struct Add {
  KeyPackage key_package;
  MLS_TLS_FIELDS(key_package)
  bool operator==(const Add&) const = default;
};
// struct { LeafNode leaf_node; } Update;
struct Update {
  LeafNode leaf_node;
  MLS_TLS_FIELDS(leaf_node)
  bool operator==(const Update&) const = default;
};
// struct { uint32 removed; } Remove;
struct Remove {
  std::uint32_t removed = 0;
  MLS_TLS_FIELDS(removed)
  bool operator==(const Remove&) const = default;
};
// struct { PreSharedKeyID psk; } PreSharedKey;
struct PreSharedKey {
  PreSharedKeyId psk;
  MLS_TLS_FIELDS(psk)
  bool operator==(const PreSharedKey&) const = default;
};
// struct { opaque group_id<V>; ProtocolVersion version; CipherSuite cipher_suite; Extension extensions<V>; } ReInit;
struct ReInit {
  Bytes group_id;
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = kCipherSuite;
  std::vector<Extension> extensions;
  MLS_TLS_FIELDS(group_id, version, cipher_suite, extensions)
  bool operator==(const ReInit&) const = default;
};
// struct { opaque kem_output<V>; } ExternalInit;
struct ExternalInit {
  Bytes kem_output;
  MLS_TLS_FIELDS(kem_output)
  bool operator==(const ExternalInit&) const = default;
};
// struct { Extension extensions<V>; } GroupContextExtensions;
struct GroupContextExtensions {
  std::vector<Extension> extensions;
  MLS_TLS_FIELDS(extensions)
  bool operator==(const GroupContextExtensions&) const = default;
};

// struct {
//     ProposalType proposal_type;
//     select (Proposal.proposal_type) { case add: Add; case update: Update; ... };
// } Proposal;
struct Proposal {
  std::variant<Add, Update, Remove, PreSharedKey, ReInit, ExternalInit, GroupContextExtensions> value;
  ProposalType type() const;
  bool operator==(const Proposal&) const = default;
};
void tls_write(Writer& w, const Proposal& v);
void tls_read(Reader& r, Proposal& v);

// opaque HashReference<V>; HashReference ProposalRef;
struct ProposalRef {
  Bytes value;
  MLS_TLS_FIELDS(value)
  bool operator==(const ProposalRef&) const = default;
};

// struct {
//     ProposalOrRefType type;
//     select (ProposalOrRef.type) { case proposal: Proposal proposal; case reference: ProposalRef reference; };
// } ProposalOrRef;
struct ProposalOrRef {
  std::variant<Proposal, ProposalRef> value;
  bool operator==(const ProposalOrRef&) const = default;
};
void tls_write(Writer& w, const ProposalOrRef& v);
void tls_read(Reader& r, ProposalOrRef& v);

// struct { HPKEPublicKey encryption_key; HPKECiphertext encrypted_path_secret<V>; } UpdatePathNode;
struct UpdatePathNode {
  Bytes encryption_key;
  std::vector<HpkeCiphertext> encrypted_path_secret;
  MLS_TLS_FIELDS(encryption_key, encrypted_path_secret)
  bool operator==(const UpdatePathNode&) const = default;
};

// struct { LeafNode leaf_node; UpdatePathNode nodes<V>; } UpdatePath;
struct UpdatePath {
  LeafNode leaf_node;
  std::vector<UpdatePathNode> nodes;
  MLS_TLS_FIELDS(leaf_node, nodes)
  bool operator==(const UpdatePath&) const = default;
};

// struct { ProposalOrRef proposals<V>; optional<UpdatePath> path; } Commit;
struct Commit {
  std::vector<ProposalOrRef> proposals;
  std::optional<UpdatePath> path;
  MLS_TLS_FIELDS(proposals, path)
  bool operator==(const Commit&) const = default;
};

// struct {
//     SenderType sender_type;
//     select (Sender.sender_type) {
//         case member:        uint32 leaf_index;
//         case external:      uint32 sender_index;
//         case new_member_commit:
//         case new_member_proposal: struct{};
//     };
// } Sender;
struct Sender {
  SenderType sender_type = SenderType::kMember;
  std::uint32_t index = 0;  // leaf_index of a member, sender_index of an external sender
  static Sender member(std::uint32_t leaf) { return {SenderType::kMember, leaf}; }
  bool operator==(const Sender&) const = default;
};
void tls_write(Writer& w, const Sender& v);
void tls_read(Reader& r, Sender& v);

struct ApplicationData {
  Bytes data;
  bool operator==(const ApplicationData&) const = default;
};

// struct {
//     opaque group_id<V>;
//     uint64 epoch;
//     Sender sender;
//     opaque authenticated_data<V>;
//     ContentType content_type;
//     select (FramedContent.content_type) {
//         case application: opaque application_data<V>;
//         case proposal:    Proposal proposal;
//         case commit:      Commit commit;
//     };
// } FramedContent;
struct FramedContent {
  Bytes group_id;
  std::uint64_t epoch = 0;
  Sender sender;
  Bytes authenticated_data;
  std::variant<ApplicationData, Proposal, Commit> content;
  ContentType content_type() const { return static_cast<ContentType>(content.index() + 1); }
  bool operator==(const FramedContent&) const = default;
};
void tls_write(Writer& w, const FramedContent& v);
void tls_read(Reader& r, FramedContent& v);
/// The body of FramedContent after content_type: the select alone.
void write_content_body(Writer& w, const FramedContent& v);
void read_content_body(Reader& r, ContentType type, FramedContent& v);

// struct {
//     opaque signature<V>;
//     select (FramedContent.content_type) { case commit: MAC confirmation_tag; ... };
// } FramedContentAuthData;
struct FramedContentAuthData {
  Bytes signature;
  Bytes confirmation_tag;  // commits only
  bool operator==(const FramedContentAuthData&) const = default;
};
void write_auth_data(Writer& w, const FramedContentAuthData& v, ContentType type);
void read_auth_data(Reader& r, FramedContentAuthData& v, ContentType type);

// struct { WireFormat wire_format; FramedContent content; FramedContentAuthData auth; } AuthenticatedContent;
struct AuthenticatedContent {
  WireFormat wire_format = WireFormat::kPrivateMessage;
  FramedContent content;
  FramedContentAuthData auth;
  bool operator==(const AuthenticatedContent&) const = default;
};
void tls_write(Writer& w, const AuthenticatedContent& v);
void tls_read(Reader& r, AuthenticatedContent& v);

// struct {
//     FramedContent content;
//     FramedContentAuthData auth;
//     select (PublicMessage.content.sender.sender_type) { case member: MAC membership_tag; ... };
// } PublicMessage;
struct PublicMessage {
  FramedContent content;
  FramedContentAuthData auth;
  Bytes membership_tag;  // member senders only
  bool operator==(const PublicMessage&) const = default;
};
void tls_write(Writer& w, const PublicMessage& v);
void tls_read(Reader& r, PublicMessage& v);

// struct {
//     opaque group_id<V>;
//     uint64 epoch;
//     ContentType content_type;
//     opaque authenticated_data<V>;
//     opaque encrypted_sender_data<V>;
//     opaque ciphertext<V>;
// } PrivateMessage;
struct PrivateMessage {
  Bytes group_id;
  std::uint64_t epoch = 0;
  ContentType content_type = ContentType::kApplication;
  Bytes authenticated_data;
  Bytes encrypted_sender_data;
  Bytes ciphertext;
  MLS_TLS_FIELDS(group_id, epoch, content_type, authenticated_data, encrypted_sender_data, ciphertext)
  bool operator==(const PrivateMessage&) const = default;
};

// struct {
//     GroupContext group_context;
//     Extension extensions<V>;
//     MAC confirmation_tag;
//     uint32 signer;
//     /* SignWithLabel(., "GroupInfoTBS", GroupInfoTBS) */
//     opaque signature<V>;
// } GroupInfo;
struct GroupInfo {
  GroupContext group_context;
  std::vector<Extension> extensions;
  Bytes confirmation_tag;
  std::uint32_t signer = 0;
  Bytes signature;
  MLS_TLS_FIELDS(group_context, extensions, confirmation_tag, signer, signature)
  bool operator==(const GroupInfo&) const = default;
};

// struct { opaque path_secret<V>; } PathSecret;
struct PathSecret {
  SecretBytes path_secret;
  MLS_TLS_FIELDS(path_secret)
  bool operator==(const PathSecret&) const = default;
};

// struct { opaque joiner_secret<V>; optional<PathSecret> path_secret; PreSharedKeyID psks<V>; } GroupSecrets;
struct GroupSecrets {
  SecretBytes joiner_secret;
  std::optional<PathSecret> path_secret;
  std::vector<PreSharedKeyId> psks;
  MLS_TLS_FIELDS(joiner_secret, path_secret, psks)
  bool operator==(const GroupSecrets&) const = default;
};

// struct { KeyPackageRef new_member; HPKECiphertext encrypted_group_secrets; } EncryptedGroupSecrets;
struct EncryptedGroupSecrets {
  Bytes new_member;
  HpkeCiphertext encrypted_group_secrets;
  MLS_TLS_FIELDS(new_member, encrypted_group_secrets)
  bool operator==(const EncryptedGroupSecrets&) const = default;
};

// struct { CipherSuite cipher_suite; EncryptedGroupSecrets secrets<V>; opaque encrypted_group_info<V>; } Welcome;
struct Welcome {
  std::uint16_t cipher_suite = kCipherSuite;
  std::vector<EncryptedGroupSecrets> secrets;
  Bytes encrypted_group_info;
  MLS_TLS_FIELDS(cipher_suite, secrets, encrypted_group_info)
  bool operator==(const Welcome&) const = default;
};

// struct {
//     ProtocolVersion version = mls10;
//     WireFormat wire_format;
//     select (MLSMessage.wire_format) {
//         case mls_public_message:  PublicMessage public_message;
//         case mls_private_message: PrivateMessage private_message;
//         case mls_welcome:         Welcome welcome;
//         case mls_group_info:      GroupInfo group_info;
//         case mls_key_package:     KeyPackage key_package;
//     };
// } MLSMessage;
struct MlsMessage {
  std::uint16_t version = kProtocolVersionMls10;
  std::variant<PublicMessage, PrivateMessage, Welcome, GroupInfo, KeyPackage> message;
  WireFormat wire_format() const { return static_cast<WireFormat>(message.index() + 1); }
  bool operator==(const MlsMessage&) const = default;
};
void tls_write(Writer& w, const MlsMessage& v);
void tls_read(Reader& r, MlsMessage& v);
/// The wire format of an encoded MLSMessage, read from its first four bytes alone (version and wire format).
Result<WireFormat> read_wire_format(BytesView message);

}  // namespace mls
