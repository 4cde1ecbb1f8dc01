#!/usr/bin/env python3
"""Tests of the local services: the ciphers against their published vectors, the answer formats, and the
download and control behaviour over real sockets (on ports of their own, so they run beside the Wine tests)."""

import base64
import gzip
import http.client
import json
import os
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import aes128  # noqa: E402
import answers  # noqa: E402
import blowfish  # noqa: E402
import harbex_services  # noqa: E402
import md4  # noqa: E402

OFFER_KEY = "Tv8kQ2mZ"
VERSION_KEY = "5f1c9a7e2b4d6083a1e9c7b5d3f20486"
SIGNING_TEXT = "rV3nQ8xL2pT6wZ4"


class BlowfishTest(unittest.TestCase):
    # Eric Young's published vectors for the standard key schedule (key, plaintext, ciphertext).
    VECTORS = [
        ("0000000000000000", "0000000000000000", "4EF997456198DD78"),
        ("FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"),
        ("3000000000000000", "1000000000000001", "7D856F9A613063F2"),
        ("0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"),
        ("FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"),
        ("7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"),
    ]

    def test_published_vectors_with_the_standard_schedule(self):
        for key, plain, expected in self.VECTORS:
            cipher = blowfish.Blowfish(blowfish.standard_key_words(bytes.fromhex(key)))
            left, right = cipher.encrypt_block(int(plain[:8], 16), int(plain[8:], 16))
            self.assertEqual("%08X%08X" % (left, right), expected, key)
            self.assertEqual(cipher.decrypt_block(left, right), (int(plain[:8], 16), int(plain[8:], 16)))

    def test_variable_length_key(self):
        cipher = blowfish.Blowfish(blowfish.standard_key_words(b"abcdefghijklmnopqrstuvwxyz"))
        left, right = cipher.encrypt_block(int.from_bytes(b"BLOW", "big"), int.from_bytes(b"FISH", "big"))
        self.assertEqual("%08X%08X" % (left, right), "324ED0FEF413A203")

    def test_installer_schedule_shifts_out_the_first_byte_and_sign_extends(self):
        words = blowfish.installer_key_words(b"ABCDEFGH")
        self.assertEqual(words[0], 0x42434400)  # A shifted out, low byte 0
        self.assertEqual(words[1], 0x46474800)
        self.assertEqual(words[2], 0x42434400)  # the key cycles
        # 0x90 sets all bits above it before the shift, so the word is not the bytes alone.
        words = blowfish.installer_key_words(bytes([0x41, 0x90, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47]))
        self.assertEqual(words[0], 0x90424300)
        words = blowfish.installer_key_words(bytes([0x41, 0x42, 0x90, 0x43, 0x44, 0x45, 0x46, 0x47]))
        self.assertEqual(words[0], 0xFF904300)

    def test_offer_blob_frame(self):
        payload = b"\x78\x9c payload bytes"
        blob = blowfish.encrypt_offer_blob(payload, OFFER_KEY.encode())
        self.assertEqual(len(blob), 24)  # 2 + 16 bytes padded to 8
        cipher = blowfish.Blowfish(blowfish.installer_key_words(OFFER_KEY.encode()))
        plain = b""
        for at in range(0, len(blob), 8):
            left, right = cipher.decrypt_block(int.from_bytes(blob[at:at + 4], "little"),
                                               int.from_bytes(blob[at + 4:at + 8], "little"))
            plain += left.to_bytes(4, "little") + right.to_bytes(4, "little")
        self.assertEqual(plain[:2], (len(payload)).to_bytes(2, "little"))
        self.assertEqual(plain[2:2 + len(payload)], payload)
        self.assertEqual(plain[2 + len(payload):], b"\0" * 6)
        self.assertEqual(blowfish.decrypt_offer_blob(blob, OFFER_KEY.encode()), payload)

    def test_offer_blob_is_ecb_and_bounded(self):
        # The frame's 2-byte length puts block 1 at plaintext bytes 6..13 and block 2 at 14..21.
        payload = b"123456" + b"ABCDEFGH" * 2
        blob = blowfish.encrypt_offer_blob(payload, OFFER_KEY.encode())
        self.assertEqual(blob[8:16], blob[16:24])
        with self.assertRaises(ValueError):
            blowfish.encrypt_offer_blob(b"x" * 65527, OFFER_KEY.encode())
        self.assertEqual(len(blowfish.encrypt_offer_blob(b"x" * 65526, OFFER_KEY.encode())), 65528)
        for bad in (b"", b"x" * 12):
            with self.assertRaises(ValueError):
                blowfish.decrypt_offer_blob(bad, OFFER_KEY.encode())

    def test_offer_list_round_trip(self):
        text = "[KzSoftBindList]\nQueueCount=1\n; é\n"
        blob = answers.offer_list_body(text, OFFER_KEY)
        self.assertEqual(answers.offer_list_text(blob, OFFER_KEY), text)
        with self.assertRaises(Exception):
            answers.offer_list_text(blob, "Wrong!!!")


