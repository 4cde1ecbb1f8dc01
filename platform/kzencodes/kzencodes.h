// KzEncodeS.dll: the decoder of the version service's enciphered answers.
//
// Payload format (what the version service sends after its "ENC:1" marker):
//   IV (16 bytes) | AES-128-CBC ciphertext (whole 16-byte blocks, PKCS#7 padding)
// The AES key is the 16 bytes that the 32 hexadecimal characters of the key text spell. Every service that
// answers the installer encodes this way. The payload carries no integrity check: the installer does not trust
// what the answer says about the package, it accepts a package only by its Authenticode signer.
#pragma once

#ifdef KZENCODES_BUILD
#define KZENCODES_API __declspec(dllexport)
#else
#define KZENCODES_API __declspec(dllimport)
#endif

extern "C" {

// Deciphers the payload (payloadLength bytes) with the key text (zero-terminated, 32 hexadecimal characters of
// either case) and writes the plaintext, without its padding and without a terminator, to output. Returns 1 on
// success, 0 when the key text is not 32 hexadecimal characters, the payload is not IV and at least one whole
// block, or the padding is bad; output is then left unchanged.
// The caller sizes output from the answer's length field and, whatever that field says, gives it room for at
// least payloadLength bytes: the plaintext is always shorter than the payload (at most payloadLength - 17 bytes).
// Exported undecorated as "KzDecode", __stdcall.
KZENCODES_API unsigned char __stdcall KzDecode(unsigned char* output, const unsigned char* payload, int payloadLength,
                                               const char* keyText);
}
