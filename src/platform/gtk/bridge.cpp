/*
 * Connects the scripts in a web view's pages to the program's commands. create_bridge injects the
 * page scripts and the relay, then registers on_message for what the relay posts. A message is
 * either a poll for events, which goes to the event streams, or a command call, which is parsed,
 * checked for access and passed to the shell's own commands or the application's handler. Answers
 * to calls travel back through a Reply that returns to the main thread first.
 */
#include "platform/gtk/bridge.h"

#include <glib.h>
#include <jsc/jsc.h>

#include <string>

#include <nlohmann/json.hpp>

#include "config/build_settings.h"
#include "platform/gtk/app_handle.h"
#include "platform/gtk/call_access.h"
#include "platform/gtk/embedded_scripts.h"
#include "platform/gtk/held_reply.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/shell_commands.h"

namespace quarn::platform::gtk {

namespace {

void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  // The view need not end in a null byte, which WebKit's C interface requires.
  const std::string text(source);
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds its own reference to the script by now.
  webkit_user_script_unref(script);
}

// Answers the relay on the main thread: {"ok":true,"value":...} or {"ok":false,"value":"text"}.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  // Shared, so the reply stays alive in the queued task even if the Reply itself is gone by then.
  auto held = std::make_shared<HeldReply>(reply, context);
  return Reply([held](bool ok, const std::string& json) {
    // json is inserted as it stands, so callers must pass complete JSON text; a plain string needs
    // its quotes.
    std::string text = std::string(R"({"ok":)") + (ok ? "true" : "false") + R"(,"value":)" + json + "}";
    run_on_main_thread([held, text = std::move(text)] { held->answer(text); });
  });
}

std::vector<std::uint8_t> decode_bytes(const std::string& base64) {
  gsize length = 0;
  g_autofree guchar* data = g_base64_decode(base64.c_str(), &length);
  return {data, data + length};
}

struct RelayMessage {
  std::string command;
  Payload args;
  std::string frame_url;
};

// The relay's message: {"cmd", "args" (JSON text) or "bytes" (base64), "url", "top"}.
Result<RelayMessage> read_relay_message(const std::string& text) {
  // With exceptions off, bad text yields a discarded value, which fails the is_object test below.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string() ||
      !message.contains("url") || !message["url"].is_string())
    return fail("malformed bridge message");
  // A message with neither bytes nor args keeps this empty object as its arguments.
  RelayMessage relay{message["cmd"].get<std::string>(), nlohmann::json::object(), message["url"].get<std::string>()};
  // Bytes win when a message carries both.
  if (message.contains("bytes") && message["bytes"].is_string()) {
    relay.args = decode_bytes(message["bytes"].get<std::string>());
  } else if (message.contains("args") && message["args"].is_string()) {
    try {
      // args is JSON text inside a JSON string, hence a second parse. This one throws, so that the
      // parser's explanation can reach the page.
      relay.args = nlohmann::json::parse(message["args"].get<std::string>());
    } catch (const nlohmann::json::exception& error) {
      return fail("invalid args for command `" + relay.command + "`: " + error.what());
    }
  }
  return relay;
}

// A frame's request for events: {"poll": frame, "url"}. Only frames allowed to listen get any.
bool serve_event_poll(ShellState& shell, WebWindow& window, const char* text, WebKitScriptMessageReply* js_reply,
                      JSCContext* context) {
  // A cheap test that spares ordinary calls a second parse. It needs "poll" as the first key and
  // no spaces, so the relay's message must keep that exact form.
  if (!g_str_has_prefix(text, "{\"poll\":")) return false;
  auto message = nlohmann::json::parse(text, nullptr, false);
  // Indexing a mutable object adds null for a missing key, so is_string also covers absence.
  // Returning false sends the message on to the command path.
  if (!message.is_object() || !message["poll"].is_string() || !message["url"].is_string()) return false;
  const std::string listen = "plugin:event|listen";
  // Checked on every poll, under the same name as the listen command, so a frame that navigates
  // elsewhere is judged by the address in its new message.
  if (!authorize_call(shell, listen, window.label, message["url"].get<std::string>())) {
    webkit_script_message_reply_return_error_message(js_reply, ("Command " + listen + " not allowed by ACL").c_str());
    return true;
  }
  // The stream may keep the reply until an event comes, so nothing here may answer it as well.
  shell.event_streams.poll(message["poll"].get<std::string>(), webkit_web_view_get_user_content_manager(window.web_view),
                           js_reply, context);
  return true;
}

