/*
 * Checks Sha256 against known digests, and checks that feeding the input through several update
 * calls gives the digest of the whole. The digest helper is the reference: it feeds the text in a
 * single update.
 */
#include "probekit/corpus/sha256.h"

#include <gtest/gtest.h>

namespace probekit {
namespace {

std::string digest(std::string_view text) {
  Sha256 h;
  h.update(text);
  return h.hexDigest();
}

// The FIPS 180-2 examples, and lengths around the padding's block edges.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(digest(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // 55 bytes is the longest message whose padding byte and 8-byte length still fit in one 64-byte
  // block; 64 bytes pushes the padding into a second block.
  EXPECT_EQ(digest(std::string(55, 'a')),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(digest(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

// Fed in pieces of every size, the digest is that of the whole.
TEST(Sha256, PiecesMakeTheWhole) {
  std::string text;
  // The int product is narrowed to char, so byte values wrap around and the 300 bytes run through
  // values beyond ASCII.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  // Piece sizes fall below, at and just past the 64-byte block; substr clips the last piece, so
  // 300 bytes in pieces of 200 go in as 200 then 100.
  for (size_t piece : {1, 3, 63, 64, 65, 200}) {
    Sha256 h;
    for (size_t i = 0; i < text.size(); i += piece)
      h.update(std::string_view(text).substr(i, piece));
    EXPECT_EQ(h.hexDigest(), digest(text)) << piece;
  }
}

}  // namespace
}  // namespace probekit
