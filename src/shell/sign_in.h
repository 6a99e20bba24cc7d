#pragma once
#include <vector>

#include "platform/app.h"
#include "platform/shell.h"
#include "url/url.h"

namespace quarn {

// Hands the ticket of the batch's first quarn://auth link to the service's completion page in the
// "main" window, then asks that window for the focus. Reports nothing.
void complete_google_sign_in(const platform::App& app, const std::vector<url::Url>& batch);

// The start-up hook: wires deep links to the sign-in. Always succeeds.
Status setup_deep_link_sign_in(platform::SetupContext& setup);

}  // namespace quarn
