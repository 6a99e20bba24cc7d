#include "shell/program_commands.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/arguments.h"
#include "images/cache_commands.h"
#include "images/cbz_export.h"
#include "images/downloaded_manga.h"
#include "images/manga_download.h"
#include "images/page_commands.h"
#include "images/saved_manga_actions.h"
#include "platform/runtime.h"
#include "shell/app_version.h"
#include "shell/request_args.h"
#include "shell/service_retry.h"

namespace quarn {

namespace {

using access::Callers;
using bridge::Answer;
using bridge::CommandCall;
using bridge::Later;
using bridge::RunsOn;

template <class Record>
Answer json_record(const Result<Record>& result) {
  if (!result) return result.take_error();
  return images::to_json(*result);
}

// A body that takes the call's "request": a request that does not decode is the answer, and the
// body never runs.
template <class Request, class Body>
auto with_request(Result<Request> (*decode)(const nlohmann::json&), Body body) {
  return [decode, body](const CommandCall& call) -> Answer {
    auto request = request_arg(call.args, call.name, decode);
    if (!request) return request.take_error();
    return body(*call.app, *request);
  };
}

// An image command's body: an image already in the cache is answered at once, on the thread that
// took the call (a few file look-ups, where a task's hand-over to a thread and back took several
// times as long); one that must be fetched is fetched in a task of its own.
template <class FromCache, class Fetch>
auto cache_first(FromCache from_cache, Fetch fetch) {
  return [from_cache, fetch](const CommandCall& call, const Later& answer) {
    auto request = request_arg(call.args, call.name, &images::decode_image_request);
    if (!request) return answer(request.take_error());
    if (auto cached = from_cache(*call.app, *request)) return answer(bridge::json_text(*cached));
    platform::spawn([app = call.app, request = std::move(*request), answer, fetch] {
      answer(bridge::json_text(fetch(*app, request)));
    });
  };
}

// A body that takes the call's "path" string and answers.
template <class Body>
auto on_path(Body body) {
  return [body](const CommandCall& call) -> Answer {
    auto path = bridge::string_arg(bridge::json_args(call.args), "path");
    if (!path) return path.take_error();
    return body(*call.app, *path);
  };
}

// The same, for a body that answers nothing but how it went.
template <class Body>
auto with_path(Body body) {
  return on_path([body](const App& app, const std::string& path) { return bridge::json_null(body(app, path)); });
}

Answer page_list(const Result<std::vector<std::string>>& pages) {
  if (!pages) return pages.take_error();
  return nlohmann::json(*pages).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// export_downloaded_manga's {path, rightToLeft}: a title is read right to left unless the page
// says otherwise.
Answer export_downloaded_manga(const CommandCall& call) {
  const auto& args = bridge::json_args(call.args);
  auto path = bridge::string_arg(args, "path");
  if (!path) return path.take_error();
  const auto right_to_left = args.find("rightToLeft");
  const bool left_to_right = right_to_left != args.end() && right_to_left->is_boolean() && !right_to_left->get<bool>();
  return bridge::json_text(images::export_downloaded_manga(
      *call.app, *path, left_to_right ? images::ReadingDirection::LeftToRight : images::ReadingDirection::RightToLeft));
}

}  // namespace

std::vector<bridge::Command> program_command_rows() {
  return {
      {"app_version", Callers::ServicePages, RunsOn::MainThread,
       [](const CommandCall& call) { return bridge::json_text(app_version(*call.app)); }},
      {"download_page", Callers::ServicePages, RunsOn::MainThread,
       cache_first(
           &images::page_from_cache,
           [](const App& app, const images::ImageRequest& request) { return images::download_page(app, request); })},
      {"download_preview", Callers::ServicePages, RunsOn::MainThread,
       cache_first(
           &images::preview_from_cache,
           [](const App& app, const images::ImageRequest& request) { return images::download_preview(app, request); })},
      {"download_manga", Callers::ServicePages, RunsOn::Task,
       with_request(&images::decode_manga_download_request,
                    [](const App& app, const images::MangaDownloadRequest& request) {
                      return json_record(images::download_manga(app, request));
                    })},
      {"get_cache_info", Callers::ServicePages, RunsOn::Task,
       [](const CommandCall& call) { return json_record(images::get_cache_info(*call.app)); }},
      {"clear_cache", Callers::ServicePages, RunsOn::Task,
       [](const CommandCall& call) { return bridge::json_null(images::clear_cache(*call.app)); }},
      // A task of its own: the desktop's opener may stay in the foreground for as long as the file
      // manager is open, and the window must not wait for it.
      {"open_cache_folder", Callers::ServicePages, RunsOn::Task,
       [](const CommandCall& call) { return bridge::json_null(images::open_cache_folder(*call.app)); }},
      // The program's own offline page.
      {"list_downloaded_manga", Callers::ProgramPages, RunsOn::Task,
       [](const CommandCall& call) { return json_record(images::list_downloaded_manga(*call.app)); }},
      // The reader's: one title's page files, read when it is opened.
      {"list_downloaded_pages", Callers::ProgramPages, RunsOn::Task,
       on_path([](const App& app, const std::string& path) {
         return page_list(images::list_downloaded_pages(app, path));
       })},
      // The window checks the service from its own loop, and answers when the check is done.
      {"retry_service", Callers::ProgramPages, RunsOn::MainThread,
       [](const CommandCall& call, const Later& answer) {
         retry_service(*call.app, [answer](const Status& status) { answer(bridge::json_null(status)); });
       }},
      // Tasks: the trash may be a slow disk, and the opener stays as long as the file manager may.
      {"trash_downloaded_manga", Callers::ProgramPages, RunsOn::Task, with_path(&images::trash_downloaded_manga)},
      {"show_downloaded_manga", Callers::ProgramPages, RunsOn::Task, with_path(&images::show_downloaded_manga)},
      // A task: every page is read and written again.
      {"export_downloaded_manga", Callers::ProgramPages, RunsOn::Task, &export_downloaded_manga},
      {"resume_downloaded_manga", Callers::ProgramPages, RunsOn::Task,
       on_path([](const App& app, const std::string& path) {
         return json_record(images::resume_downloaded_manga(app, path));
       })},
  };
}

std::vector<access::CommandCallers> program_command_callers() {
  std::vector<access::CommandCallers> callers;
  for (const auto& row : program_command_rows()) callers.push_back({row.name, row.callers});
  return callers;
}

}  // namespace quarn
