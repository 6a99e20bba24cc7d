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

    def test_a_folder_opener_that_stays_open_holds_nothing_up(self):
        # Some desktops' xdg-open stays in the foreground while the file manager is open. This one
        # stays until the test lets it go, and calls made meanwhile must still be answered.
        release = self.home.stub_opener_that_stays()
        self.server.page("/desktop", page_with_script("""
          let settled = false;
          const opening = settle(QuarnDesktop.invoke('open_cache_folder'));
          opening.then(() => { settled = true; });
          const versions = [];
          for (let i = 0; i < 5; i++) versions.push(await settle(QuarnDesktop.invoke('app_version')));
          const size = await settle(QuarnDesktop.invoke('plugin:window|inner_size'));
          document.body.textContent = 'answered while the folder opener is open: ' + JSON.stringify(versions);
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          await report({page: 'meanwhile', versions, size, settled});
          report({page: 'opened', opened: await opening});
        """))
        program = self.start()
        try:
            meanwhile = self.server.report()
            self.screenshot("folder-opener-open")
        finally:
            open(release, "w").close()
        self.assertEqual(meanwhile["versions"], [{"ok": True, "value": harness.VERSION}] * 5)
        self.assertEqual(meanwhile["size"], {"ok": True, "value": {"width": 1200, "height": 820}})
        self.assertFalse(meanwhile["settled"], "the folder opener was still open")
        self.assertEqual(self.server.report(), {"page": "opened", "opened": {"ok": True, "value": None}})
        self.assertEqual(self.home.opened(), [os.path.join(self.home.app_cache, "images")])
        self.assertEqual(program.quit(), 0)

    def test_asset_refusals_tell_another_origin_nothing(self):
        images = os.path.join(self.home.app_cache, "images")
        os.makedirs(os.path.join(images, "m"))
        cached = os.path.join(images, "m", "page-1.png")
        with open(cached, "wb") as f:
            f.write(image_bytes(7, 5, "png"))
        os.symlink("/etc/passwd", os.path.join(images, "m", "link-out.png"))
        paths = {
            "cached": cached,
            "outside": "/etc/passwd",
            "missing outside": "/etc/no-such-file",
            "missing inside": os.path.join(images, "m", "page-2.png"),
            "folder": os.path.join(images, "m"),
            "link out": os.path.join(images, "m", "link-out.png"),
            "dotdot": os.path.join(images, "..", "..", "..", "..", "etc", "passwd"),
        }
        probe = page_with_script("""
          const paths = %s;
          const outcome = (promise) => promise.then(
            async (response) => ({type: response.type, status: response.status,
                                  cors: response.headers.get('access-control-allow-origin'),
                                  body: response.type === 'opaque' ? '' : await response.text()}),
            (error) => error.name);
          const results = {};
          for (const [name, path] of Object.entries(paths)) {
            results[name] = {
              cors: await outcome(fetch(QuarnDesktop.assetUrl(path))),
              noCors: await outcome(fetch(QuarnDesktop.assetUrl(path), {mode: 'no-cors'})),
            };
          }
          await report({page: location.origin, results});
          // The window shows no foreign page at its top; a foreign frame in the service's page asks too.
          if (location.origin === %s) {
            const frame = document.createElement('iframe');
            frame.src = %s;
            document.body.appendChild(frame);
          }
        """ % (json.dumps(paths), json.dumps(harness.ARGS.origin), json.dumps(
            "https://localhost:%s/foreign" % harness.ARGS.origin.rsplit(":", 1)[1])))
        self.server.page("/desktop", probe)
        self.server.page("/foreign", probe)
        program = self.start()
        # A fetch can read no answer of the scheme; every file, there or not, looks the same. The
        # foreign frame's loads never leave it.
        opaque = {"type": "opaque", "status": 0, "cors": None, "body": ""}
        for page, no_cors in ((harness.ARGS.origin, opaque),
                              ("https://localhost:" + harness.ARGS.origin.rsplit(":", 1)[1], "TypeError")):
            seen = self.server.report()
            self.assertEqual(seen["page"], page)
            for name, result in seen["results"].items():
                self.assertEqual(result, {"cors": "TypeError", "noCors": no_cors}, "%s from %s" % (name, page))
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
