#pragma once
// How much processor time a family of processes has used, as the system counts it.
#include <optional>
#include <string_view>

namespace quarn::platform {

// The processor time (user and system, in seconds) used so far by the processes below `ancestor`,
// at any depth, whose name starts with `name`: 0 when there is none. Nothing when the system
// does not tell.
std::optional<double> descendants_processor_seconds(int ancestor, std::string_view name);

}  // namespace quarn::platform
