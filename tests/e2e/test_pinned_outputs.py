"""Pinned outputs: for each clock and size, the SHA-256 of both pictures and of everything
the run writes to standard output, progress lines included. Any change to generation,
solving, the writers or the dialogue that alters one byte shows here."""

import hashlib
import os
import unittest

from laby_run import RUNNER, LabyTestCase, linux_dialogue

PINNED = [
    ("2026-01-01 00:00:00", 21, 21, "f373edfe86f2aae384777632a0ec56493271846f65e1c35770ee9f820441a5ce", "b53f91f1d7bad09fc67681c629c732b64b0d75d2be5567bd8c679cc41ee313af", "2586481cb1bf5c6f2ec4f9284d25e51c9e9e299cf9cdff4a6a068687a1b58eec"),
    ("1970-01-01 00:00:01", 11, 7, "9103c7fbd7ad683b37900f229b7b2f13e652549eb09bc921255853b72e61ee06", "5b8316fe9d752c8568adcf2654975c05dde2dc544326c86e8aadf1e77a9353c5", "671ad1873b609fe00787323cf2b0dc356d7f496fb919d2e857f4ac5edb335a30"),
    ("2026-03-04 05:06:07", 2001, 2001, "0372434fbd2f0d5c5bb899729e30d826efa529dbc15685c616cf6dff26846f29", "fe13abd28bec75259db5bfb4b8c3b0e655017db69b8a83e089b689440f09f997", "525270c6026bcc9ed701bccc00c0c0a3fae9e473c4b4fe81d37dfe3ba392b453"),
    ("2026-03-04 05:06:08", 3, 40001, "fd44f17a84a2a75a908d878b88cc39aebe0d32de17a428eb68035223d4c66d3f", "dca4a5d0af527dea60a5e55ee9777f3e96ccfe508c54c86c60ef0e4607c6f584", "154b9738b44ae4edff76b56db521b2e85d33b6c27543b74a041e65f735f98851"),
    ("2026-03-04 05:06:09", 40001, 3, "76d2a06e296915dec4ab221645ef4827c48fd7c6166b8fab039c403aa610cadb", "41f480775e92326a64b525ea264b82e38992228f2577b7992db632e572d75eb0", "154b9738b44ae4edff76b56db521b2e85d33b6c27543b74a041e65f735f98851"),
    ("2030-12-31 23:59:59", 101, 51, "37f7fc8b312a4d8a197321cb0aecf3aeb778038379a4f455f900f5bb49a99445", "3fb53222579063b62a51d3fca70c74f3ed4320a47b22f4325cb9285595d3c31e", "26bef28ee8573898e8e89b0ca7a0b7655d834c2c3430cfb42090b555b8ec4339"),
    ("2026-07-14 10:00:00", 33335, 7, "0d31575d1dea776faa5f212cd2197b45b943ab6a019239ae4c20387a80a2e55e", "9b0a2cb4fc50143756a464d2d7c304564723edce046b704b4194f0bcaf78b735", "bcd5239e60bd21590468557f1cbd6f39b649a84dbdb2e6ee4504281760797694"),
    ("2026-07-14 10:00:01", 1001, 1001, "49e31db1db591dc860106c8f6ad8ba1e72e4924e53240e5f91f125eefca41783", "778209996ecca99514eaad6306c3a58f9af4b78cb6f5f8576e99434ac9632c8c", "2fbeb003f7d5f1e0095e0ba7f4d29fe2c11d4b86dabf39461fa4aadde40d13bd"),
    ("2026-07-14 10:00:02", 4001, 15, "e9cb71ccc25a9ca0c32a51efc8288ac5fae68e008f7b15766f60b0b2cbe8ce9b", "2b7821d67e20c7758974234272a588e9260cd8d77e1316e33aefde81b76a55e0", "c6259a9643a4cfb2ff7a5f1e887fa6e3448f6fb5b67b4777f3aed24299341394"),
]


class PinnedOutputTest(LabyTestCase):
    def test_outputs_match_their_pinned_hashes(self):
        for clock, width, height, unsolved, solved, stdout in PINNED:
            with self.subTest(clock=clock, size=(width, height)):
                outcome = self.run_laby(f"{width}\n{height}\n", frozen_clock=clock)
                self.assertEqual(outcome.status, 0)
                self.assertEqual(hashlib.sha256(outcome.file("nosol.bmp")).hexdigest(), unsolved)
                self.assertEqual(hashlib.sha256(outcome.file("sol.bmp")).hexdigest(), solved)
                text = linux_dialogue(outcome.stdout)
                self.assertEqual(hashlib.sha256(text).hexdigest(), stdout)


# A size just above the one from which generation first scans a cycle of its draws for
# positions it can never reach: the scan accepts it, and it is generated exactly as before the
# scan existed.
CHECKED = ("2026-01-01 00:00:00", 32771, 2051, "d884413fc52d85c30c402c1b6cd34b5631cd308c541dc608003786bc746a0441",
           "13edc98ca28c05a38f03492afb9d685c27033dd728bfe36112857e74f43b1d71",
           "c9d11d8ef8ecca0abdaad5cb2f8b9ebc0b1bc431b00276b8e22f977230dcf411")


class CheckedSizeTest(LabyTestCase):
    @unittest.skipIf(os.environ.get("LABY_SANITIZED") == "1" or RUNNER,
                     "67 million positions: run on the native optimised build only, as a "
                     "sanitizer or an emulator would take minutes")
    def test_a_size_the_reach_scan_accepts_is_unchanged(self):
        clock, width, height, unsolved, solved, stdout = CHECKED
        outcome = self.run_laby(f"{width}\n{height}\n", frozen_clock=clock)
        self.assertEqual(outcome.status, 0)
        self.assertEqual(hashlib.sha256(outcome.file("nosol.bmp")).hexdigest(), unsolved)
        self.assertEqual(hashlib.sha256(outcome.file("sol.bmp")).hexdigest(), solved)
        self.assertEqual(hashlib.sha256(linux_dialogue(outcome.stdout)).hexdigest(), stdout)


if __name__ == "__main__":
    unittest.main()
