// The yardstick for start-up, memory and the script bridge: a bare GTK 3 + WebKitGTK window on
// one page. Like the program, it runs the web process sandboxed, uses the default (persistent)
// web context, and trusts the test CA for loopback only, by verifying the certificate, allowing
// it for the host and reloading. Its one script message handler, "echo", replies with what it got.
// With "relay", the handler lives in an isolated script world, reached from the page through a
// relay there, as the program's bridge is (the floor of that design): the page calls
// window.echoRelay(value).
// Usage: baseline_view URL CA_PEM [relay]
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

GTlsCertificate* g_test_ca = nullptr;

gboolean on_tls_error(WebKitWebView* view, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                      gpointer) {
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr || g_strcmp0(g_uri_get_host(parsed), "127.0.0.1") != 0) return FALSE;
  if (g_tls_certificate_verify(certificate, nullptr, g_test_ca) != 0) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, "127.0.0.1");
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

// The same round trip as the program's: a DOM event with JSON text to the relay, which posts it
// to the handler and answers with another event.
constexpr const char* kRelayScript = R"(
(() => {
  const handler = window.webkit.messageHandlers.echo;
  document.addEventListener('echo_invoke', (event) => {
    const call = JSON.parse(event.detail);
    handler.postMessage(JSON.stringify(call.value)).then((reply) => document.dispatchEvent(
      new CustomEvent('echo_reply', {detail: `{"id":${call.id},"value":${reply}}`})));
  });
})();
)";
constexpr const char* kPageScript = R"(
(() => {
  const pending = new Map();
  let next = 1;
  document.addEventListener('echo_reply', (event) => {
    const reply = JSON.parse(event.detail);
    pending.get(reply.id)(reply.value);
    pending.delete(reply.id);
  });
  window.echoRelay = (value) => new Promise((resolve) => {
    const id = next++;
    pending.set(id, resolve);
    document.dispatchEvent(new CustomEvent('echo_invoke', {detail: JSON.stringify({id, value})}));
  });
})();
)";

void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool relay = argc == 4 && g_strcmp0(argv[3], "relay") == 0;
  if (argc != 3 && !relay) {
    std::fprintf(stderr, "usage: baseline_view URL CA_PEM [relay]\n");
    return 2;
  }
  g_test_ca = g_tls_certificate_new_from_file(argv[2], nullptr);
  if (g_test_ca == nullptr) return 2;

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", relay ? "relay" : nullptr);
  if (relay) {
    add_script(manager, kRelayScript, "relay");
    add_script(manager, kPageScript, nullptr);
  }
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), nullptr);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
