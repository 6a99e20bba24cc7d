#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.h"
#include "images/cache_layout.h"
#include "images/fetcher.h"
#include "images/page_commands.h"
#include "platform/http.h"
#include "support/fake_app.h"
#include "support/image_server.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::ImageServerTest;
using testing::jpeg_body;
using testing::png_body;
using testing::webp_body;
using testing::ServedResponse;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in the folder, hidden ones included.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
  return names;
}

using ImageFetch = ImageServerTest;

TEST_F(ImageFetch, SendsExactlyTheImageHeadersOverHttp11) {
  server->serve_image(remote_path("4.webp"), "image/webp", webp_body());
  auto path = download_page(app, request(4));
  ASSERT_TRUE(path) << path.error();

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/b7/p9/4.webp");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  const testing::HeaderList expected = {
      {"Host", server->host()},
      {"User-Agent", "Mozilla/5.0 QuarnDesktop/0.1"},
      {"Referer", config::kImageSiteUrl},
      {"Accept", "image/avif,image/webp,image/png,image/jpeg,*/*;q=0.8"},
  };
  EXPECT_EQ(requests[0].headers, expected);
}

}  // namespace
}  // namespace quarn::images
