"""Page and preview images through the cache, shown through "asset", and the cache commands."""
import hashlib
import json
import os
import subprocess
import tempfile
import threading

import harness
from harness import E2ETest, FixtureServer, page_with_script


def image_bytes(width, height, fmt):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "image." + fmt)
        subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (width, height), "gradient:#204080-#f0c040", path],
                       check=True)
        with open(path, "rb") as f:
            return f.read()


class ImagesTest(E2ETest):
    def test_pages_previews_and_cache(self):
        port = harness.ARGS.origin.rsplit(":", 1)[1]
        self.server.page("/b7/p9/1.jpg", image_bytes(31, 41, "jpg"), content_type="image/jpeg")
        self.server.page("/b7/p9/2.png", image_bytes(32, 42, "png"), content_type="image/png")
        self.server.page("/b7/p9/3.png", image_bytes(33, 43, "png"), content_type="image/png")
        self.server.page("/b7/p9/cover.webp", image_bytes(60, 90, "webp"), content_type="image/webp")
        request = {"mangaId": "12345", "host": "127.0.0.1:" + port, "bucket": "b7", "photosId": "p9"}
        self.server.page("/desktop", page_with_script("""
          const request = %s;
          const size = (path) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('not shown');
            img.src = QuarnDesktop.assetUrl(path);
            document.body.appendChild(img);
          });
          const invoke = (name, args) => settle(QuarnDesktop.invoke(name, args));
          const page = await invoke('download_page', {request: {...request, page: 1}});
          const preview = await invoke('download_preview', {request: {...request, page: null}});
          const both = await Promise.all([2, 3].map((n) => invoke('download_page', {request: {...request, page: n}})));
          const failures = {
            noRequest: await invoke('download_page', {}),
            zero: await invoke('download_page', {request: {...request, page: 0}}),
            missingPage: await invoke('download_page', {request}),
            badId: await invoke('download_page', {request: {...request, mangaId: '../x', page: 1}}),
            wrongShape: await invoke('download_page', {request: {...request, page: '1'}}),
            bytes: await settle(QuarnDesktop.invoke('download_page', new Uint8Array([1]))),
            absent: await invoke('download_page', {request: {...request, page: 9}}),
          };
          const info = await invoke('get_cache_info', {unrelated: true});
          const sizes = {page: await size(page.value), preview: await size(preview.value)};
          const cleared = await invoke('clear_cache');
          const after = await invoke('get_cache_info');
          const opened = await invoke('open_cache_folder');
          report({page, preview, both, failures, info, sizes, cleared, after, opened});
        """ % json.dumps(request)))
        program = self.start()
        seen = self.server.report(60)
        images = os.path.join(self.home.app_cache, "images")
        key = "12345:127.0.0.1:%s:b7:p9" % port
        folder = os.path.join(images, hashlib.sha256(key.encode()).hexdigest())
        self.assertEqual(seen["page"], {"ok": True, "value": os.path.join(folder, "page-1.jpg")})
        self.assertEqual(seen["preview"], {"ok": True, "value": os.path.join(folder, "preview.webp")})
        self.assertEqual(seen["both"], [{"ok": True, "value": os.path.join(folder, "page-%d.png" % n)} for n in (2, 3)])
        self.assertEqual(seen["sizes"], {"page": [31, 41], "preview": [60, 90]})
        invalid = "invalid args `request` for command `download_page`: "
        self.assertEqual(seen["failures"]["noRequest"],
                         {"ok": False, "error": invalid + "command download_page missing required key request"})
        self.assertEqual(seen["failures"]["bytes"], {"ok": False, "error": invalid + (
            "command download_page expected a value for key request but the IPC call used a bytes payload")})
        self.assertTrue(seen["failures"]["wrongShape"]["error"].startswith(invalid), seen["failures"]["wrongShape"])
        self.assertEqual(seen["failures"]["zero"], {"ok": False, "error": "Page number must be positive"})
        self.assertEqual(seen["failures"]["missingPage"], {"ok": False, "error": "Page number is required"})
        self.assertEqual(seen["failures"]["badId"], {"ok": False, "error": "Invalid mangaId"})
        self.assertEqual(seen["failures"]["absent"], {"ok": False, "error": "No image format found for page-9"})
        self.assertEqual(seen["info"]["value"]["path"], images)
        self.assertGreater(seen["info"]["value"]["size_bytes"], 1000)
        self.assertEqual(seen["cleared"], {"ok": True, "value": None})
        self.assertEqual(seen["after"], {"ok": True, "value": {"path": images, "size_bytes": 0}})
        self.assertEqual(seen["opened"], {"ok": True, "value": None})
        self.assertEqual(self.home.opened(), [images])
        self.assertEqual(os.listdir(images), [])
        self.assertEqual(program.quit(), 0)

    def test_https_image_never_redirected_to_plain_http(self):
        port = harness.ARGS.origin.rsplit(":", 1)[1]
        plain = FixtureServer("127.0.0.1", 0, tls=False)
        try:
            plain_port = plain.httpd.server_address[1]
            plain.page("/image.jpg", image_bytes(31, 41, "jpg"), content_type="image/jpeg")
            self.server.page("/b7/p9/1.webp", b"", status=302,
                             headers={"Location": "http://127.0.0.1:%d/image.jpg" % plain_port})
            self.server.page("/b7/p9/1.jpg", image_bytes(31, 41, "jpg"), content_type="image/jpeg")
            request = {"mangaId": "12345", "host": "127.0.0.1:" + port, "bucket": "b7", "photosId": "p9", "page": 1}
            self.server.page("/desktop", page_with_script("""
              const answer = await settle(QuarnDesktop.invoke('download_page', {request: %s}));
              document.body.textContent = JSON.stringify(answer);
              await new Promise((painted) => requestAnimationFrame(() => setTimeout(painted, 200)));
              report(answer);
            """ % json.dumps(request)))
            program = self.start()
            self.assertEqual(self.server.report(60),
                             {"ok": False, "error": "Redirect from HTTPS to another scheme refused"})
            self.screenshot("redirect-to-http-refused")
            self.assertEqual(plain.requests, [])
            self.assertNotIn("/b7/p9/1.jpg", self.server.requests)
            images = os.path.join(self.home.app_cache, "images")
            self.assertEqual([files for _, _, files in os.walk(images) if files], [])
            self.assertEqual(program.quit(), 0)
        finally:
            plain.close()


if __name__ == "__main__":
    harness.main()
