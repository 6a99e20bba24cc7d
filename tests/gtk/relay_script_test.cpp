// The relay in each frame refuses what the program would: the build writes the program's message
// limit and its answer into the relay's script.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bridge/relay_message.h"
#include "common/embedded.h"

namespace quarn::gtk {
namespace {

TEST(RelayScript, CarriesTheProgramsMessageLimitAndAnswer) {
  const std::string_view script = embedded::as_text(embedded::script_relay());
  EXPECT_NE(script.find("const MAX_MESSAGE = " + std::to_string(bridge::kMaxRelayMessageBytes) + ";"),
            std::string_view::npos);
  EXPECT_NE(script.find("const TOO_LARGE = '" + bridge::oversized_message_error() + "';"), std::string_view::npos);
  EXPECT_EQ(script.find('@'), std::string_view::npos) << "a placeholder was left in the script";
}

}  // namespace
}  // namespace quarn::gtk