class AesTest(unittest.TestCase):
    def test_fips197_vector(self):
        cipher = aes128.Aes128(bytes(range(16)))
        block = cipher.encrypt_block(bytes.fromhex("00112233445566778899aabbccddeeff"))
        self.assertEqual(block.hex(), "69c4e0d86a7b0430d8cdb78070b4c55a")
        self.assertEqual(cipher.decrypt_block(block).hex(), "00112233445566778899aabbccddeeff")

    def test_sp800_38a_cbc_vector(self):
        key = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
        iv = bytes.fromhex("000102030405060708090a0b0c0d0e0f")
        plain = bytes.fromhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51")
        expected = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        self.assertEqual(aes128.cbc_encrypt(key, iv, plain).hex(), expected)
        self.assertEqual(aes128.cbc_decrypt(key, iv, bytes.fromhex(expected)), plain)

    def test_pkcs7(self):
        self.assertEqual(aes128.pkcs7_pad(b""), b"\x10" * 16)
        self.assertEqual(aes128.pkcs7_pad(b"x" * 15), b"x" * 15 + b"\x01")
        self.assertEqual(len(aes128.pkcs7_pad(b"x" * 16)), 32)


class VersionPayloadTest(unittest.TestCase):
    def test_round_trip_and_layout(self):
        for length in (0, 15, 16, 17, 200):
            plain = bytes(range(256))[:length]
            payload = answers.encode_version_payload(plain, VERSION_KEY)
            self.assertEqual(len(payload), 16 + 16 * (length // 16 + 1))
            self.assertEqual(answers.decode_version_payload(payload, VERSION_KEY), plain)

    def test_fresh_iv_each_time(self):
        self.assertNotEqual(answers.encode_version_payload(b"same", VERSION_KEY),
                            answers.encode_version_payload(b"same", VERSION_KEY))

    def test_changed_last_block_or_other_key_is_refused(self):
        # A fixed IV: with a random one, about one run in 256 would decipher a change to valid padding.
        payload = bytearray(answers.encode_version_payload(b'{"code":1}', VERSION_KEY, iv=bytes(range(16))))
        for at in (len(payload) - 16, len(payload) - 1):
            changed = bytearray(payload)
            changed[at] ^= 1
            with self.assertRaises(ValueError):
                answers.decode_version_payload(bytes(changed), VERSION_KEY)
        with self.assertRaises(ValueError):
            answers.decode_version_payload(bytes(payload), "00" * 16)
        with self.assertRaises(ValueError):
            answers.decode_version_payload(bytes(payload[:-1]), VERSION_KEY)

    def test_frame(self):
        body = answers.version_answer_body(b'{"code":1}', VERSION_KEY)
        self.assertTrue(body.startswith(b"Len:10;ENC:1\r\n\r\n"))
        self.assertEqual(answers.parse_version_answer(body, VERSION_KEY), (10, b'{"code":1}'))
        self.assertTrue(answers.version_answer_body(b"x", VERSION_KEY, length=99).startswith(b"Len:99;"))


class SignatureTest(unittest.TestCase):
    def test_md4_rfc1320_vectors(self):
        for message, digest in ((b"", "31d6cfe0d16ae931b73c59d7e0c089c0"),
                                (b"abc", "a448017aaf21d8525fc10ae87aa6729d"),
                                (b"message digest", "d9130a8164549fe818874806e1c7014b"),
                                (b"1234567890" * 8, "e33b4ddc9c38f2199c3e7b164fcc0536")):
            self.assertEqual(md4.md4(message).hex(), digest)

    def test_report_signature_verdicts(self):
        url = "http://127.0.0.1:18084/kz4/web?data=%7B%7D"
        signed = url + "&vrf=" + md4.md4_upper_hex((url + SIGNING_TEXT).encode())
        self.assertEqual(answers.report_signature_verdict(signed, SIGNING_TEXT), "valid")
        self.assertEqual(answers.report_signature_verdict(signed.replace("%7D", "%7E"), SIGNING_TEXT), "invalid")
        self.assertEqual(answers.report_signature_verdict(url, SIGNING_TEXT), "none")


class ServerTest(unittest.TestCase):
    """The services over real sockets, each on a port the system chooses."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.log_path = os.path.join(cls.folder.name, "services.log")
        settings = {key: "127.0.0.1:0" for _, key in harbex_services.SERVICE_HOSTS}
        settings.update(offer_list_key=OFFER_KEY, version_answer_key=VERSION_KEY, report_signing_text=SIGNING_TEXT)
        cls.services = harbex_services.Services(settings, log_path=cls.log_path)
        cls.services.start()
        cls.settings = settings
        cls.port = {name: cls.services.port_of(name) for name in ("offer", "version", "stats", "download")}

    @classmethod
    def tearDownClass(cls):
        cls.services.close()
        cls.folder.cleanup()

    def setUp(self):
        self.assertEqual(self.control("download", "/_control/reset", {})[0], 200)
        self.log_start = len(self.log_entries())

    # Helpers

    def connect(self, service):
        return http.client.HTTPConnection("127.0.0.1", self.port[service], timeout=10)

    def request(self, service, path, headers=None, method="GET"):
        connection = self.connect(service)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def control(self, service, path, body):
        connection = self.connect(service)
        try:
            connection.request("POST", path, body=json.dumps(body), headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            return response.status, json.loads(response.read() or b"{}")
        finally:
            connection.close()

    def put_file(self, path, **content):
        status, answer = self.control("download", "/_control/file", dict(path=path, **content))
        self.assertEqual(status, 200, answer)
        return answer

    def log_entries(self):
        self.control("download", "/_control/flush", {})
        with open(self.log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f][getattr(self, "log_start", 0):]

    # Offer and version services

    def test_offer_list_is_the_fixture_with_hosts_filled_in(self):
        status, _, body = self.request("offer", "/gl?l=en&p=demo&c=en-us")
        self.assertEqual(status, 200)
        text = answers.offer_list_text(body, OFFER_KEY)
        self.assertIn("QueueCount=2", text)
        self.assertIn("DownloadUrl=http://%s/offers/notes_setup.exe" % self.settings["download_host"], text)
        self.assertNotIn("@DOWNLOAD_HOST@", text)

    def test_offer_list_from_control(self):
        self.control("offer", "/_control", {"path": "/gl", "offers_ini": "[KzSoftBindList]\nQueueCount=0\n"})
        _, _, body = self.request("offer", "/gl?l=en&p=demo&c=en")
        self.assertEqual(answers.offer_list_text(body, OFFER_KEY), "[KzSoftBindList]\nQueueCount=0\n")
        self.control("offer", "/_control", {"path": "/gl", "key": "Other123"})
        _, _, body = self.request("offer", "/gl")  # the first rule stays
        self.assertEqual(answers.offer_list_text(body, OFFER_KEY), "[KzSoftBindList]\nQueueCount=0\n")

    def test_version_answer_with_a_fixed_iv(self):
        self.control("version", "/_control", {"path": "/online_install/", "iv": "00" * 16, "times": 2})
        _, _, first = self.request("version", "/online_install/")
        _, _, second = self.request("version", "/online_install/")
        self.assertEqual(first, second)
        payload = first[first.index(answers.MARKER) + len(answers.MARKER):]
        self.assertEqual(payload[:16], bytes(16))
        status, _ = self.control("version", "/_control", {"path": "/online_install/", "iv": "00"})
        self.assertEqual(status, 400)

    def test_version_answer_computes_size_and_md5_of_the_package(self):
        put = self.put_file("/kz_setup.exe", generate={"size": 300000, "seed": 7})
        status, _, body = self.request("version", "/online_install/?l=en&pn=demo&c=en&pd=kz4-pc")
        self.assertEqual(status, 200)
        announced, plain = answers.parse_version_answer(body, VERSION_KEY)
        self.assertEqual(announced, len(plain))
        fields = json.loads(plain.decode("utf-8"))
        self.assertEqual(fields["code"], 1)
        self.assertEqual(fields["win"], "6.1")
        self.assertEqual(fields["size"], 300000)
        self.assertEqual(fields["md5"], put["md5"])
        package_url = "http://%s/kz_setup.exe" % self.settings["download_host"]
        self.assertEqual(fields["url"], urllib.parse.quote(package_url, safe=""))
        self.assertNotIn("/", fields["url"])

    def test_version_answer_controls(self):
        self.control("version", "/_control", {"path": "/online_install/", "times": 1, "status": 404,
                                              "version": {"code": 2, "md5": "abc", "size": 5, "win": ""}})
        self.control("version", "/_control", {"path": "/online_install/", "times": 1, "version_text": "{\"a\":{\"code\":\"2\"}}",
                                              "len": 3})
        status, _, body = self.request("version", "/online_install/")
        self.assertEqual(status, 404)
        fields = json.loads(answers.parse_version_answer(body, VERSION_KEY)[1])
        self.assertEqual((fields["code"], fields["md5"], fields["size"], fields["win"]), (2, "abc", 5, ""))
        _, _, body = self.request("version", "/online_install/")
        self.assertEqual(answers.parse_version_answer(body, VERSION_KEY), (3, b'{"a":{"code":"2"}}'))
        _, _, body = self.request("version", "/online_install/")  # both rules used up: the fixture again
        self.assertEqual(json.loads(answers.parse_version_answer(body, VERSION_KEY)[1])["size"], 0)

    # Download server

    def test_ranges(self):
        data = bytes(range(256)) * 40  # 10240 bytes
        self.put_file("/pkg.bin", content_base64=base64.b64encode(data).decode())
        cases = [
            ("bytes=0-", 206, "bytes 0-10239/10240", data),
            ("bytes=100-199", 206, "bytes 100-199/10240", data[100:200]),
            ("bytes=10000-20000", 206, "bytes 10000-10239/10240", data[10000:]),
            ("bytes=-16", 206, "bytes 10224-10239/10240", data[-16:]),
            ("bytes=10240-", 416, "bytes */10240", b""),
            ("bytes=5-2", 200, None, data),
            ("bytes=0-1,5-6", 200, None, data),
            ("items=0-1", 200, None, data),
        ]
        for value, status, content_range, body in cases:
            got_status, headers, got_body = self.request("download", "/pkg.bin", {"Range": value})
            self.assertEqual((got_status, headers.get("Content-Range"), got_body), (status, content_range, body),
                             value)
            self.assertEqual(int(headers["Content-Length"]), len(body))

    def test_keep_alive_serves_many_requests_on_one_connection(self):
        self.put_file("/pkg.bin", generate={"size": 5000, "seed": 1})
        connection = self.connect("download")
        try:
            connection.request("GET", "/pkg.bin", headers={"Connection": "Keep-Alive", "Range": "bytes=0-999"})
            response = connection.getresponse()
            self.assertEqual(len(response.read()), 1000)
            first_socket = connection.sock
            for first in (1000, 2000, 3000):
                connection.request("GET", "/pkg.bin", headers={"Range": "bytes=%d-%d" % (first, first + 999)})
                response = connection.getresponse()
                self.assertEqual((response.status, len(response.read())), (206, 1000))
                self.assertIs(connection.sock, first_socket)
        finally:
            connection.close()
        entries = [e for e in self.log_entries() if e["path"] == "/pkg.bin"]
        self.assertEqual(len(entries), 4)
        self.assertEqual(len({e["connection"] for e in entries}), 1)

    def test_gzip_only_when_accepted_and_without_range(self):
        data = b"package " * 1000
        self.put_file("/pkg.bin", content=data.decode())
        status, headers, body = self.request("download", "/pkg.bin", {"Accept-Encoding": "gzip, deflate"})
        self.assertEqual((status, headers.get("Content-Encoding")), (200, "gzip"))
        self.assertEqual(gzip.decompress(body), data)
        _, headers, body = self.request("download", "/pkg.bin", {"Accept-Encoding": "gzip", "Range": "bytes=0-9"})
        self.assertEqual((headers.get("Content-Encoding"), body), (None, data[:10]))
        _, headers, body = self.request("download", "/pkg.bin")
        self.assertEqual((headers.get("Content-Encoding"), body), (None, data))
        self.control("download", "/_control", {"path": "/pkg.bin", "no_gzip": True})
        _, headers, body = self.request("download", "/pkg.bin", {"Accept-Encoding": "gzip"})
        self.assertEqual((headers.get("Content-Encoding"), body), (None, data))

    def test_offer_files_name_themselves(self):
        _, headers, body = self.request("download", "/offers/notes_setup.exe")
        self.assertEqual(headers.get("KZDownload-filename"), "notes_setup.exe")
        self.put_file("/o/x.bin", content="offer", filename="sub\\offer.exe")
        _, headers, body = self.request("download", "/o/x.bin")
        self.assertEqual((headers.get("KZDownload-filename"), body), ("sub\\offer.exe", b"offer"))
        _, headers, _ = self.request("download", "/o/y.bin")
        self.assertNotIn("KZDownload-filename", headers)

    def test_paths_outside_the_files_folder_are_not_served(self):
        for path in ("/../version.json", "/%2e%2e/offers.ini", "/offers/..%2f..%2fversion.json", "/", "/offers"):
            self.assertEqual(self.request("download", path)[0], 404, path)

    # Control modes

    def test_rule_queue_with_times(self):
        self.put_file("/pkg.bin", content="abc")
        self.control("download", "/_control", [{"path": "/pkg.bin", "status": 503, "body": "", "times": 2},
                                               {"path": "/pkg.bin", "status": 404, "times": 1}])
        results = [self.request("download", "/pkg.bin")[::2] for _ in range(4)]
        self.assertEqual(results, [(503, b""), (503, b""), (404, b"abc"), (200, b"abc")])

    def test_wildcard_rule_and_headers(self):
        self.put_file("/a", content="a")
        self.control("download", "/_control", {"path": "*", "headers": {"X-Test": "1", "Content-Type": "text/x"}})
        _, headers, body = self.request("download", "/a")
        self.assertEqual((headers.get("X-Test"), headers.get("Content-Type"), body), ("1", "text/x", b"a"))

    def test_content_length_omitted_or_wrong(self):
        self.put_file("/pkg.bin", content="0123456789")
        self.control("download", "/_control", {"path": "/pkg.bin", "content_length": "omit", "times": 1})
        status, headers, body = self.request("download", "/pkg.bin")
        self.assertEqual((status, "Content-Length" in headers, body), (200, False, b"0123456789"))
        self.control("download", "/_control", {"path": "/pkg.bin", "content_length": 20, "times": 1})
        with self.assertRaises(http.client.IncompleteRead) as raised:
            self.request("download", "/pkg.bin")
        self.assertEqual(raised.exception.partial, b"0123456789")
        self.control("download", "/_control", {"path": "/pkg.bin", "content_length": 4})
        connection = self.connect("download")
        try:
            for _ in range(2):  # well-formed, so the connection stays
                connection.request("GET", "/pkg.bin")
                response = connection.getresponse()
                self.assertEqual((response.getheader("Content-Length"), response.read()), ("4", b"0123"))
        finally:
            connection.close()

    def test_ignored_range(self):
        self.put_file("/pkg.bin", content="0123456789")
        self.control("download", "/_control", {"path": "/pkg.bin", "ignore_range": True})
        status, headers, body = self.request("download", "/pkg.bin", {"Range": "bytes=0-"})
        self.assertEqual((status, headers.get("Content-Range"), body), (200, None, b"0123456789"))

    def test_cut_after(self):
        self.put_file("/pkg.bin", generate={"size": 100000})
        self.control("download", "/_control", {"path": "/pkg.bin", "cut_after": 1500})
        with self.assertRaises(http.client.IncompleteRead) as raised:
            self.request("download", "/pkg.bin", {"Range": "bytes=0-"})
        self.assertEqual(len(raised.exception.partial), 1500)
        entry = [e for e in self.log_entries() if e["path"] == "/pkg.bin"][-1]
        self.assertEqual((entry["status"], entry["bytes_sent"]), (206, 1500))

    def test_slow_body_and_delay(self):
        self.put_file("/pkg.bin", content="x" * 400)
        self.control("download", "/_control", {"path": "/pkg.bin", "chunk_size": 100, "chunk_delay_ms": 150,
                                               "delay_ms": 100})
        started = time.monotonic()
        _, _, body = self.request("download", "/pkg.bin")
        self.assertEqual(body, b"x" * 400)
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_redirect_and_drop(self):
        self.control("download", "/_control", {"path": "/old", "redirect": "http://127.0.0.1:1/new"})
        status, headers, body = self.request("download", "/old")
        self.assertEqual((status, headers.get("Location"), body), (302, "http://127.0.0.1:1/new", b""))
        self.control("download", "/_control", {"path": "/gone", "drop": True})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.request("download", "/gone")

    def test_bad_control_requests(self):
        cases = [
            ("/_control", {"path": "/x", "stauts": 500}),
            ("/_control", {"status": 500}),
            ("/_control", {"path": "/x", "times": 0}),
            ("/_control", {"path": "/x", "content_length": "none"}),
            ("/_control/file", {"path": "/x"}),
            ("/_control/file", {"path": "x", "content": ""}),
            ("/_control/file", {"path": "/x", "generate": 5}),
            ("/_control/flush", []),
            ("/_control", {"path": "/x", "headers": ["X: 1"]}),
        ]
        for path, body in cases:
            status, answer = self.control("download", path, body)
            self.assertEqual(status, 400, body)
            self.assertIn("error", answer)
        self.assertEqual(self.control("download", "/_control/nothing", {})[0], 404)

    def test_rules_belong_to_their_port(self):
        self.control("stats", "/_control", {"path": "*", "status": 500})
        self.assertEqual(self.request("stats", "/kz4/web?data=x")[0], 500)
        self.assertEqual(self.request("offer", "/pr?a=1&")[0], 200)

    # Log

    def test_log_records_requests_and_report_signatures(self):
        host = self.settings["stats_host"]
        query = "data=%7B%22pm%22%3A%20%22win%22%7D"
        vrf = md4.md4_upper_hex(("http://%s/kz4/web?%s%s" % (host, query, SIGNING_TEXT)).encode())
        self.request("stats", "/kz4/web?%s&vrf=%s" % (query, vrf))
        self.request("stats", "/kz4/web?%s&vrf=%s" % (query, "0" * 32))
        self.request("stats", "/kz4/web?data=cancel")
        self.request("offer", "/nowhere")
        entries = [e for e in self.log_entries() if e["service"] != "control"]
        self.assertEqual([e.get("signature") for e in entries], ["valid", "invalid", "none", None])
        first = entries[0]
        self.assertEqual((first["service"], first["method"], first["path"], first["status"], first["bytes_sent"]),
                         ("stats", "GET", "/kz4/web", 200, 2))
        self.assertEqual(first["query"], "%s&vrf=%s" % (query, vrf))
        self.assertEqual(first["headers"]["Host"], host)
        self.assertEqual((entries[3]["service"], entries[3]["status"]), ("offer", 404))


if __name__ == "__main__":
    unittest.main(verbosity=1)
