#include "shell/command_handler.h"

#include <string_view>

#include "images/cache_commands.h"
#include "images/downloaded_manga.h"
#include "images/manga_download.h"
#include "images/page_commands.h"
#include "platform/runtime.h"
#include "shell/app_version.h"
#include "shell/request_args.h"
#include "shell/service_retry.h"

namespace quarn {

namespace {

using platform::CommandCall;

void answer_text(platform::Reply& reply, const Result<std::string>& result) {
  if (result) reply.resolve_json(nlohmann::json(*result).dump());
  else reply.reject(result.error());
}

void answer_null(platform::Reply& reply, const Status& result) {
  if (result) reply.resolve_json("null");
  else reply.reject(result.error());
}

template <class Record>
void answer_record(platform::Reply& reply, const Result<Record>& result) {
  if (result) reply.resolve_json(images::to_json(*result));
  else reply.reject(result.error());
}

// Moves the call into a task of its own and answers it from there.
template <class Body>
void spawn_call(CommandCall& call, Body body) {
  platform::spawn([call = std::make_shared<CommandCall>(std::move(call)), body] { body(*call); });
}

// A command that takes its "request" and runs its body with it; a request that does not
// decode is answered as such and the body never runs.
template <class Decode, class Run>
void spawn_with_request(CommandCall& call, Decode decode, Run run) {
  spawn_call(call, [decode, run](CommandCall& task) {
    auto request = decode(task.args, task.name);
    if (!request) return task.reply.reject(request.error());
    run(task, *request);
  });
}

}  // namespace

bool handle_command(CommandCall& call) {
  const std::string_view name = call.name;
  if (name == "app_version") {
    call.reply.resolve_json(nlohmann::json(app_version(*call.app)).dump());
  } else if (name == "open_cache_folder") {
    // A task of its own: the desktop's opener may stay in the foreground for as long as the file
    // manager is open, and the window must not wait for it.
    spawn_call(call, [](CommandCall& task) { answer_null(task.reply, images::open_cache_folder(*task.app)); });
  } else if (name == "download_page") {
    spawn_with_request(call, &image_request_arg, [](CommandCall& task, const images::ImageRequest& request) {
      answer_text(task.reply, images::download_page(*task.app, request));
    });
  } else if (name == "download_preview") {
    spawn_with_request(call, &image_request_arg, [](CommandCall& task, const images::ImageRequest& request) {
      answer_text(task.reply, images::download_preview(*task.app, request));
    });
  } else if (name == "download_manga") {
    spawn_with_request(call, &manga_download_request_arg,
                       [](CommandCall& task, const images::MangaDownloadRequest& request) {
                         answer_record(task.reply, images::download_manga(*task.app, request));
                       });
  } else if (name == "get_cache_info") {
    spawn_call(call, [](CommandCall& task) { answer_record(task.reply, images::get_cache_info(*task.app)); });
  } else if (name == "clear_cache") {
    spawn_call(call, [](CommandCall& task) { answer_null(task.reply, images::clear_cache(*task.app)); });
  } else if (name == "list_downloaded_manga") {
    spawn_call(call, [](CommandCall& task) { answer_record(task.reply, images::list_downloaded_manga(*task.app)); });
  } else if (name == "retry_service") {
    spawn_call(call, [](CommandCall& task) { answer_null(task.reply, retry_service(*task.app)); });
  } else {
    return false;
  }
  return true;
}

}  // namespace quarn
