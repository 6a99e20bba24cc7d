/*
 * Lets a web view load pages from the loopback hosts when their certificate verifies against the
 * compiled-in CA. A load that fails on TLS is checked, its certificate allowed for those hosts,
 * and only then is the same address loaded again, since it would otherwise fail the same way.
 */
#include "gtk/loopback_ca.h"

#include <gio/gio.h>

#include <array>
#include <string>

#include "common/embedded.h"

namespace quarn::gtk {

namespace {

constexpr std::array<const char*, 3> kLoopbackHosts = {"127.0.0.1", "127.0.0.2", "localhost"};

GTlsCertificate* test_ca() {
  // Parsed once, on first use, and kept for the life of the process; null if the PEM is empty or
  // does not parse.
  static GTlsCertificate* ca = [] {
    auto pem = embedded::test_ca_pem();
    if (pem.empty()) return static_cast<GTlsCertificate*>(nullptr);
    const std::string text(embedded::as_text(pem));
    return g_tls_certificate_new_from_pem(text.c_str(), static_cast<gssize>(text.size()), nullptr);
  }();
  return ca;
}

gboolean on_tls_error(WebKitWebView* web_view, const char* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags /*errors*/, gpointer /*data*/) {
  GTlsCertificate* ca = test_ca();
  g_autoptr(GUri) uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  const char* host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
  bool loopback = false;
  for (const char* name : kLoopbackHosts) loopback = loopback || (host != nullptr && g_strcmp0(host, name) == 0);
  if (ca == nullptr || !loopback) return FALSE;
  // Zero means no errors. The null identity leaves the host name unchecked here, so the comparison
  // above is what limits this to loopback.
  if (g_tls_certificate_verify(certificate, nullptr, ca) != 0) return FALSE;
  // Every loopback name at once: test pages embed frames from the other names too.
  WebKitWebContext* context = webkit_web_view_get_context(web_view);
  for (const char* name : kLoopbackHosts) webkit_web_context_allow_tls_certificate_for_host(context, certificate, name);
  webkit_web_view_load_uri(web_view, failing_uri);
  return TRUE;
}

}  // namespace

void trust_test_ca_for_loopback(WebKitWebView* web_view) {
  if (test_ca() == nullptr) return;
  g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), nullptr);
}

}  // namespace quarn::gtk
