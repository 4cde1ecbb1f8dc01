// Turns the offer service's enciphered, compressed offer list back into its text.
#pragma once

// Deciphers blob with CBlowfish under g_offerListKey and inflates its payload with zlib's uncompress (through
// Vuzivez.dll), trying capacities of 3, 9, 27, 81 and 243 times the payload length. The text is not terminated.
// Returns
//   0   the text was copied to destination and *destinationLength set to its size;
//   -5  destination is null or *destinationLength is below the text size: *destinationLength is set to the size
//       (ask with a null destination first, then call again with a buffer of that size); also, with
//       *destinationLength unchanged, when the payload is empty or does not fit in 243 times its length;
//   -1  the blob was rejected or could not be deciphered, or destinationLength is null;
//   any other result of uncompress (Z_DATA_ERROR, Z_MEM_ERROR) as it comes, with *destinationLength unchanged.
// Nothing outside blob[0, blobLength) is read and nothing beyond *destinationLength bytes is written.
int DecryptAndUncompress(const unsigned char* blob, int blobLength, unsigned char* destination,
                         unsigned int* destinationLength);
