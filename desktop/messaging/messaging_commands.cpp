/*
 * Ties the command names the interface calls to core commands. Each argument table maps JSON names
 * to the members of one command struct, and a row of kMessagingRows joins a command name with its
 * table. The four reading rows also name the function that turns the core's reply into JSON. No
 * handler is written here, so a new command takes a table and a row.
 */
#include "desktop/messaging/messaging_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Sending.
constexpr json::Field<c::SendMessage> kSendMessageArgs[] = {
    arg<&c::SendMessage::conv>("conv"),
    arg<&c::SendMessage::body>("body"),
};
// The JSON names are in camel case while the members use underscores: replyTo fills reply_to, and
// the quoted form is what the interface must send.
constexpr json::Field<c::SendReply> kSendReplyArgs[] = {
    arg<&c::SendReply::conv>("conv"),
    arg<&c::SendReply::body>("body"),
    arg<&c::SendReply::reply_to>("replyTo"),
};
// The same three names as in kSendReplyArgs, but the table can't be shared: its fields are bound
// to the members of one struct.
constexpr json::Field<c::SendAction> kSendActionArgs[] = {
    arg<&c::SendAction::conv>("conv"),
    arg<&c::SendAction::body>("body"),
    arg<&c::SendAction::reply_to>("replyTo"),
};

// History and changes.
constexpr json::Field<c::ListMessages> kMessagesArgs[] = {
    arg<&c::ListMessages::conv>("conv"),
};
// The window's page of a stored conversation: the visible messages before a position (0: the newest).
constexpr json::Field<c::MessagePage> kMessagePageArgs[] = {
    arg<&c::MessagePage::conv>("conv"),
    arg<&c::MessagePage::before>("before"),
    arg<&c::MessagePage::limit>("limit"),
};
// Asks by a message's id, where kMessagePageArgs asks by a position.
constexpr json::Field<c::MessageWindow> kMessageWindowArgs[] = {
    arg<&c::MessageWindow::conv>("conv"),
    arg<&c::MessageWindow::anchor_id>("anchorId"),
    arg<&c::MessageWindow::radius>("radius"),
};
constexpr json::Field<c::SearchStored> kSearchStoredArgs[] = {
    arg<&c::SearchStored::convs>("convs"),
    arg<&c::SearchStored::query>("query"),
    arg<&c::SearchStored::limit>("limit"),
};
constexpr json::Field<c::EditMessage> kEditArgs[] = {
    arg<&c::EditMessage::conv>("conv"),
    arg<&c::EditMessage::target>("target"),
    arg<&c::EditMessage::new_body>("newBody"),
};
// Adding and taking back a reaction are one command, told apart by remove.
constexpr json::Field<c::React> kReactArgs[] = {
    arg<&c::React::conv>("conv"),
    arg<&c::React::target>("target"),
    arg<&c::React::emoji>("emoji"),
    arg<&c::React::remove>("remove"),
};
constexpr json::Field<c::DeleteMessage> kDeleteMessageArgs[] = {
    arg<&c::DeleteMessage::conv>("conv"),
    arg<&c::DeleteMessage::target>("target"),
};

// Rich messages: the documents are carried as the texts they are.
constexpr json::Field<c::SendAttachment> kSendAttachmentArgs[] = {
    arg<&c::SendAttachment::conv>("conv"),
    arg<&c::SendAttachment::body>("body"),
    arg<&c::SendAttachment::attachment_json>("attachmentJson"),
    arg<&c::SendAttachment::reply_to>("replyTo"),
};
// linkPreviewJson is a string that holds JSON, not a nested object.
constexpr json::Field<c::SendLinkPreview> kSendLinkPreviewArgs[] = {
    arg<&c::SendLinkPreview::conv>("conv"),
    arg<&c::SendLinkPreview::body>("body"),
    arg<&c::SendLinkPreview::link_preview_json>("linkPreviewJson"),
    arg<&c::SendLinkPreview::reply_to>("replyTo"),
};
constexpr json::Field<c::SendMeeting> kSendMeetingArgs[] = {
    arg<&c::SendMeeting::conv>("conv"),
    arg<&c::SendMeeting::meeting_json>("meetingJson"),
};
// The only table without conv or convs: target stands alone here, while edit, react and
// delete_message pair it with conv.
constexpr json::Field<c::ForwardMessage> kForwardMessageArgs[] = {
    arg<&c::ForwardMessage::target>("target"),
    arg<&c::ForwardMessage::body>("body"),
    arg<&c::ForwardMessage::attachment_json>("attachmentJson"),
    arg<&c::ForwardMessage::orig_sender>("origSender"),
    arg<&c::ForwardMessage::orig_sent_at>("origSentAt"),
    arg<&c::ForwardMessage::origin_name>("originName"),
};

// The tables are passed as template arguments, which needs constants with static storage, so they
// stay at namespace scope and above this array.
constexpr shell::CommandRow kMessagingRows[] = {
    core_command<kSendMessageArgs>("send_message"),
    core_command<kSendReplyArgs>("send_reply"),
    core_command<kSendActionArgs>("send_action"),
    core_command<kMessagesArgs, &message_list_json>("messages"),
    core_command<kMessagePageArgs, &visible_page_json>("message_page"),
    core_command<kMessageWindowArgs, &visible_window_json>("message_window"),
    core_command<kSearchStoredArgs, &stored_search_hits_json>("search_stored"),
    core_command<kEditArgs>("edit"),
    core_command<kReactArgs>("react"),
    core_command<kDeleteMessageArgs>("delete_message"),
    core_command<kSendAttachmentArgs>("send_attachment"),
    core_command<kSendLinkPreviewArgs>("send_link_preview"),
    core_command<kSendMeetingArgs>("send_meeting"),
    core_command<kForwardMessageArgs>("forward_message"),
};

}  // namespace

// The span refers to the static array and stays valid for the life of the program.
std::span<const shell::CommandRow> messaging_command_rows() { return kMessagingRows; }

}  // namespace velnor::desktop
