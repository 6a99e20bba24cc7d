/*
 * Connects page scripts to the program's commands through one WebKit message handler.
 * create_bridge() builds a web view's content manager with the scripts and the signal;
 * on_message() then finds the window by that manager, reads the envelope and sorts it into an
 * event poll, a frame's farewell or a command call. A call is authorised first, then its arguments
 * are read, perhaps on a worker, and then it is dispatched from the command table. Its answer
 * returns to the main thread through make_reply(). The Backend is shared by reference throughout
 * and must outlive the managers and pending replies.
 */
#include "gtk/bridge.h"

#include <glib.h>
#include <jsc/jsc.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "access/check.h"
#include "bridge/relay_message.h"
#include "common/embedded.h"
#include "config/build_settings.h"
#include "gtk/call_access.h"
#include "gtk/download_watch.h"
#include "gtk/held_reply.h"
#include "gtk/main_thread.h"
#include "gtk/owned.h"

namespace quarn::gtk {

namespace {

// `only_in` limits the script to pages whose address matches one of its patterns (null: every page).
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                const char* const* only_in = nullptr) {
  // WebKit wants a nul-terminated string, which a string_view does not promise.
  const std::string text(source);
  const UserScriptPtr script(world == nullptr
                                 ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_in, nullptr)
                                 : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                                    only_in, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// Answers the relay on the main thread: {"ok":true,"value":...} or {"ok":false,"value":"text"}.
// Events the command sent before its answer go first (a download's last progress events) to every
// frame whose request for events is open.
bridge::Reply make_reply(Backend& backend, WebKitScriptMessageReply* reply, JSCContext* context) {
  // The returned Reply may be called from any thread: it builds the text there and touches the
  // held reply only on the main thread. The json is pasted in unquoted, so it must already be
  // valid JSON: true with 3 gives {"ok":true,"value":3}.
  auto held = std::make_shared<HeldReply>(reply, context);
  return bridge::Reply([&backend, held](bool ok, const std::string& json) {
    std::string text = std::string(R"({"ok":)") + (ok ? "true" : "false") + R"(,"value":)" + json + "}";
    run_on_main_thread([&backend, held, text = std::move(text)] {
      // First the outbox empties into the streams, then the streams go out to the frames, then the
      // answer; in another order a page could see its command finish before that command's last
      // events.
      backend.event_outbox.deliver_now();
      backend.event_streams.flush();
      held->answer(text);
    });
  });
}

// A frame's request for events. Only frames allowed to listen get any.
void serve_event_poll(Backend& backend, WebWindow& window, const bridge::EventPoll& poll,
                      WebKitScriptMessageReply* js_reply, JSCContext* context) {
  const std::string listen = "plugin:event|listen";
  // Checked on every poll, under the same command name a page needs for listening. A refusal is
  // returned as a script error, not in the ok/value form used for calls.
  if (!authorize_call(backend, listen, window.label, poll.frame_url, poll.frame_origin, poll.top)) {
    webkit_script_message_reply_return_error_message(js_reply, access::acl_refusal(listen).c_str());
    return;
  }
  backend.event_streams.poll(poll.frame, webkit_web_view_get_user_content_manager(window.web_view), js_reply, context);
}

// The signal passes only the content manager, so the window is found by comparing pointers. This
// relies on each web view having a manager of its own. Null means that no listed window uses it.
WebWindow* window_of(Backend& backend, WebKitUserContentManager* manager) {
  for (auto& [label, window] : backend.windows)
    if (webkit_web_view_get_user_content_manager(window.web_view) == manager) return &window;
  return nullptr;
}

// One table holds every command: the program's rows and the backend's own.
void dispatch_call(Backend& backend, bridge::CommandCall& call) {
  if (!bridge::dispatch(*backend.commands, call)) call.reply.reject("Command " + call.name + " not found");
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* js_reply,
                    gpointer data) {
  Backend& backend = *static_cast<Backend*>(data);
  WebWindow* window = window_of(backend, manager);
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // Only the envelope is read here; the arguments wait until the call has passed the access check.
  auto message = text != nullptr ? bridge::read_relay_message(text)
                                 : Result<bridge::RelayMessage>(fail(bridge::kMalformedMessage));
  // Frees the message text before any command work starts; the exchange leaves null behind, so
  // g_autofree does not free it a second time. The parsed message must therefore not point into
  // the text.
  g_free(std::exchange(text, nullptr));
  // Polls and farewells are handled before a Reply is made, because they answer js_reply
  // themselves.
  if (window != nullptr && message) {
    if (const auto* poll = std::get_if<bridge::EventPoll>(&*message)) {
      serve_event_poll(backend, *window, *poll, js_reply, jsc_value_get_context(value));
      return TRUE;
    }
    if (const auto* gone = std::get_if<bridge::FrameGone>(&*message)) {
      backend.event_streams.forget(gone->frame);
      // The farewell still gets an answer, a plain null, so that the sender's request does not
      // stay pending.
      const GObjectPtr<JSCValue> answer(jsc_value_new_null(jsc_value_get_context(value)));
      webkit_script_message_reply_return_value(js_reply, answer.get());
      return TRUE;
    }
  }
  bridge::Reply reply = make_reply(backend, js_reply, jsc_value_get_context(value));
  if (window == nullptr) {
    reply.reject(bridge::kMalformedMessage);
    return TRUE;
  }
  if (!message) {
    reply.reject(message.error());
    return TRUE;
  }
  auto& relayed = std::get<bridge::RelayCall>(*message);
  // Judged on the envelope alone, so a refused call never has its arguments parsed.
  auto granted =
      authorize_call(backend, relayed.command, window->label, relayed.frame_url, relayed.frame_origin, relayed.top);
  if (!granted) {
    reply.reject(access::acl_refusal(relayed.command));
    return TRUE;
  }
  // Copied because relayed is moved into the reader below while the callback still needs the name.
  // The window's label is copied too: the window may close before the arguments are read.
  std::string command = relayed.command;
  // A std::function must be copyable; through the shared pointer its copies all refer to one
  // reply.
  auto pending = std::make_shared<bridge::Reply>(std::move(reply));
  auto dispatch_when_read = [&backend, command = std::move(command), pending, granted = std::move(*granted),
                             label = window->label](Result<bridge::Payload> arguments) mutable {
    if (!arguments) {
      pending->reject(arguments.error());
      return;
    }
    // Wrapped only now, so a download call refused or rejected for its arguments never reaches
    // watch_download. The name is compared before it is moved into the call below.
    bridge::Reply reply = command == "download_manga" ? watch_download(backend, std::move(*pending))
                                                      : std::move(*pending);
    bridge::CommandCall call{std::move(command), std::move(*arguments), backend.handle,
                             std::move(reply),   std::move(granted),    std::move(label)};
    dispatch_call(backend, call);
  };
  // A small call with none in flight is dispatched before read() returns; otherwise the callback
  // runs later from the main loop, after this handler has ended.
  backend.argument_reader.read(std::move(relayed), std::move(dispatch_when_read));
  return TRUE;
}

// Test builds only: lets an end-to-end test read and drive the program's own pages.
void add_test_probe(WebKitUserContentManager* manager) {
  const std::string url = config::kTestProbeUrl;
  if (url.empty()) return;
  // dump() turns the address into a quoted script literal, so a quote or backslash in it cannot
  // end the string early. The script runs at document end, when documentElement exists to append
  // to.
  const std::string source = "if (location.protocol === 'app:') { const probe = document.createElement('script'); "
                             "probe.src = " + nlohmann::json(url).dump() + "; document.documentElement.appendChild(probe); }";
  const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

// Makes a new manager on each call, with one reference that passes to the caller. Use one for each
// web view, or window_of() could name the wrong window.
WebKitUserContentManager* create_bridge(Backend& backend) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const auto& security = backend.context.config.security;
  // Without the global API the program's own pages still have it: they ship no other way to the relay.
  static constexpr const char* kProgramPagesOnly[] = {"app://localhost/*", nullptr};
  add_script(manager, embedded::as_text(embedded::script_page_api()), nullptr,
             security.global_script_api ? nullptr : kProgramPagesOnly);
  add_script(manager, embedded::as_text(embedded::script_opener()), nullptr);
  if (security.freeze_prototype) add_script(manager, "Object.freeze(Object.prototype);", nullptr);
  // The relay goes into the same world the handler is registered in below; in the page's world it
  // could not reach the handler.
  add_script(manager, embedded::as_text(embedded::script_relay()), kBridgeWorld);
  add_test_probe(manager);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, kBridgeWorld);
  // The detail after "::" must equal kBridgeHandler, or messages would arrive without on_message()
  // being called.
  g_signal_connect(manager, "script-message-with-reply-received::quarn", G_CALLBACK(on_message), &backend);
  return manager;
}

}  // namespace quarn::gtk
