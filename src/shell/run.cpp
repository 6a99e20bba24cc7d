#include "shell/run.h"

#include <cstddef>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "images/cache_layout.h"
#include "images/downloaded_manga.h"
#include "images/temporaries_sweep.h"
#include "platform/descriptors.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/scheduling.h"
#include "platform/thread.h"
#include "shell/command_line.h"
#include "shell/context.h"
#include "shell/fatal.h"
#include "shell/program_commands.h"
#include "shell/sign_in.h"
#include "shell/startup_faults.h"

namespace quarn {

namespace {

constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;

Context build_context_or_crash(StartupFault fault) {
  if (fault == StartupFault::ContextCrash) throw std::runtime_error("injected fault while building the context");
  auto context = build_context();
  if (!context) throw std::runtime_error(context.error());
  return std::move(context).value();
}

// The context is large; it is built on a thread of its own, never on the main thread's stack.
Context build_context_on_thread(StartupFault fault) {
  const std::size_t stack_size =
      fault == StartupFault::ThreadCreate ? std::numeric_limits<std::size_t>::max() / 2 : kContextStackSize;
  auto joined = platform::run_on_thread<Context>("generated-context", stack_size,
                                                 [fault] { return build_context_or_crash(fault); });
  if (auto* failed = std::get_if<platform::ThreadCreateFailed>(&joined))
    fatal("unable to create thread with 8MiB stack: " + failed->system_error);
  if (std::holds_alternative<platform::ThreadCrashed>(joined))
    fatal("the generated context crashed during creation");
  return std::get<Context>(std::move(joined));
}

// The start-up hook: the deep-link sign-in, and a sweep of the image cache and the saved manga for
// hidden temporaries that a crash left behind, on a task of its own so that a large cache holds
// nothing up.
Status start_up(SetupContext& setup) {
  platform::spawn([app = setup.app] {
    if (auto folder = images::image_cache_dir(*app)) images::sweep_stale_temporaries(*folder);
    if (auto folder = images::downloaded_manga_folder(*app)) images::sweep_stale_temporaries(*folder);
  });
  return setup_deep_link_sign_in(setup);
}

}  // namespace

int run(WindowShell window_shell, std::vector<std::string> arguments) {
  if (auto answer = answer_without_starting(arguments)) {
    std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
    return answer->status;
  }
  arguments = text_arguments(std::move(arguments));
  platform::raise_descriptor_limit();
  platform::give_large_blocks_back();
  platform::forgo_real_time_scheduling();
  const StartupFault fault = startup_fault();
  Builder builder(window_shell);
  builder.setup(&start_up).commands(program_command_rows()).arguments(std::move(arguments));
  Context context = build_context_on_thread(fault);
  if (fault == StartupFault::ShellRun) context.config.windows.front().label.clear();
  if (auto status = builder.run(std::move(context)); !status)
    fatal("error while running Quarn Desktop: " + status.error());
  return 0;
}

}  // namespace quarn
