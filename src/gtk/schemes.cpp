#include "gtk/schemes.h"

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "access/asset_scope.h"
#include "config/app_config.h"
#include "config/embedded_assets.h"
#include "config/translations.h"
#include "gtk/asset_answers.h"
#include "gtk/asset_requester.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"

namespace quarn::gtk {

namespace {

// Lets pages of other origins read the answer: the embedded front end is public, and so is which
// of its files are missing. No page may frame the program's own, though: inside another page they
// would run with their rights beside that page's script.
// The configuration's own policy, where it sets one, is a second policy beside that one: the page
// obeys both.
void answer_app_headers(WebKitURISchemeResponse* response, const char* content_type,
                        const std::optional<std::string>& policy = std::nullopt) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Security-Policy", "frame-ancestors 'none'");
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  soup_message_headers_append(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
}

enum class CrossOrigin { Readable, Closed };

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason, CrossOrigin cross_origin) {
  GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(empty.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
  if (cross_origin == CrossOrigin::Readable) answer_app_headers(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every refusal of an asset answers alike, and no other origin may read it: a page must not
// learn from the answer whether some file exists on the machine.
void refuse_asset(WebKitURISchemeRequest* request) { finish_with_status(request, 404, "Not Found", CrossOrigin::Closed); }

void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& mime_type,
                       const std::optional<std::string>& policy = std::nullopt) {
  const gsize size = g_bytes_get_size(bytes);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
  answer_app_headers(response.get(), mime_type.c_str(), policy);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
  auto& backend = *static_cast<Backend*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The catalogue of the user's language, which the pages' i18n.js reads.
  if (path != nullptr && std::string_view(path) == "/locale.js") {
    const std::string script = config::locale_script(user_language());
    const BytesPtr bytes(g_bytes_new(script.data(), script.size()));
    return finish_with_bytes(request, bytes.get(), "text/javascript");
  }
  auto asset = config::find_embedded_asset(backend.context.assets, path != nullptr ? path : "");
  if (!asset) return finish_with_status(request, 404, "Not Found", CrossOrigin::Readable);
  const BytesPtr bytes(g_bytes_new(asset->bytes.data(), asset->bytes.size()));
  finish_with_bytes(request, bytes.get(), asset->mime_type, backend.context.config.security.csp);
}

// The file a request may be answered with, if its page may read it.
std::optional<access::AssetFile> judge_asset(Backend& backend, WebKitURISchemeRequest* request) {
  if (!asked_by_granted_page(backend, request)) return std::nullopt;
  auto scopes = access::asset_scope_folders(backend.context.config.security.asset_scope, *backend.handle);
  // The saved manga, for the program's own offline library only: the service's pages gain nothing.
  const WebWindow* window = backend.find_window(webkit_uri_scheme_request_get_web_view(request));
  if (window != nullptr && window->state->shows_program_page)
    if (auto downloads = backend.handle->resolve_directory(BaseDirectory::Download))
      scopes.push_back(*downloads / config::kDownloadsFolderName);
  if (scopes.empty()) return std::nullopt;
  auto file = access::resolve_asset(webkit_uri_scheme_request_get_uri(request), scopes, {backend.engine_cache_folder});
  if (!file) return std::nullopt;
  return std::move(*file);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) { static_cast<AssetAnswers*>(data)->answer(request); }

}  // namespace

void register_schemes(WebKitWebContext* context, Backend& backend) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, &serve_app_page, &backend, nullptr);
  auto* answers = new AssetAnswers([&backend](WebKitURISchemeRequest* request) { return judge_asset(backend, request); },
                                   &refuse_asset);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, &serve_asset, answers,
                                         [](gpointer data) { delete static_cast<AssetAnswers*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // Without this an https page's request for an asset is blocked as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace quarn::gtk