// Finds the window by its content manager, the only thing the signal tells about the sender; this
// relies on no two windows sharing one.
WebWindow* window_of(ShellState& shell, WebKitUserContentManager* manager) {
  for (auto& [label, window] : shell.windows)
    if (webkit_web_view_get_user_content_manager(window.web_view) == manager) return &window;
  return nullptr;
}

// Returns TRUE on every path, which tells WebKit that the message is handled and the reply may
// come later.
gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* js_reply,
                    gpointer data) {
  ShellState& shell = *static_cast<ShellState*>(data);
  WebWindow* window = window_of(shell, manager);
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // Polls are tried before the reply is wrapped, because the event stream answers them through the
  // raw reply.
  if (window != nullptr && text != nullptr && serve_event_poll(shell, *window, text, js_reply, jsc_value_get_context(value)))
    return TRUE;
  Reply reply = make_reply(js_reply, jsc_value_get_context(value));
  if (window == nullptr || text == nullptr) {
    reply.reject("malformed bridge message");
    return TRUE;
  }
  auto message = read_relay_message(text);
  if (!message) {
    reply.reject(message.error());
    return TRUE;
  }
  auto granted = authorize_call(shell, message->command, window->label, message->frame_url);
  if (!granted) {
    reply.reject("Command " + message->command + " not allowed by ACL");
    return TRUE;
  }
  CommandCall call{message->command, std::move(message->args), shell.handle, std::move(reply), std::move(*granted)};
  // "plugin:event|listen" goes to the shell, a name without the prefix to the application's
  // handler. A null handler counts as not taken.
  const bool taken = call.name.starts_with("plugin:") ? run_shell_command(shell, *window, call)
                                                       : shell.handler != nullptr && shell.handler(call);
  // Whoever returns false must leave call.reply usable, since the refusal is sent through it.
  if (!taken) call.reply.reject("Command " + call.name + " not found");
  return TRUE;
}

// Test builds only: lets an end-to-end test read and drive the program's own pages.
void add_test_probe(WebKitUserContentManager* manager) {
  const std::string url = config::kTestProbeUrl;
  if (url.empty()) return;
  // dump() turns the URL into a quoted, escaped script literal. The protocol test keeps the probe
  // out of pages loaded from the network.
  const std::string source = "if (location.protocol === 'app:') { const probe = document.createElement('script'); "
                             "probe.src = " + nlohmann::json(url).dump() + "; document.documentElement.appendChild(probe); }";
  // Injected at document end, when documentElement is sure to exist to take the new element.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The caller owns the returned manager, and shell must outlive it because the signal keeps its
// address. The first two scripts run in the page's own world; the relay runs in kBridgeWorld,
// where the message handler is registered too, so page scripts can't post to it directly.
WebKitUserContentManager* create_bridge(ShellState& shell) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, as_text(embedded::script_page_api()), nullptr);
  add_script(manager, as_text(embedded::script_opener()), nullptr);
  add_script(manager, as_text(embedded::script_relay()), kBridgeWorld);
  add_test_probe(manager);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, kBridgeWorld);
  // The part after "::" must equal kBridgeHandler, or on_message is not called.
  g_signal_connect(manager, "script-message-with-reply-received::quarn", G_CALLBACK(on_message), &shell);
  return manager;
}

}  // namespace quarn::platform::gtk
