// When the window stands the offline page in for a service page: which pages and which failures.
#include "gtk/offline_fallback.h"

#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"

namespace quarn::gtk {
namespace {

TEST(OfflineFallback, StandsInForServicePagesOnly) {
  const std::string service = config::kServiceOrigin;
  for (const auto& url : {service + "/desktop?desktop=1", service + "/", service + "/desktop/google/complete?ticket=1"})
    EXPECT_TRUE(is_service_page(url)) << url;
  const std::string host = service.substr(service.find("://") + 3);
  for (const auto& url : {"http://" + host + "/", "https://other." + host + "/", std::string("https://example.com/"),
                          std::string("http://127.0.0.1:3000/"), std::string("app://localhost/offline.html"),
                          std::string("about:blank"), std::string("not a url")})
    EXPECT_FALSE(is_service_page(url)) << url;
}

TEST(OfflineFallback, OnlyNetworkFailuresCount) {
  struct Case {
    GQuark domain;
    int code;
    bool network;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, true},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},  // reset by the peer
      {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, true},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, true},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
      // Reset or closed during the TLS handshake.
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, true},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, true},
      // The engine's refusal of a certificate stays on screen.
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false},
      {G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED, false},
      // A load replaced by another one, or stopped by the page or the program.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, false},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, false},
  };
  for (const auto& item : cases) {
    GError* error = g_error_new_literal(item.domain, item.code, "failure");
    EXPECT_EQ(is_network_failure(error), item.network) << g_quark_to_string(item.domain) << " " << item.code;
    g_error_free(error);
  }
  EXPECT_FALSE(is_network_failure(nullptr));
}

}  // namespace
}  // namespace quarn::gtk
