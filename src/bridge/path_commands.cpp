/*
 * Builds the rows that answer the page's path commands from JSON arguments. Most of the work is on
 * the text of a path: `path_arg` or `paths_arg` checks the arguments, a small operation computes
 * the value, and `row` turns it into a command body that dumps the value as JSON. Only two
 * commands ask for more than their arguments: `resolve` reads the working directory, and
 * `resolve_directory` asks the application handle for a folder.
 */
#include "bridge/path_commands.h"

#include <filesystem>
#include <functional>
#include <utility>

#include "bridge/arguments.h"

namespace quarn::bridge {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

Result<std::string> path_arg(const json& args) {
  // The order of the tests matters: `operator[]` on a const JSON value needs an object that has
  // the key.
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
    return fail("missing required key path");
  return args["path"].get<std::string>();
}

Result<std::vector<std::string>> paths_arg(const json& args) {
  if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
    return fail("missing required key paths");
  std::vector<std::string> paths;
  for (const auto& item : args["paths"]) {
    // One item of another type fails the whole call; an empty array passes and gives an empty
    // list.
    if (!item.is_string()) return fail("invalid type for paths, expected strings");
    paths.push_back(item.get<std::string>());
  }
  return paths;
}

// Works on the text alone, so links are not followed and the path need not exist. "/a/b/../c/"
// becomes "/a/c/" and then "/a/c"; the root "/" keeps its slash because of the size test, and an
// empty path becomes ".".
std::string normalized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "." : text;
}

using PathOperation = std::function<Result<json>(const json& args)>;

// A row that answers on the calling thread with the JSON value made from the call's arguments.
Command row(std::string name, PathOperation operation) {
  return {std::move(name), access::Callers::ServicePages, RunsOn::MainThread, [operation = std::move(operation)](const CommandCall& call) -> Answer {
            auto answer = operation(json_args(call.args));
            if (!answer) return answer.take_error();
            return answer->dump();
          }};
}

// Wraps an operation on one path so that it runs only once the "path" argument has been checked.
PathOperation on_path(std::function<Result<json>(const fs::path&)> operation) {
  return [operation = std::move(operation)](const json& args) -> Result<json> {
    auto path = path_arg(args);
    if (!path) return path.take_error();
    return operation(fs::path(*path));
  };
}

}  // namespace

std::vector<Command> path_commands() {
  std::vector<Command> rows;
  rows.push_back(row("plugin:path|basename", [](const json& args) -> Result<json> {
    auto path = path_arg(args);
    if (!path) return path.take_error();
    // Normalized first, because the file name of "/a/b/" is empty while that of "/a/b" is "b".
    std::string name = fs::path(normalized(*path)).filename().string();
    if (args.contains("ext") && args["ext"].is_string()) {
      const std::string ext = args["ext"].get<std::string>();
      // The ending is cut as plain text, dot included: "photo.png" without ".png" is "photo", but
      // without "png" it is "photo.". An ending equal to the whole name leaves nothing, which
      // fails below.
      if (name.ends_with(ext)) name.resize(name.size() - ext.size());
    }
    if (name.empty() || name == "." || name == "..") return fail("Could not get the base name of the path");
    return name;
  }));
  rows.push_back(row("plugin:path|dirname", on_path([](const fs::path& path) -> Result<json> {
                       // "/a/b/" gives "/a" and "/" gives itself; a bare "file" has an empty
                       // parent and fails.
                       const fs::path parent = fs::path(normalized(path)).parent_path();
                       if (parent.empty()) return fail("Could not get the parent folder of the path");
                       return parent.string();
                     })));
  rows.push_back(row("plugin:path|extname", on_path([](const fs::path& path) -> Result<json> {
                       const std::string ext = path.filename().extension().string();
                       // The extension comes with its dot, so a size below 2 means none, or a lone
                       // dot as in "a.". "a.tar.gz" gives "gz"; ".profile" counts as a name
                       // without extension.
                       if (ext.size() < 2) return fail("Could not get the extension of the path");
                       return ext.substr(1);
                     })));
  rows.push_back(
      row("plugin:path|is_absolute", on_path([](const fs::path& path) -> Result<json> { return path.is_absolute(); })));
  rows.push_back(
      row("plugin:path|normalize", on_path([](const fs::path& path) -> Result<json> { return normalized(path); })));
  rows.push_back(row("plugin:path|join", [](const json& args) -> Result<json> {
    auto paths = paths_arg(args);
    if (!paths) return paths.take_error();
    fs::path joined;
    // An absolute part replaces what was joined before it: "/a" and "/b" give "/b". An empty list
    // ends as ".".
    for (const auto& part : *paths) joined /= part;
    return normalized(joined);
  }));
  rows.push_back(row("plugin:path|resolve", [](const json& args) -> Result<json> {
    auto paths = paths_arg(args);
    if (!paths) return paths.take_error();
    std::error_code error;
    // This form of the call does not throw; on failure it returns an empty path, and the parts
    // then stand alone.
    fs::path resolved = fs::current_path(error);
    for (const auto& part : *paths) resolved /= part;
    return normalized(resolved);
  }));
  // The folders of the path service, through the caller's application handle.
  rows.push_back({"plugin:path|resolve_directory", access::Callers::ServicePages, RunsOn::MainThread, [](const CommandCall& call) -> Answer {
                    const json& args = json_args(call.args);
                    auto directory = string_arg(args, "directory");
                    if (!directory) return directory.take_error();
                    auto base = parse_base_directory(*directory);
                    if (!base) return base.take_error();
                    auto folder = call.app->resolve_directory(*base);
                    if (!folder) return folder.take_error();
                    fs::path result = *folder;
                    // The "path" argument is optional: when it is missing or not a string, the
                    // answer is the folder itself.
                    if (args.contains("path") && args["path"].is_string()) result /= args["path"].get<std::string>();
                    return json(result.string()).dump();
                  }});
  return rows;
}

// Names are matched with their case. `AppState` is a `BaseDirectory` too, but has no name here, so
// a page asking for it gets the error.
Result<BaseDirectory> parse_base_directory(const std::string& name) {
  if (name == "AppCache") return BaseDirectory::AppCache;
  if (name == "Download") return BaseDirectory::Download;
  return fail("unknown directory " + name + ": only AppCache and Download are available");
}

}  // namespace quarn::bridge
